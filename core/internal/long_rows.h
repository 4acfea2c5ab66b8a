// The rows of lengths long_length and up, from the long centres of one parity.
#pragma once

#include <cstdint>
#include <vector>

#include "index_set.h"
#include "long_centres.h"
#include "pidromes/length_table.h"

namespace pidromes::detail {

// Walks the lengths of one parity upwards over its long centres: each length
// drops the centres that have run out and joins the gaps on either side, so
// every centre is dropped once. Not copyable: owns the centres and the index.
class long_rows {
 public:
  // Takes the centres (one parity). Throws std::bad_alloc, also past 2^32
  // slots. O(c + longest / 2) for c centres; about 4.2 bytes per slot beside
  // the centres' own 8, and a passing O(longest / 2) for the counting sort.
  explicit long_rows(long_centre_list centres);

  // The record for `length`, which must have the parity of the centres'
  // palindromes, be at least long_length and exceed the length asked before.
  // Allocates nothing. O(log) per centre dropped plus O(log) for the median.
  length_record next(uint64_t length) noexcept;

  // Brings every centre back, for lengths from long_length again. Throws
  // std::bad_alloc. O(c + slots / 64).
  void rewind();

 private:
  // Gaps that come and go, with the k-th smallest on demand: the short ones
  // in a Fenwick tree over their values; the long ones, few since gaps
  // between centres alive sum to less than the stream, in a sorted list
  // whose room is had up front.
  class gap_index {
   public:
    static constexpr uint64_t short_limit = uint64_t{1} << 16;
    // Starts with the gaps between consecutive centres: the number of each
    // short value, and the long ones; the centres' keys span `key_span`.
    gap_index(const std::vector<uint64_t>& short_counts, std::vector<uint64_t> long_gaps, uint64_t key_span);
    // Adds one gap of this value, or removes one (which must be there).
    void change(uint64_t gap, bool add) noexcept;
    uint64_t select(uint64_t k) const noexcept;  // the k-th smallest, from 0

   private:
    // Gaps of 0 on their own: inside a run of one digit they are all there
    // is, and a tree walk per change would be most of the cost.
    uint64_t zeros_ = 0;
    std::vector<uint64_t> tree_;       // 1-based Fenwick tree over short gap values from 1
    uint64_t short_total_ = 0;         // zeros included
    std::vector<uint64_t> long_gaps_;  // ascending
  };

  static gap_index initial_gaps(const long_centre_list& centres);
  void drop(uint64_t slot) noexcept;

  long_centre_list centres_;
  std::vector<uint32_t> order_;  // slots by ascending longest: the order they run out
  std::size_t dropped_ = 0;
  index_set alive_;
  uint64_t first_ = index_set::none;  // the first slot alive
  uint64_t count_ = 0;
  gap_index gaps_;
};

}  // namespace pidromes::detail
