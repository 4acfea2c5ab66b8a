// Finding the longest palindrome around every centre of a key range, from the symbols in memory,
// and recording each in a summary.
#pragma once

#include <cstdint>
#include <span>

#include <stdexcept>
#include "scan_summary.h"

namespace pidromes::detail {

// What scan_centres throws when a palindrome reaches back past the window's first symbol, so that a
// scan able to read older symbols can widen the window and scan again.
class past_window_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The symbols in memory: positions [base, base + symbols.size()) of the stream.
struct symbol_window {
  std::span<const uint8_t> symbols;
  uint64_t base = 0;
  bool at_end = false;  // no symbol follows the last one
};

struct centre_scan_result {
  scan_summary summary;  // every centre with a key in [first_key, stop_key)
  // end_key, or the first key whose palindrome may grow with symbols not yet read (it touches the
  // last symbol and the stream goes on); that key and all after it are left for a later scan.
  uint64_t stop_key = 0;
  // The work done, counted so that tests can weigh ways of cutting a key range into blocks without
  // timing them: one per pair of symbols compared while growing a palindrome a step at a time (the
  // pair or edge that ends a growth included), and one per centre Manacher's rule visits. The masks
  // that try 64 centres at once are not counted: their cost is fixed per key.
  uint64_t steps = 0;
};

// Positions before the first key's that a scan may read: Manacher's rule starts a little before its
// first centre, and centres grow from there.
inline constexpr uint64_t centre_scan_look_back = 160;

// Scans the centres with keys in [first_key, end_key) (see scan_summary.h for keys). Requires every
// position from (first_key / 2 - centre_scan_look_back) to be in the window, or the window to start
// at position 0, or base > 0: then a palindrome reaching back past the window's first symbol throws
// past_window_error. A palindrome may read any symbol of the window. Palindromes grow only while
// shorter than `grown_below` (at least 8): the rows of lengths below it are exact, those from it on
// are not. O(end_key - first_key) plus the long palindromes met (docs/how-it-works.md).
centre_scan_result scan_centres(const symbol_window& window, uint64_t first_key, uint64_t end_key,
                                uint64_t grown_below = UINT64_MAX);

}  // namespace pidromes::detail
