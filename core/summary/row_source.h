// The rows of a finished summary, made one length at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "long_rows.h"
#include "pidromes/length_table.h"
#include "scan_summary.h"

namespace pidromes::detail {

class rows_ahead;

// Not copyable: owns the tallies and the long centres it reads the rows off.
class row_source {
 public:
  // Takes the tallies and long centres of a summary that recorded every centre of `digits` symbols.
  // With `threads` 2 or more and many long centres of both parities, the rows of odd lengths from
  // long_length on are made on a thread of their own, ahead of those asked for, while next() makes
  // those of even lengths: the two walk separate centres. Throws std::bad_alloc. O(long_length *
  // dense_limit + sorting the long gaps) plus what long_rows costs.
  row_source(length_tallies lengths, std::array<long_centre_list, 2> long_centres, uint64_t digits,
             unsigned base, unsigned threads = 1);
  ~row_source();
  row_source(const row_source&) = delete;
  row_source& operator=(const row_source&) = delete;

  uint64_t digits() const { return digits_; }
  unsigned base() const { return base_; }

  // The record of the next length, 2 first. Allocates nothing.
  length_record next() noexcept;

  // Starts again at length 2. Allocates nothing, save the rows made ahead: without their room,
  // they are made by next().
  void rewind() noexcept;

 private:
  // Starts the thread that makes rows ahead, where it is worth one and can be had. Throws
  // std::bad_alloc.
  void start_ahead();

  length_tallies lengths_;
  std::array<long_rows, 2> long_rows_;  // [(length - 1) % 2]: centre keys of that parity
  uint64_t digits_;
  unsigned base_;
  uint64_t length_ = 2;
  unsigned threads_;
  std::unique_ptr<rows_ahead> ahead_;  // of long_rows_[0], when it has its own thread
};

}  // namespace pidromes::detail
