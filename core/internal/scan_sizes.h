// The sizes a scan works in, which users never choose: the public scan_files() and
// scan_files_range() use the defaults; tests make them small, through the entry points here, so
// that small files cross them.
#pragma once

#include <cstdint>
#include <span>

#include "pidromes/length_table.h"
#include "pidromes/partial_table.h"
#include "pidromes/scan_file.h"
#include "pidromes/stream_scanner.h"

namespace pidromes::detail {

// The stream's rounds and the history it keeps (stream_scanner::settings); a regular file's blocks
// are an eighth of a round, their margins a sixteenth of the history, and its checkpoints a round
// apart at least.
struct scan_sizes {
  uint64_t round_digits = stream_scanner::settings{}.round_digits;
  uint64_t history_digits = stream_scanner::settings{}.history_digits;
};

// pidromes::scan_files() and scan_files_range() in `sizes`: the same contracts, tables and
// failures.
table_rows scan_files(std::span<const int> fds, const scan_options& options, const scan_sizes& sizes);
partial_table scan_files_range(std::span<const int> fds, uint64_t first, uint64_t end,
                               uint64_t first_position, const scan_options& options, const scan_sizes& sizes);

}  // namespace pidromes::detail
