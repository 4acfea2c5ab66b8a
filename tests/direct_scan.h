// The definition of the table, plainly: the digit file loaded whole, one
// full pass over the sequence for each length, and the median of its gaps by
// sorting them. Kept plain on purpose, as the measure the engine is held to
// in the tests and benchmarks; the programs use the engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace pidromes {

// Returns `total_length` positions: position i holds the code of the
// (i + 3)-th character of the digit file open in `file` minus the code of
// '0', positions the file doesn't reach hold 0. Reads past bytes 0 and 1,
// then one character per position until end of file (or a read error) or
// until every position is filled. Closes `file` in every case. Requires
// total_length >= 0. Throws std::bad_alloc. O(characters read).
std::vector<int32_t> load_digits(std::FILE* file, int32_t total_length);

// The gaps of one length in the order found. Storage is kept between lengths.
struct gap_list {
  std::vector<int32_t> dig_dist_array;
};

// What the scan of one length yields; the gaps are left in the caller's list.
struct length_result {
  int32_t palin_length = 0;
  int32_t num_palin = 0;
};

// Counts the windows of `palin_length` consecutive positions among the first
// `total_length` of `file_digits` that read the same both ways, and refills
// `gaps` with the number of positions strictly between each palindrome's
// start and the previous one's, in increasing order of start. Requires
// palin_length >= 2 and file_digits holding total_length positions (it may be
// nullptr when total_length is 0). Throws std::bad_alloc. Costs one pass over
// the total_length - palin_length + 1 windows, each at most palin_length / 2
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

}  // namespace pidromes
