// An exact multiset of gaps that merges by adding counts, for medians that
// are never approximated however long the stream.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class gap_histogram {
 public:
  // Gaps below this are counted in a flat array: on random digits they are
  // nearly all of them.
  static constexpr uint64_t dense_limit = 4096;

  gap_histogram() = default;
  gap_histogram(const gap_histogram&) = delete;
  gap_histogram& operator=(const gap_histogram&) = delete;
  gap_histogram(gap_histogram&&) noexcept = default;
  gap_histogram& operator=(gap_histogram&&) noexcept = default;

  // Adds one gap. O(1) amortised (a sort of the long gaps now and then).
  void add(uint64_t gap) {
    if (gap < dense_limit) {
      if (dense_.empty()) dense_.resize(dense_limit);
      ++dense_[gap];
      ++dense_total_;
    } else {
      add_long(gap, 1);
    }
  }

  // Adds every gap of `other`. O(dense_limit + long gaps of both).
  void merge(const gap_histogram& other);

  // The number of gaps held.
  uint64_t size() const { return dense_total_ + long_total_; }

  // Returns the k-th smallest gap, counting from 0. Requires k < size().
  // O(dense_limit + distinct long gaps); compacts the long gaps first.
  uint64_t select(uint64_t k);

 private:
  void add_long(uint64_t gap, uint64_t times);
  void compact();

  std::vector<uint64_t> dense_;  // dense_limit counters once any short gap came
  uint64_t dense_total_ = 0;
  // Long gaps as (value, times), ascending and distinct once compacted; new
  // ones are appended and sorted in when they outnumber the compacted ones.
  std::vector<std::pair<uint64_t, uint64_t>> long_;
  std::size_t long_sorted_ = 0;
  uint64_t long_total_ = 0;
};
