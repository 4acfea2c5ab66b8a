// Scanning regular files with checkpoints, or from one: scan_files() for
// options.checkpoint or options.resume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pidromes/length_table.h"
#include "pidromes/scan_file.h"

namespace pidromes::detail {

// scan_files() for regular files `fds` of `total_bytes` bytes in all,
// handing out states as options.checkpoint asks and starting from
// options.resume, if any; `reading` follows the index of the input being
// read. Throws, writes and costs as scan_files() says of these options.
table_rows scan_with_checkpoints(std::span<const int> fds, const scan_options& options, uint64_t total_bytes,
                                 std::size_t& reading);

}  // namespace pidromes::detail
