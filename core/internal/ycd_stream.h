// One .ycd file read as a stream (from a pipe): its words decoded as they
// come and fed to the stream scanner.
#pragma once

#include <cstdint>
#include <span>

#include "block_reader.h"
#include "pidromes/length_table.h"
#include "pidromes/scan_file.h"
#include "scan_sizes.h"

namespace pidromes::detail {

// The table of the .ycd file that `reader` reads, `first` (at least 64
// bytes, or all it holds) being its first bytes, already taken from it:
// the header is read from its first ycd_header_most bytes, then the words
// its digits need (up to options.limit digits: no block is taken past the
// one holding the last wanted). Throws input_error (placed in input 0) for
// a damaged header, a bad word (naming its byte offset) or a file ending
// before its words, option_error as check_ycd_options does, and what
// stream_scanner and block_reader throw. Rounds and history of `sizes`.
// Costs one pass over the bytes; memory as scan_file() on a pipe.
table_rows scan_ycd_stream(block_reader& reader, std::span<const uint8_t> first, const scan_options& options,
                           const scan_sizes& sizes);

}  // namespace pidromes::detail
