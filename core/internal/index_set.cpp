/*
 * Keeps a bitset with summary levels above it, each bit standing for a non-empty word of the level
 * below. insert() and erase() change a bit and walk upward only while a word turns non-empty or
 * empty. next() and previous() climb until a word holds a member on the wanted side, then descend
 * along the lowest or highest set bits.
 */
#include "index_set.h"

namespace pidromes::detail {

namespace {

uint64_t bit(uint64_t i) { return uint64_t{1} << (i % 64); }

// Bits at and above i % 64, and at and below it.
uint64_t from_bit(uint64_t i) { return ~uint64_t{0} << (i % 64); }
uint64_t upto_bit(uint64_t i) { return ~uint64_t{0} >> (63 - i % 64); }

}  // namespace

index_set::index_set(uint64_t bound) {
  // A bound of 5000 gives 79 words, then 2, then 1: three levels. A bound of 0 still gets one
  // word.
  uint64_t words = (bound + 63) / 64;
  do {
    levels_.emplace_back(words == 0 ? 1 : words);
    words = (words + 63) / 64;
  } while (levels_.back().size() > 1);
}

void index_set::insert(uint64_t i) {
  for (std::vector<uint64_t>& level : levels_) {
    // A word that already held a member already has its bit set above, so the climb stops.
    const bool was_empty = level[i / 64] == 0;
    level[i / 64] |= bit(i);
    if (!was_empty) return;
    i /= 64;
  }
}

void index_set::erase(uint64_t i) {
  for (std::vector<uint64_t>& level : levels_) {
    level[i / 64] &= ~bit(i);
    if (level[i / 64] != 0) return;
    i /= 64;
  }
}

uint64_t index_set::next(uint64_t i) const {
  // Climb until a word holds a member at or after the position, then descend
  // along the lowest set bits.
  std::size_t l = 0;
  for (;; ++l) {
    if (l == levels_.size()) return none;
    const std::vector<uint64_t>& level = levels_[l];
    if (i / 64 < level.size()) {
      const uint64_t word = level[i / 64] & from_bit(i);
      if (word != 0) {
        i = i / 64 * 64 + static_cast<uint64_t>(__builtin_ctzll(word));
        break;
      }
    }
    // Nothing is left in this word, so the search moves on to the next word, found one level up.
    i = i / 64 + 1;
  }
  while (l-- > 0) i = i * 64 + static_cast<uint64_t>(__builtin_ctzll(levels_[l][i]));
  return i;
}

uint64_t index_set::previous(uint64_t i) const {
  std::size_t l = 0;
  for (;; ++l) {
    if (l == levels_.size()) return none;
    const uint64_t word = levels_[l][i / 64] & upto_bit(i);
    if (word != 0) {
      // 63 minus the count of leading zeros is the highest set bit.
      i = i / 64 * 64 + 63 - static_cast<uint64_t>(__builtin_clzll(word));
      break;
    }
    // Word 0 was the last one left, so no member lies at or before the index.
    if (i < 64) return none;
    i = i / 64 - 1;
  }
  while (l-- > 0) i = i * 64 + 63 - static_cast<uint64_t>(__builtin_clzll(levels_[l][i]));
  return i;
}

}  // namespace pidromes::detail
