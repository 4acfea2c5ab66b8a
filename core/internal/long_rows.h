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
  // Takes the centres (keys ascending, one parity). O(c log c) for c centres.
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
  void drop(std::size_t centre);

  std::vector<long_centre> centres_;
  std::vector<std::size_t> order_;  // centres by ascending longest: the order they run out
  std::size_t dropped_ = 0;
  std::vector<std::size_t> prev_, next_;  // links between centres alive; npos at the ends
  std::size_t first_ = 0;                 // first centre alive, npos when none
  std::size_t alive_ = 0;
  std::unique_ptr<gap_index> gaps_;
};
