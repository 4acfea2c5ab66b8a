// Scanning a regular file of plain digits where it lies: each thread maps a
// block of the file, checks and converts it into a buffer of its own that
// stays in its cache, and scans it there, so that the digits cross memory
// once and no thread waits on another's decoding.
#pragma once

#include <cstdint>
#include <optional>

#include "pidromes/length_table.h"
#include "pidromes/scan_file.h"

namespace pidromes::detail {

// Where the digits of a file lie when they are plain: positions 0 .. digits
// - 1 are the bytes from first_byte on, one each.
struct plain_layout {
  uint64_t first_byte = 0;  // a file offset
  uint64_t digits = 0;
};

// The plain layout of the regular file `fd` of `size` bytes read from
// offset `start`, as the decoder of options.base and options.raw would
// read it: in raw mode every byte from the third; otherwise an integer
// part ('.' within the first 64 bytes after an optional sign and digits)
// or none, then digits of the base without white space, then perhaps white
// space to the end. Returns nothing when the first 4 KiB or the last
// 4 KiB say otherwise (white space among the digits there, a byte that is
// no digit, a base above 10, a file too short to tell); the digits in
// between are not looked at. Throws input_error when the file can't be
// read. O(1): two reads of 4 KiB.
std::optional<plain_layout> find_plain_layout(int fd, uint64_t start, uint64_t size,
                                              const scan_options& options);

// The table of the digits of `layout` in `fd` (read from where they lie, not
// from the descriptor's offset; progress counts the bytes from `start`
// against `size`),
// up to options.limit digits, on
// scan_threads(options) threads counting the caller's: blocks of about
// round_digits / 8 digits, each scanned with a margin either side that
// grows while a palindrome reaches past it. Returns nothing, having
// reported no progress beyond what it scanned, when a byte among the
// digits is not one (white space, a foreign byte), or when a palindrome
// reaches further than about 16 blocks past its own: the stream, which
// keeps what long palindromes need and names a bad byte, reads such a
// file. Throws input_error when the file can't be read or shrinks
// meanwhile, std::bad_alloc, std::system_error when a thread can't be
// started. O(digits) plus, for palindromes longer than a margin, about
// their length per block they reach across; memory per thread is a block
// and its margins.
std::optional<table_rows> scan_in_place(int fd, const plain_layout& layout, const scan_options& options,
                                        uint64_t start, uint64_t size);

}  // namespace pidromes::detail
