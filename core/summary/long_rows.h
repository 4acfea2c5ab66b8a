// The rows of lengths long_length and up, from the long centres of one parity.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "long_centres.h"
#include "pidromes/length_table.h"

namespace pidromes::detail {

// Walks the lengths of one parity upwards over the progressions of long centres, from events met
// once (docs/how-it-works.md). Not copyable: owns the centres and its working room.
class long_rows {
 public:
  // Takes the centres (one parity). Throws std::bad_alloc. O(p log p) for p progressions, and room
  // for about 150 bytes per progression.
  explicit long_rows(long_centre_list centres);

  // The record for `length`, which must have the parity of the centres' palindromes, be at least
  // long_length and exceed the length asked before. Allocates nothing. O(1) plus O(log p) per event
  // passed and per centre lost by a progression of key step above 2; and O(s log s) for the s
  // progressions alive when the median is a gap between stretches (as it is where most stretches
  // hold a centre or two).
  length_record next(uint64_t length) noexcept;

  // Brings every centre back, for lengths from long_length again. O(p log p).
  void rewind() noexcept;

 private:
  // What changes as the walk reaches `length`.
  struct event {
    uint64_t length;
    int64_t count = 0;   // centres gone at once
    int64_t losing = 0;  // progressions that lose a centre every length from here on
    int64_t kept = 0;    // progressions with a centre alive
    uint32_t inner = 0;  // a progression's stretch goes below two centres: its key step
  };
  // A progression of key step above 2 and where its next centre goes.
  struct sparse_loss {
    uint64_t length;  // the first length its next centre doesn't reach
    uint32_t index, left;
  };

  void pass(uint64_t length) noexcept;

  long_centre_list centres_;
  std::vector<event> events_;  // by length
  std::size_t next_event_ = 0;
  std::vector<sparse_loss> sparse_;  // a min-heap by length
  // Key steps of progressions with two centres or more, distinct, and how many such progressions
  // with each have a stretch of two or more alive.
  std::vector<uint32_t> steps_;
  std::vector<uint64_t> step_total_, step_alive_;
  std::size_t steps_present_ = 0;
  uint64_t step_sum_present_ = 0;
  uint64_t walked_ = 0;  // the length the counts below are of
  uint64_t count_ = 0, losing_ = 0, kept_ = 0;
  std::size_t first_alive_ = 0;  // no progression before it has a centre alive
  // Progressions that may have a centre alive, in key order, for the lengths whose median needs the
  // gaps between stretches.
  std::vector<uint32_t> alive_;
  std::vector<std::pair<uint64_t, uint64_t>> gaps_;  // (value, how many)
};

}  // namespace pidromes::detail
