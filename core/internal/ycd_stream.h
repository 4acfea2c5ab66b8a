// One .ycd file read as a stream (from a pipe): its words decoded as they come and fed to the
// stream scanner.
#pragma once

#include <cstdint>
#include <span>

#include "block_reader.h"
#include "pidromes/length_table.h"
#include "pidromes/scan_file.h"

namespace pidromes::detail {

// The table of the .ycd file `reader` reads, `first` (at least 64 bytes, or all it holds) already
// taken from it; no block is taken past the one holding the last digit options.limit wants. Throws
// input_error (input 0) for a damaged header, a bad word or a file ending before its words,
// option_error as check_ycd_options does, and what stream_scanner and block_reader throw. Rounds
// and history of options.tuning. One pass over the bytes; memory as scan_file() on a pipe.
table_rows scan_ycd_stream(block_reader& reader, std::span<const uint8_t> first, const scan_options& options);

}  // namespace pidromes::detail
