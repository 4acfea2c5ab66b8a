// A set of indices below a bound fixed when it is made, where the next or previous index held is
// found in a few word reads however far away it lies: a bit per index and, above those, a bit per
// word that holds any, level on level up to a single word.
#pragma once

#include <cstdint>
#include <vector>

namespace pidromes::detail {

class index_set {
 public:
  static constexpr uint64_t none = UINT64_MAX;

  // Room for the indices below `bound`, none held. Throws std::bad_alloc. About bound / 8 bytes.
  explicit index_set(uint64_t bound = 0);

  // Holds every index below the bound. O(bound / 64).
  void fill() noexcept;

  // Drops `index` (held or not; below the bound). O(levels).
  void erase(uint64_t index) noexcept;

  bool contains(uint64_t index) const noexcept { return (levels_[0][index / 64] >> (index % 64) & 1) != 0; }

  // The least index held at or after `index`, or none. O(levels).
  uint64_t next(uint64_t index) const noexcept { return next_at(0, index); }

  // The greatest index held before `index`, or none. O(levels).
  uint64_t before(uint64_t index) const noexcept { return index == 0 ? none : previous_at(0, index - 1); }

 private:
  uint64_t next_at(std::size_t level, uint64_t index) const noexcept;
  uint64_t previous_at(std::size_t level, uint64_t index) const noexcept;

  uint64_t bound_;
  std::vector<std::vector<uint64_t>> levels_;  // [0] a bit per index, [k + 1] a bit per word of [k] not 0
};

}  // namespace pidromes::detail
