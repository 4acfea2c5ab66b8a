// A multiset of integers that answers how many of them are at most a value in logarithmic time: a
// Fenwick tree of counts over a window of values [low, low + width), and the few values outside it
// as a sorted list of (value, times): few where the window is wide enough. Made with all its room, so that
// nothing it does allocates.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace pidromes::detail {

class value_counts {
 public:
  value_counts() = default;

  // Empty, counting [low, low + width) in the tree, with room for `outside` distinct values beyond
  // it. Throws std::bad_alloc. 8 * width bytes, and 16 per value outside when used.
  value_counts(int64_t low, uint64_t width, std::size_t outside);

  // Empties it. O(width).
  void clear() noexcept;

  // Adds `times` of `value`, or takes them away (`times` negative; they must be held). O(log
  // width) inside the window, O(distinct values outside) beyond. Requires room beyond the window
  // for a new distinct value there.
  void add(int64_t value, int64_t times = 1) noexcept;

  // add() before a build(), for filling it at once: O(1) inside the window. Requires it empty.
  void add_unbuilt(int64_t value, uint64_t times = 1) noexcept;
  // Makes the counts added by add_unbuilt() count. O(width + v log v) for v values outside.
  void build() noexcept;

  // How many of the values held are at most `value`. O(log width) plus the distinct values outside
  // the window up to `value`.
  uint64_t not_above(int64_t value) const noexcept;

 private:
  int64_t low_ = 0;
  std::vector<uint64_t> tree_;  // tree_[i - 1] counts the values low + [i - (i & -i), i)
  std::vector<std::pair<int64_t, uint64_t>> outside_;  // ascending
};

}  // namespace pidromes::detail
