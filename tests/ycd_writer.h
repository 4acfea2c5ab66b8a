// Writing .ycd files in the layout of the published sets, for the tests
// (sets the fixtures don't cover, and damaged copies) and for the benchmarks
// (large sets made from text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct ycd_header_fields {
  std::string version = "1.1.0";
  unsigned base = 10;
  std::string first_digits;  // as written: the integer part, '.', digits after it
  uint64_t total_digits = 0;
  uint64_t block_size = 0;
  uint64_t block_id = 0;
};

// FirstDigits for a set of `digits` (values) after `integer_part`: the
// number's first 64 characters, as the published sets give, or all of them.
std::string ycd_first_digits(const std::string& integer_part, std::span<const uint8_t> digits, unsigned base);

// The header's bytes, the NUL that ends it included, laid out as the
// published files do (CR LF, a blank line after each entry but Blocksize).
std::string ycd_header_text(const ycd_header_fields& fields);

// Appends the little-endian words holding `digits` (values below `base`, 10
// or 16): 19 or 16 to a word, most significant first, a partly used last
// word filled with zeros.
void append_ycd_words(std::string& out, std::span<const uint8_t> digits, unsigned base);

// Appends zero bytes up to a multiple of 4096 bytes, as the published files end.
void pad_ycd_file(std::string& file);

// The files of a set holding `digits` after `integer_part`, `block_size`
// digits to a file; a file holding fewer than block_size says the set's
// TotalDigits, the others 0, as the published sets do.
std::vector<std::string> make_ycd_set(const std::string& integer_part, std::span<const uint8_t> digits,
                                      unsigned base, uint64_t block_size);
