/*
 * Counts a multiset of integers in a Fenwick tree over a window of values and a sorted list for
 * the rest; add() keeps both current, add_unbuilt() fills raw counts that build() then turns into
 * a tree, and not_above() sums the two sides.
 */
#include "value_counts.h"

#include <algorithm>

#include "counted_values.h"

namespace pidromes::detail {

namespace {

// value - low for value >= low, which may exceed INT64_MAX: taken in unsigned arithmetic, exact.
uint64_t above(int64_t value, int64_t low) {
  return static_cast<uint64_t>(value) - static_cast<uint64_t>(low);
}

}  // namespace

value_counts::value_counts(int64_t low, uint64_t width, std::size_t outside) : low_(low), tree_(width) {
  outside_.reserve(outside);
}

void value_counts::clear() noexcept {
  std::ranges::fill(tree_, 0);
  outside_.clear();
}

void value_counts::add(int64_t value, int64_t times) noexcept {
  const auto change = static_cast<uint64_t>(times);
  if (value >= low_ && above(value, low_) < tree_.size()) {
    // Negative `times` wraps in uint64_t and the sums wrap back to exact counts; i & (0 - i) is
    // the lowest set bit, so value low + 2 updates slots 3, 4, 8 and on up to the tree's size.
    for (uint64_t i = above(value, low_) + 1; i <= tree_.size(); i += i & (0 - i)) tree_[i - 1] += change;
    return;
  }
  const auto at = std::ranges::lower_bound(outside_, value, {}, &std::pair<int64_t, uint64_t>::first);
  if (at != outside_.end() && at->first == value) {
    at->second += change;
    if (at->second == 0) outside_.erase(at);
  } else {
    outside_.insert(at, {value, change});
  }
}

void value_counts::add_unbuilt(int64_t value, uint64_t times) noexcept {
  if (value >= low_ && above(value, low_) < tree_.size()) {
    tree_[above(value, low_)] += times;
    return;
  }
  if (!outside_.empty() && outside_.back().first == value) {
    outside_.back().second += times;
  } else {
    outside_.emplace_back(value, times);
  }
}

void value_counts::build() noexcept {
  for (uint64_t i = 1; i <= tree_.size(); ++i)
    if (const uint64_t parent = i + (i & (0 - i)); parent <= tree_.size()) tree_[parent - 1] += tree_[i - 1];
  std::ranges::sort(outside_);
  // Equal values outside, added apart, fold into one.
  fold_equal_values(outside_);
}

uint64_t value_counts::not_above(int64_t value) const noexcept {
  uint64_t total = 0;
  for (auto it = outside_.begin(); it != outside_.end() && it->first <= value; ++it) total += it->second;
  if (value < low_) return total;
  // The tree's values up to `value`: its first above + 1, or all of it.
  const uint64_t offset = above(value, low_);
  for (uint64_t i = offset >= tree_.size() ? tree_.size() : offset + 1; i > 0; i -= i & (0 - i))
    total += tree_[i - 1];
  return total;
}

}  // namespace pidromes::detail
