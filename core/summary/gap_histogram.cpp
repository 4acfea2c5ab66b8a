// Counting gaps exactly: a flat array for the short ones, a compacted sorted list for the long
// ones, which on random digits number about the square root of the digits per length.
#include "gap_histogram.h"

#include <bit>

#include "counted_values.h"

namespace pidromes::detail {

void gap_histogram::add_long(uint64_t gap, uint64_t times) {
  long_.emplace_back(gap, times);
  if (long_.size() - long_sorted_ > std::max<std::size_t>(1024, long_sorted_)) compact();
}

void gap_histogram::compact() {
  if (long_sorted_ == long_.size()) return;
  const auto middle = long_.begin() + static_cast<std::ptrdiff_t>(long_sorted_);
  std::sort(middle, long_.end());
  std::inplace_merge(long_.begin(), middle, long_.end());
  // Equal values are neighbours now: fold them into one entry.
  fold_equal_values(long_);
  long_sorted_ = long_.size();
}

void gap_histogram::grow_dense(uint64_t gap) {
  dense_.resize(std::min<std::size_t>(dense_limit, std::max<std::size_t>(64, std::bit_ceil(gap + 1))));
}

void gap_histogram::merge(const gap_histogram& other) {
  if (dense_.size() < other.dense_.size()) dense_.resize(other.dense_.size());
  for (std::size_t gap = 0; gap < other.dense_.size(); ++gap) dense_[gap] += other.dense_[gap];
  for (const auto& [gap, times] : other.long_) add_long(gap, times);
}

uint64_t gap_histogram::select(uint64_t k) const {
  for (uint64_t gap = 0; gap < dense_.size(); ++gap) {
    if (k < dense_[gap]) return gap;
    k -= dense_[gap];
  }
  for (const auto& [gap, times] : long_) {
    if (k < times) return gap;
    k -= times;
  }
  return long_.back().first;  // unreachable for k below the number of gaps
}

}  // namespace pidromes::detail
