// The palindrome table of a digit stream: one record per length, 2, 3, ...
// up to and including the first length with no palindrome. This is what
// pidromes-scan prints in every format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct length_record {
  uint64_t length = 0;
  uint64_t count = 0;  // windows of `length` digits that read the same both ways
  // Positions strictly between consecutive starts, the lower middle of them
  // when their number is even; none when count < 2.
  std::optional<uint64_t> median_gap;
  // Where the first palindrome of this length starts, counting the first
  // digit analysed as 1; none when count == 0.
  std::optional<uint64_t> first_position;
  // (digits - length + 1) / base^floor(length / 2): the count expected of
  // independent digits, uniform over the base.
  double expected_count = 0;
};

struct scan_table {
  uint64_t digits = 0;  // digits analysed
  unsigned base = 10;
  std::vector<length_record> records;
};

// Returns (digits - length + 1) / base^floor(length / 2), or 0 when length
// exceeds digits. Requires length >= 2 and base >= 2. O(log length).
double expected_palindromes(uint64_t digits, uint64_t length, unsigned base);
