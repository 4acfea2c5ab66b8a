// The text header of a compressed digit file (.ycd): which digits of which number the file holds,
// and where its words of digits start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pidromes::detail {

// Bytes of a file that a header may take at most: a caller reads this many (or the whole file, if
// shorter) and hands them to read_ycd_header.
inline constexpr std::size_t ycd_header_most = std::size_t{64} << 10;

// The most digits a set may hold: positions are counted in 64 bits, and a centre's key, the sum of
// two positions, must fit them too. Their words, at most 8 bytes for 16 digits, fit a file.
inline constexpr uint64_t ycd_most_digits = (uint64_t{1} << 63) - 1;

// What a header says, checked, and what follows from it.
struct ycd_header {
  unsigned base = 10;                   // 10 or 16
  std::string first_digits;             // FirstDigits as written, e.g. "3.14159..."
  std::vector<uint8_t> leading_digits;  // the values of its digits after the '.'
  uint64_t total_digits = 0;            // digits after the point in the whole set; 0: not known here
  uint64_t block_size = 0;              // digits per file of the set, at least 1
  uint64_t block_id = 0;                // this file's number in the set, from 0
  uint64_t words_start = 0;             // byte offset of the first word: just past the NUL
  uint64_t first_digit = 0;             // of the set's digits, the first this file holds
  uint64_t digits = 0;                  // how many it holds, at least 1

  // Digits in one 64-bit word: 19 in base 10, 16 in base 16.
  unsigned digits_per_word() const { return base == 10 ? 19 : 16; }
  // Words the file's digits fill, the last perhaps partly. O(1).
  uint64_t words() const { return digits / digits_per_word() + (digits % digits_per_word() != 0 ? 1 : 0); }
  // Byte offset just past the last of those words. O(1).
  uint64_t words_end() const { return words_start + 8 * words(); }
};

// The first line of every .ycd file.
inline constexpr std::string_view ycd_signature = "#Compressed Digit File";

// Whether `first_bytes`, the start of a file, begin as a .ycd file does (with "#Compressed Digit
// File"); a digit file in text never does. O(1).
bool looks_like_ycd(std::span<const uint8_t> first_bytes);

// Reads the header at the start of `first_bytes` (the first ycd_header_most bytes of a file, or all
// of a shorter one): CR LF lines, `Key:<TAB>value` entries FileVersion (1.1.0), Base (10 or 16),
// FirstDigits, TotalDigits, Blocksize and BlockID once each, then EndHeader, a blank line and a
// NUL. Throws scan_error placed in file `file`, one message naming what is wrong (the field, and its
// byte offset, if any) when the header is truncated, damaged or of another version, gives no digits,
// or puts a digit past ycd_most_digits. O(header length).
ycd_header read_ycd_header(std::span<const uint8_t> first_bytes, std::size_t file);

}  // namespace pidromes::detail
