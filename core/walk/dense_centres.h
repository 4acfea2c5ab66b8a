// Dense centres: the palindromes of one parity once they persist over many
// lengths, as in a long run of one digit, where filtering the starts again
// for every length would cost the run length squared. Each centre's longest
// palindrome is found once, and each length only removes the centres that
// have run out, merging the gaps on either side. Part of the walk; the
// programs never see it.
#pragma once

#include <cstdint>
#include <span>

#include "core/allocation.h"
#include "core/core_status.h"
#include "core/growable_array.h"
#include "core/walk/gap_index.h"
#include "core/walk/start_list.h"

struct length_row;

// Owns its storage; moves, never copies.
struct dense_centres {
  bool active = false;
  int32_t count = 0;  // centres, in increasing order of position
  // First + last position of any window around each centre: 2 * start + length - 1,
  // so positions must stay below 2^30 for it to fit.
  growable_array<int32_t> keys{1};
  owned_array<int32_t> longest;  // length of the longest palindrome around each centre
  owned_array<int32_t> prev;     // neighbours among the centres alive, -1 for none
  owned_array<int32_t> next;
  owned_array<int32_t> order;  // centres by ascending longest: the order they run out
  int32_t removed = 0;         // centres of `order` run out so far
  int32_t alive = 0;
  gap_index gaps;  // gaps between neighbours alive
};

// Turns the starts in `list` into dense centres over `file_digits` (the
// positions analysed), releasing what `dense` held and taking over the list's
// storage, which leaves the list empty. Requires a list with at least one
// start and file_digits.size() <= 2^30. Returns ok or out_of_memory.
// O(n + count) with Manacher's mirror rule, whatever the lengths of the
// palindromes; six allocations: four of 4 * count bytes, one of 4 bytes per
// length from the list's to the longest, and the gap index's tree.
core_status start_dense(dense_centres* dense, start_list* list, std::span<const int32_t> file_digits);

// Fills `row` with the count and median for `palin_length`, which must have
// the parity of the list the centres came from and exceed the length given
// before (or equal the list's). Returns ok, or out_of_memory when a long gap
// couldn't be kept. Amortised O(log n) per centre run out, plus O(log n).
core_status dense_row(dense_centres* dense, int32_t palin_length, length_row* row);
