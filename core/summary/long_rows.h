// The rows of lengths long_length and up, from the long centres of one parity.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "index_set.h"
#include "long_centres.h"
#include "pidromes/length_table.h"
#include "value_counts.h"

namespace pidromes::detail {

// Walks the lengths of one parity upwards over the progressions of long centres
// (docs/how-it-works.md). The centres alive in a progression are a stretch of it; the gaps inside
// stretches are counted by key step, those between stretches kept as a multiset that changes only
// where a stretch loses a centre one at a time or runs out, so that the walk costs about
// O((p + c) log p) for p progressions and c centres of key step above 2, whatever the number of
// rows. Not copyable: owns the centres and its working room.
class long_rows {
 public:
  // Takes the centres (one parity). Throws std::bad_alloc. O(p log p) (O(p) where their lengths
  // span fewer than p), and room for about 5 bytes per progression besides the centres, 4 or 16
  // more for one of two centres or more, and up to 8 per progression more while it is made.
  explicit long_rows(long_centre_list centres);

  // The record for `length`, which must have the parity of the centres' palindromes, be at least
  // long_length and exceed the length asked before. Allocates nothing. O(log p) per progression that
  // starts to lose centres or runs out and per centre lost one at a time on the way, plus two counts
  // of the gaps up to a value for the median (as many as the bits of the widest gap where it moves
  // from the row before), each O(log p) and the few gaps wider than the window counted flat.
  length_record next(uint64_t length) noexcept;

  // Brings every centre back, for lengths from long_length again. O(p log p).
  void rewind() noexcept;

 private:
  // A progression of key step above 2, and where its next centre goes.
  struct sparse_loss {
    uint64_t length;  // the first length its next centre doesn't reach
    uint32_t index, left;
  };

  uint64_t next_event() const noexcept;
  void take_events(uint64_t length) noexcept;
  template <class Visit>
  void for_each_changed(uint64_t length, std::size_t sparse_from, Visit visit) const;
  void lose_centres(uint64_t length, std::size_t sparse_from) noexcept;
  int64_t gap_after(uint64_t index, uint64_t length, std::size_t* drift) const noexcept;
  void drop_gap(uint64_t index, uint64_t length) noexcept;
  void put_gap(uint64_t index, uint64_t length) noexcept;
  uint64_t gaps_not_above(int64_t value, uint64_t length) const noexcept;
  uint64_t median_gap(uint64_t k, uint64_t length) noexcept;

  long_centre_list centres_;
  uint64_t first_length_ = 0;  // the first length of the centres' parity
  uint64_t widest_ = 0;        // no gap is wider
  // Progressions by the length they run out at (last alive + 2), and those of key step 2 with two
  // centres or more by the length from which they lose one at every length.
  std::vector<uint32_t> ends_, starts_;
  std::size_t next_end_ = 0, next_start_ = 0;
  std::vector<sparse_loss> sparse_;  // a min-heap by length
  index_set alive_;                  // progressions with a centre alive
  std::vector<bool> has_gap_;        // the gap after a progression alive is held
  // The gaps between stretches by how many of their two ends lose a centre every length (0, 1, 2):
  // each held as its value less that many times half the length, which stays put as they grow.
  std::array<value_counts, 3> gaps_;
  value_counts inner_;   // the gaps inside stretches of key step above 2
  uint64_t walked_ = 0;  // the length the counts below are of
  uint64_t count_ = 0, kept_ = 0, losing_ = 0, inner_sparse_ = 0;
  uint64_t last_median_ = 0;
};

}  // namespace pidromes::detail
