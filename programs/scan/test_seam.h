// The one way the test suite reaches inside a running program: the environment variable
// PIDROMES_TEST_SEAM, read once, a comma-separated list of
//
//   sizes=BLOCK:HISTORY  scan in blocks of BLOCK digits keeping HISTORY behind (scan_tuning), so
//                        that small inputs cross every edge that billions of digits cross;
//   stop=RANK:N          kill rank RANK (0 for pidromes-scan) by SIGKILL right after its Nth saved
//                        checkpoint, as a job killed at its time limit dies;
//   fault=RANK:STEP      make rank RANK run out of memory as it starts STEP (count, scan, merge).
//
// Users never set it; a value it can't read is ignored, as if unset.
#pragma once

#include <cstdint>

#include "pidromes/scan_file.h"

// Sets options.tuning as "sizes=" asks, if it does. O(1) after the first call.
void apply_test_sizes(pidromes::scan_options& options);

// Ends the process by SIGKILL when "stop=" names rank `rank` and `saved` checkpoints. O(1).
void stop_if_asked(int rank, uint64_t saved);

// Throws std::bad_alloc when "fault=" names rank `rank` and `step`. O(1).
void fault_if_asked(int rank, const char* step);
