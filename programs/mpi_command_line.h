// pidromes-scan-mpi's command line: pidromes-scan's options, less what
// can't be split among ranks.
#pragma once

#include "scan_command_line.h"

inline constexpr char mpi_program_name[] = "pidromes-scan-mpi";

// How pidromes-scan-mpi presents itself; only a rank that `speaks` writes
// help, version and usage errors. Throws std::bad_alloc.
scan_program pidromes_scan_mpi_program(bool speaks);
