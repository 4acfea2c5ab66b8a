/*
 * Builds and walks the levels of bits: fill sets every bit below the bound on each level, erase
 * clears a bit and its parent only when its word empties, and next_at and previous_at mask one
 * word, climbing a level to find the nearest non-zero word.
 */
#include "index_set.h"

#include <bit>

namespace pidromes::detail {

index_set::index_set(uint64_t bound) : bound_(bound) {
  uint64_t words = bound;
  do {
    // Level 0 gets ceil(bound / 64) words, at least one; each level above has a bit per word
    // below, until one word remains.
    words = (words + 63) / 64;
    levels_.emplace_back(words == 0 ? 1 : words, 0);
  } while (words > 1);
}

void index_set::fill() noexcept {
  uint64_t held = bound_;
  for (std::vector<uint64_t>& words : levels_) {
    for (uint64_t w = 0; w < words.size(); ++w) {
      const uint64_t from = 64 * w;
      // Bound 70: level 0 holds a full word and 0x3F, level 1 holds 0b11.
      words[w] = held >= from + 64 ? ~uint64_t{0} : held > from ? (uint64_t{1} << (held - from)) - 1 : 0;
    }
    held = (held + 63) / 64;
  }
}

void index_set::erase(uint64_t index) noexcept {
  for (std::vector<uint64_t>& words : levels_) {
    uint64_t& word = words[index / 64];
    word &= ~(uint64_t{1} << (index % 64));
    // A word still non-zero keeps its parent bit, so the levels above stay right.
    if (word != 0) return;
    index /= 64;
  }
}

uint64_t index_set::next_at(std::size_t level, uint64_t index) const noexcept {
  const std::vector<uint64_t>& words = levels_[level];
  uint64_t w = index / 64;
  if (w >= words.size()) return none;
  uint64_t word = words[w] & (~uint64_t{0} << (index % 64));
  if (word == 0) {
    if (level + 1 == levels_.size()) return none;
    // The level above names the next non-zero word after w; w + 1 past the last word gives none.
    w = next_at(level + 1, w + 1);
    if (w == none) return none;
    word = words[w];
  }
  return 64 * w + static_cast<uint64_t>(std::countr_zero(word));
}

uint64_t index_set::previous_at(std::size_t level, uint64_t index) const noexcept {
  const std::vector<uint64_t>& words = levels_[level];
  uint64_t w = index / 64;
  uint64_t word = words[w] & (~uint64_t{0} >> (63 - index % 64));
  if (word == 0) {
    if (w == 0) return none;
    w = previous_at(level + 1, w - 1);
    if (w == none) return none;
    word = words[w];
  }
  return 64 * w + 63 - static_cast<uint64_t>(std::countl_zero(word));
}

}  // namespace pidromes::detail
