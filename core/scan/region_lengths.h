// The longest palindromes of the keys of a region that Manacher's rule goes over, in key order: a
// byte each, those of 255 symbols or more beside them as progressions, so that a run of one digit
// or a mirror of any length costs two bytes a symbol rather than eight.
#pragma once

#include <cstdint>
#include <vector>

#include "long_centres.h"

namespace pidromes::detail {

class region_lengths {
 public:
  // Empties it, keeping room for `keys` keys. Throws std::bad_alloc (room is asked for, and only
  // what is written is touched).
  void restart(uint64_t keys) {
    bytes_.clear();
    bytes_.reserve(keys);
    long_ = long_centre_list();
  }

  // Appends the next key's length. Throws std::bad_alloc, also for 2^32 symbols or more.
  void push_back(uint64_t length) {
    if (length >= escape) long_.push_back(bytes_.size(), length);
    bytes_.push_back(static_cast<uint8_t>(length < escape ? length : escape));
  }

  // The length of the i-th key appended. O(1), or O(log progressions) for a long one.
  uint64_t operator[](uint64_t i) const { return bytes_[i] < escape ? bytes_[i] : long_.longest_at(i); }

 private:
  static constexpr uint64_t escape = 255;
  std::vector<uint8_t> bytes_;
  long_centre_list long_;  // keys: indices into bytes_
};

}  // namespace pidromes::detail
