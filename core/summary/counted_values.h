// Values with how many times each is held, as (value, times) pairs sorted by value: how the gaps
// too wide for a dense count are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pidromes::detail {

// Folds neighbours of equal value in `counted` (sorted by value) into one pair that adds their
// times. Never throws. O(counted.size()), in place.
template <typename Value>
void fold_equal_values(std::vector<std::pair<Value, uint64_t>>& counted) noexcept {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < counted.size(); ++i) {
    if (kept > 0 && counted[kept - 1].first == counted[i].first) {
      counted[kept - 1].second += counted[i].second;
    } else {
      counted[kept++] = counted[i];
    }
  }
  counted.resize(kept);
}

}  // namespace pidromes::detail
