// What the scan of a run of centres leaves behind, small enough to keep for
// any stream and exact to merge: per length, the count, the first and last
// palindrome and the gap tally; and every centre whose palindrome is long.
//
// A centre is named by its key: the first plus the last position of any
// window around it, the same for all its windows. Keys of even-length
// palindromes are odd and those of odd-length ones even, and the window of
// length L around key k starts at (k - L + 1) / 2. So for one length, keys in
// increasing order are starts in increasing order, two keys k1 < k2 are
// (k2 - k1) / 2 - 1 positions apart, and summaries of consecutive key ranges
// concatenate.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/internal/gap_histogram.h"
#include "core/scan_table.h"

// Lengths below this are tallied centre by centre; from this length on they
// come from the long centres, whatever their number, so that a run of one
// digit costs O(n log n) rather than its length squared. Random digits
// reach it about once in 10^12.
inline constexpr uint64_t long_length = 24;

// The index of the median among `gaps` sorted gaps: the middle one, the
// lower of the two middle ones for an even number. Requires gaps >= 1.
inline uint64_t median_index(uint64_t gaps) { return (gaps + 1) / 2 - 1; }

struct length_tally {
  uint64_t count = 0;
  uint64_t first_key = 0;  // meaningful when count > 0
  uint64_t last_key = 0;
  gap_histogram gaps;
};

struct long_centre {
  uint64_t key = 0;
  uint64_t longest = 0;  // length of the longest palindrome around it, >= long_length
};

class scan_summary {
 public:
  scan_summary() = default;
  scan_summary(const scan_summary&) = delete;
  scan_summary& operator=(const scan_summary&) = delete;
  scan_summary(scan_summary&&) noexcept = default;
  scan_summary& operator=(scan_summary&&) noexcept = default;

  // Records the centre `key` whose longest palindrome has `longest` >= 2
  // positions (the parity of key + 1). Requires keys of one parity in
  // increasing order. O(min(longest, long_length)) amortised.
  void record(uint64_t key, uint64_t longest) { record_from(key, 2 + (key % 2 == 0 ? 1 : 0), longest); }

  // record() for the lengths from `shortest` on only, for a caller that
  // tallies the shortest lengths itself through tally().
  void record_from(uint64_t key, uint64_t shortest, uint64_t longest) {
    const uint64_t top = longest < long_length ? longest : long_length - 1;
    for (uint64_t length = shortest; length <= top; length += 2) {
      length_tally& tally = lengths_[length];
      if (tally.count > 0) {
        tally.gaps.add((key - tally.last_key) / 2 - 1);
      } else {
        tally.first_key = key;
      }
      tally.last_key = key;
      ++tally.count;
    }
    if (longest >= long_length) long_centres_[key % 2].push_back({key, longest});
  }

  // The tally of a length below long_length, for a caller that records its
  // most frequent centres by hand, in key order like record().
  length_tally& tally(uint64_t length) { return lengths_[length]; }

  // Appends `later`, which must cover keys after every key recorded here.
  // O(long_length * gap_histogram::dense_limit + long centres of `later`).
  void append(scan_summary&& later);

  // The table of a stream of `digits` symbols whose every centre was recorded
  // here. Leaves the summary empty. O(lengths * dense_limit) plus
  // O(c log c) for c long centres.
  scan_table finish(uint64_t digits, unsigned base);

 private:
  std::array<length_tally, long_length> lengths_;         // [length]; 0 and 1 unused
  std::array<std::vector<long_centre>, 2> long_centres_;  // [key % 2], keys ascending
};
