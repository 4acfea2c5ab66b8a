// pidromes-scan-mpi's command line: pidromes-scan's options, less what
// can't be split among ranks.
#pragma once

#include <optional>
#include <string>

#include "scan_command_line.h"

inline constexpr char mpi_program_name[] = "pidromes-scan-mpi";

// How pidromes-scan-mpi presents itself; only a rank that `speaks` writes
// help, version and usage errors. Throws std::bad_alloc.
scan_program pidromes_scan_mpi_program(bool speaks);

// The one-line reason why `request` can't be run across ranks (standard
// input or any input but a regular file's bytes can't be divided among
// them), or none. Throws std::bad_alloc. O(files).
std::optional<std::string> refused_across_ranks(const scan_request& request);
