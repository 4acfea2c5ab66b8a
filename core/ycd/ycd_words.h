// Decoding the words of a .ycd file into the symbols the scan takes (a digit's value,
// 0 .. base - 1, as digit_decoder writes them for text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pidromes::detail {

// What decode_ycd_words returns when every word it looked at was valid.
inline constexpr std::size_t no_bad_word = SIZE_MAX;

// Writes the first `digits` digits of the 64-bit little-endian `words` to out[0 .. digits): each
// word's 19 (base 10) or 16 (base 16), the most significant first. Returns no_bad_word, or the byte
// offset in `words` of the first word read that is 10^19 or more in base 10, `out` then holding
// anything. Requires base 10 or 16, words.size() a multiple of 8 holding the digits,
// out.size() >= digits, and `out` to overlap `words` only where the words are already read.
// O(digits), no division.
std::size_t decode_ycd_words(std::span<const uint8_t> words, unsigned base, std::span<uint8_t> out,
                             std::size_t digits) noexcept;

// The same, for words read from file `file` starting at byte `file_offset` of it: throws
// scan_error placed in that file naming the byte offset (in it) and the value of the first bad
// word. O(digits).
void decode_ycd_words(std::span<const uint8_t> words, unsigned base, std::span<uint8_t> out,
                      std::size_t digits, std::size_t file, uint64_t file_offset);

}  // namespace pidromes::detail
