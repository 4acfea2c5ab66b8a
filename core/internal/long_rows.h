// The rows of lengths long_length and up, from the long centres of one parity.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/internal/scan_summary.h"

// Walks the lengths of one parity upwards over a list of long centres: each
// length drops the centres that have run out and merges the gaps on either
// side, so every centre is dropped once. Not copyable: owns the links and the
// gap index.
class long_rows {
 public:
  // Takes the centres (keys ascending, one parity). O(c + longest / 2) for c
  // centres; throws std::bad_alloc past 2^32 - 2 of them.
  explicit long_rows(std::vector<long_centre> centres);
  ~long_rows();
  long_rows(const long_rows&) = delete;
  long_rows& operator=(const long_rows&) = delete;

  // The record for `length`, which must have the parity of the centres'
  // palindromes, be at least long_length and exceed the length asked before.
  // O(log) per centre dropped plus O(log) for the median.
  length_record next(uint64_t length);

 private:
  struct gap_index;

  // Indices are 32-bit: a run of one digit gives two long centres per
  // symbol, and these arrays are most of the memory it takes.
  using index = uint32_t;
  void drop(index centre);

  std::vector<long_centre> centres_;
  std::vector<index> order_;  // centres by ascending longest: the order they run out
  std::size_t dropped_ = 0;
  std::vector<index> prev_, next_;  // links between centres alive; npos at the ends
  index first_ = 0;                 // first centre alive, npos when none
  std::size_t alive_ = 0;
  std::unique_ptr<gap_index> gaps_;
};
