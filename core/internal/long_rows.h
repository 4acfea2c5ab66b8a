// The rows of lengths long_length and up, from the long centres of one parity.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "long_centres.h"
#include "pidromes/length_table.h"

namespace pidromes::detail {

// Walks the lengths of one parity upwards over the progressions of long
// centres: at each length, the centres alive in a progression (those whose
// palindromes reach it) are a stretch of it, found in O(1), and a
// progression none of whose centres is alive leaves for good. The gaps
// inside a stretch are all alike; only those between stretches differ.
// Not copyable: owns the centres and its working room.
class long_rows {
 public:
  // Takes the centres (one parity). Throws std::bad_alloc. O(p) for p
  // progressions, and room for about 80 bytes per progression.
  explicit long_rows(long_centre_list centres);

  // The record for `length`, which must have the parity of the centres'
  // palindromes, be at least long_length and exceed the length asked before.
  // Allocates nothing. O(s) for the s progressions with a centre alive,
  // plus O(s log s) when the median is a gap between stretches (as it is
  // where most stretches hold a centre or two), plus O(1) per centre that
  // runs out.
  length_record next(uint64_t length) noexcept;

  // Brings every centre back, for lengths from long_length again. O(p).
  void rewind() noexcept;

 private:
  using progression = long_centre_list::progression;
  // The centres of a progression alive at the last length: t from first to
  // last. A copy of the progression, so that a row reads one array in order.
  struct stretch {
    progression p;
    uint32_t first, last;
  };

  long_centre_list centres_;
  std::vector<stretch> alive_;  // those with a centre alive at the last length, in key order
  // The gaps of a length as (value, how many), when the median needs them sorted.
  std::vector<std::pair<uint64_t, uint64_t>> gaps_;
};

}  // namespace pidromes::detail
