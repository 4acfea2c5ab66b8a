// The rows of a finished summary, made one length at a time.
#pragma once

#include <array>
#include <cstdint>

#include "long_rows.h"
#include "pidromes/length_table.h"
#include "scan_summary.h"

namespace pidromes::detail {

// Not copyable: owns the tallies and the long centres it reads the rows off.
class row_source {
 public:
  // Takes the tallies and long centres of a summary that recorded every centre of `digits` symbols.
  // Throws std::bad_alloc. O(long_length * dense_limit + sorting the long gaps) plus what long_rows
  // costs.
  row_source(length_tallies lengths, std::array<long_centre_list, 2> long_centres, uint64_t digits,
             unsigned base);

  uint64_t digits() const { return digits_; }
  unsigned base() const { return base_; }

  // The record of the next length, 2 first. Allocates nothing.
  length_record next() noexcept;

  // Starts again at length 2. Allocates nothing.
  void rewind() noexcept;

 private:
  length_tallies lengths_;
  std::array<long_rows, 2> long_rows_;  // [(length - 1) % 2]: centre keys of that parity
  uint64_t digits_;
  unsigned base_;
  uint64_t length_ = 2;
};

}  // namespace pidromes::detail
