// Scanning a regular file where it lies: each thread reads a block of the
// file with a margin either side into a buffer of its own, decodes it there
// and scans it while it is still in the thread's cache, so that the digits
// cross memory once and no thread waits on another's decoding.
#pragma once

#include <cstdint>
#include <optional>

#include "pidromes/length_table.h"
#include "pidromes/scan_file.h"

namespace pidromes::detail {

// The table of the digits of the regular file `fd` in its bytes [start,
// end), read as scan_file() reads a file (options.base, options.raw), on
// scan_threads(options) threads counting the caller's; `end` is the file's
// size, or in raw mode where options.limit ends the digits (options.limit
// and options.pad are not looked at). Progress counts bytes from `start`
// against `file_size`. The bytes are cut into blocks of about
// round_digits / 8: a block's digits are counted from where the blocks
// before it end, which is known once they are decoded, so each block is
// scanned with its keys counted from its own window and moved into place
// when the summaries are appended, in order, on the caller's thread. A
// window grows, fourfold at a time, while a palindrome reaches past it.
// Windows widened past their first may read `widening` bytes in all (by
// default an eighth of the bytes): a run or a long mirror, which makes
// block after block read most of it, is read faster by the stream, which
// grows such a palindrome once. Requires start <= end. Returns nothing,
// having perhaps told some progress, when a palindrome reaches further
// than about 16 blocks past its own or the widened windows outgrow
// `widening`, or when the bytes hold fewer than two digits: the stream,
// which keeps what long palindromes need, reads such a file. Throws input_error for the first
// byte that is not a digit, white space or integer part, as the stream
// names it, and when the file can't be read or shrinks meanwhile;
// std::bad_alloc; std::system_error when a thread can't be started.
// O(end - start) plus, for palindromes longer than a margin, about their
// length per block they reach across, at most `widening`. Memory per
// thread is the widest window it read (a block and its margins, up to 33
// blocks where a palindrome widened them, kept for its next blocks) plus,
// for Manacher's rule inside a long palindrome, about 8 bytes per symbol
// of the window; and the summaries of blocks done out of order.
std::optional<table_rows> scan_in_place(int fd, const scan_options& options, uint64_t start, uint64_t end,
                                        uint64_t file_size, std::optional<uint64_t> widening = {});

// The fewest bytes that scan_file() hands to scan_in_place(): below them
// starting its threads costs more than the stream's one pass.
inline constexpr uint64_t in_place_least_bytes = 8192;

}  // namespace pidromes::detail
