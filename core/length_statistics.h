// The per-length scan: one full pass over the sequence for each length, and
// the median of its gaps by sorting them. It is the direct path, kept plain
// on purpose: the tests and benchmarks hold the programs' one-pass walk
// (core/length_walk.h) against it.
#pragma once

#include <cstdint>

#include "core/core_status.h"
#include "core/growable_array.h"

// The gaps of one length in the order found. Storage is kept between lengths
// and released with the list; moves, never copies.
struct gap_list {
  growable_array<int32_t> dig_dist_array{1024};
};

// What the scan of one length yields; the gaps are left in the caller's list.
struct length_result {
  int32_t palin_length = 0;
  int32_t num_palin = 0;
  core_status status = core_status::ok;  // out_of_memory: the gap list couldn't grow and is incomplete
};

// Counts the windows of `palin_length` consecutive positions among the first
// `total_length` of `file_digits` that read the same both ways, and refills
// `gaps` with the number of positions strictly between each palindrome's
// start and the previous one's, in increasing order of start. Requires
// palin_length >= 2 and file_digits holding total_length positions (it may be
// nullptr when total_length is 0). Costs one pass over the
// total_length - palin_length + 1 windows, each at most palin_length / 2
// comparisons, plus amortised growth of the list.
length_result scan_length(const int32_t* file_digits, int32_t total_length, int32_t palin_length,
                          gap_list* gaps);

// Returns the median gap: the entry at (n + 1) / 2 - 1 of the list sorted in
// ascending order, where n is the number of entries, so the lower middle for
// even n. Requires at least one entry. Sorts the list in place with qsort and
// `comparator` (O(n log n)); it stays sorted.
int32_t median_gap(gap_list* gaps);

// qsort comparison of two int32_t gaps: returns a - b. Gaps lie between 0 and
// the sequence length, so the difference never overflows.
int comparator(const void* a, const void* b);

// Frees the storage of `gaps` early and leaves it empty.
void release_gaps(gap_list* gaps);
