// What chance predicts for each length.
#include <cmath>

#include "core/scan_table.h"

double expected_palindromes(uint64_t digits, uint64_t length, unsigned base) {
  if (length > digits) return 0;
  // A window of `length` digits is a palindrome when each of its
  // floor(length / 2) outer pairs matches, each with chance 1 / base.
  const double windows = static_cast<double>(digits - length + 1);
  const uint64_t pairs = length / 2;  // the middle symbol of an odd length matches itself
  return windows / std::pow(static_cast<double>(base), static_cast<double>(pairs));
}
