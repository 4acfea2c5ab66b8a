// A set of indices below a fixed bound with the next and previous member of
// any index: a bit per index and, above it, a bit per non-empty word, level
// on level, so that a neighbour is found in O(log64 n) however far away it is.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace pidromes::detail {

class index_set {
 public:
  static constexpr uint64_t none = std::numeric_limits<uint64_t>::max();

  // An empty set of indices below `bound`. Throws std::bad_alloc. O(bound / 64).
  explicit index_set(uint64_t bound);

  // Adds or removes index i (< bound). O(log64 bound).
  void insert(uint64_t i);
  void erase(uint64_t i);

  // The smallest member >= i, or none. Requires i <= bound. O(log64 bound).
  uint64_t next(uint64_t i) const;
  // The largest member <= i, or none. Requires i < bound. O(log64 bound).
  uint64_t previous(uint64_t i) const;

 private:
  // levels_[0] holds a bit per index; bit j of word w of level l + 1 is set
  // when word 64 w + j of level l is not zero.
  std::vector<std::vector<uint64_t>> levels_;
};

}  // namespace pidromes::detail
