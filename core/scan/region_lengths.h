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
    hint_ = {};
  }

  // Appends the next key's length. Throws std::bad_alloc, also for 2^32 symbols or more.
  void push_back(uint64_t length) {
    if (length >= escape) long_.push_back(bytes_.size(), length);
    bytes_.push_back(static_cast<uint8_t>(length < escape ? length : escape));
  }

  // The length of the i-th key appended. O(1), or for a long one O(log progressions) when it lies
  // in another progression than the long one asked before.
  uint64_t operator[](uint64_t i) const { return bytes_[i] < escape ? bytes_[i] : long_at(i); }

 private:
  uint64_t long_at(uint64_t i) const {
    // Mirrors are asked for in turn, nearly always in the progression of the one before, which is
    // kept at hand (it may have grown since; then it is looked up again).
    if (i < hint_.first_key || i > hint_.last_key) {
      // The last progression starting at i or before.
      const long_centre_list::progression_view all = long_.progressions();
      std::size_t low = 0, high = all.size();
      while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (all[middle].first_key <= i) {
          low = middle + 1;
        } else {
          high = middle;
        }
      }
      const long_centre_list::progression& p = all[low - 1];
      hint_ = {p.first_key, p.last_key(), p.key_step(), p};
    }
    // A run's keys step by one: no division for them.
    const uint64_t from = i - hint_.first_key;
    return hint_.found.longest(hint_.key_step <= 1 ? from : from / hint_.key_step);
  }

  static constexpr uint64_t escape = 255;
  std::vector<uint8_t> bytes_;
  long_centre_list long_;  // keys: indices into bytes_
  struct hint {
    uint64_t first_key = 1, last_key = 0;  // none at first
    uint64_t key_step = 0;
    long_centre_list::progression found;
  };
  mutable hint hint_;
};

}  // namespace pidromes::detail
