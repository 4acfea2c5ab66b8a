// An exact multiset of gaps that merges by adding counts, for medians that are never approximated
// however long the stream.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace pidromes::detail {

class gap_histogram {
 public:
  // Gaps below this are counted in a flat array: on random digits they are nearly all of them.
  static constexpr uint64_t dense_limit = 4096;

  gap_histogram() = default;
  gap_histogram(const gap_histogram&) = delete;
  gap_histogram& operator=(const gap_histogram&) = delete;
  gap_histogram(gap_histogram&&) noexcept = default;
  gap_histogram& operator=(gap_histogram&&) noexcept = default;

  // The counters of the short gaps up to `longest` at least (all of them from dense_limit on), for
  // a caller that adds many: adding through them is add() for a gap up to that. O(counters added).
  uint64_t* short_counts(uint64_t longest) {
    if (longest >= dense_.size() && dense_.size() < dense_limit)
      grow_dense(std::min(longest, dense_limit - 1));
    return dense_.data();
  }

  // Adds `times` gaps of the value `gap`. O(1) amortised (a sort of the long gaps now and then).
  void add(uint64_t gap, uint64_t times = 1) {
    if (gap < dense_limit) {
      if (gap >= dense_.size()) grow_dense(gap);
      dense_[gap] += times;
    } else if (times > 0) {
      add_long(gap, times);
    }
  }

  // What it holds, for writing it out: the short gaps' counters (up to the longest short gap at
  // least, none until a short gap came), and the long gaps as (value, times), in no order and with
  // values repeated until compact(). Valid until it changes.
  std::span<const uint64_t> short_gaps() const { return dense_; }
  std::span<const std::pair<uint64_t, uint64_t>> long_gaps() const { return long_; }

  // Adds every gap of `other`. O(dense_limit + long gaps of both).
  void merge(const gap_histogram& other);

  // Sorts the long gaps and folds equal ones, as select() needs. Throws std::bad_alloc. O(l log l)
  // for l long gaps.
  void compact();

  // Returns the k-th smallest gap, counting from 0. Requires k below the number of gaps held, and
  // no gap added since compact(). O(dense_limit + distinct long gaps).
  uint64_t select(uint64_t k) const;

 private:
  void add_long(uint64_t gap, uint64_t times);
  // Room for counters up to `gap` < dense_limit: a power of two of them, as the summaries of small
  // blocks, and of long lengths, need few.
  void grow_dense(uint64_t gap);

  // Counters of the short gaps, as many as the longest short gap needs (as many as short_counts()
  // was asked for). Their total is not kept: a counter beside them, bumped with every gap, would
  // make each add wait for the one before.
  std::vector<uint64_t> dense_;
  // Long gaps as (value, times), ascending and distinct once compacted; new ones are appended and
  // sorted in when they outnumber the compacted ones.
  std::vector<std::pair<uint64_t, uint64_t>> long_;
  std::size_t long_sorted_ = 0;
};

}  // namespace pidromes::detail
