// What the scan of a run of centres leaves behind, small enough to keep for any stream and exact to
// merge: per length, the count, the first and last palindrome and the gap tally; and every centre
// whose palindrome is long.
//
// A centre is named by its key: the first plus the last position of any window around it, the same
// for all its windows. Keys of even-length palindromes are odd and those of odd-length ones even,
// and the window of length L around key k starts at (k - L + 1) / 2. So for one length, keys in
// increasing order are starts in increasing order, two keys k1 < k2 are (k2 - k1) / 2 - 1 positions
// apart, and summaries of consecutive key ranges concatenate.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "gap_histogram.h"
#include "long_centres.h"

namespace pidromes::detail {

class row_source;

// Lengths below this are tallied centre by centre; from this length on they come from the long
// centres, whatever their number, so that a run of one digit costs O(n log n) rather than its
// length squared. Random digits reach it about once in 10^12.
inline constexpr uint64_t long_length = 24;

// The index of the median among `gaps` sorted gaps: the middle one, the lower of the two middle
// ones for an even number. Requires gaps >= 1.
inline uint64_t median_index(uint64_t gaps) { return (gaps + 1) / 2 - 1; }

// Positions strictly between the starts of the windows of one length around keys a < b.
inline uint64_t gap_between(uint64_t key_a, uint64_t key_b) { return (key_b - key_a) / 2 - 1; }

// Where the window of `length` around `key` starts, counting the first position as 1.
inline uint64_t first_position(uint64_t key, uint64_t length) { return (key - length + 1) / 2 + 1; }

struct length_tally {
  uint64_t count = 0;
  uint64_t first_key = 0;  // meaningful when count > 0
  uint64_t last_key = 0;
  gap_histogram gaps;

  // Adds `added` palindromes from key `first` to key `last`, after those held, and the gap before
  // them; the gaps among them are the caller's.
  void join(uint64_t first, uint64_t last, uint64_t added) {
    if (count > 0) {
      gaps.add(gap_between(last_key, first));
    } else {
      first_key = first;
    }
    last_key = last;
    count += added;
  }
};

using length_tallies = std::array<length_tally, long_length>;  // [length]; 0 and 1 unused

// Not copyable: owns the tallies and the long centres. Every function that adds to it throws
// std::bad_alloc.
class scan_summary {
 public:
  // Records centre `key`, whose longest palindrome has `longest` >= 2 positions (of key + 1's
  // parity). Requires keys of one parity ascending. O(min(longest, long_length)) amortised.
  void record(uint64_t key, uint64_t longest) { record_from(key, 2 + (key % 2 == 0 ? 1 : 0), longest); }

  // record() for the lengths from `shortest` on only, for a caller that tallies the shortest
  // lengths itself through tally().
  void record_from(uint64_t key, uint64_t shortest, uint64_t longest) {
    const uint64_t top = longest < long_length ? longest : long_length - 1;
    // Not through length_tally::join: the call costs the centre scan a tenth more instructions.
    for (uint64_t length = shortest; length <= top; length += 2) {
      length_tally& tally = lengths_[length];
      if (tally.count > 0) {
        tally.gaps.add(gap_between(tally.last_key, key));
      } else {
        tally.first_key = key;
      }
      tally.last_key = key;
      ++tally.count;
    }
    if (longest >= long_length) long_centres_[key % 2].push_back(key, longest);
  }

  // The tallies of lengths shortest, shortest + 2, ... up to top (below long_length, of the parity
  // of first_key + 1) of the `count` centres first_key, first_key + 2, ..., every one of whose
  // palindromes reaches top (their long centres are the caller's to add). Requires keys after those
  // recorded. O(long_length).
  void record_stretch(uint64_t first_key, uint64_t count, uint64_t shortest, uint64_t top) {
    for (uint64_t length = shortest; length <= top; length += 2) {
      length_tally& tally = lengths_[length];
      tally.join(first_key, first_key + 2 * (count - 1), count);
      tally.gaps.add(0, count - 1);  // neighbours two keys apart
    }
  }

  // The tally of a length below long_length, for a caller recording its commonest centres itself,
  // in key order like record().
  length_tally& tally(uint64_t length) { return lengths_[length]; }
  const length_tally& tally(uint64_t length) const { return lengths_[length]; }

  // The centres whose palindromes reach long_length, of keys of parity `parity`; a caller that adds
  // to them keeps their keys ascending and tallies their shorter lengths itself.
  long_centre_list& long_centres(uint64_t parity) { return long_centres_[parity]; }
  const long_centre_list& long_centres(uint64_t parity) const { return long_centres_[parity]; }

  // Adds `by` to every key recorded, modulo 2^64, moving a summary whose keys count from elsewhere
  // to where its symbols lie. O(long_length + progressions of long centres).
  void shift_keys(uint64_t by);

  // Appends `later`, whose keys must all follow those recorded here. O(long gaps and long-centre
  // progressions of `later` + long_length * gap_histogram::dense_limit).
  void append(scan_summary&& later);

  // What hands out the table of a stream of `digits` symbols whose every centre was recorded here;
  // `base` only sets the expected counts. Leaves the summary empty. O(lengths * dense_limit) plus
  // O(c + longest) for c long centres; every allocation the rows need is made here.
  std::unique_ptr<row_source> finish(uint64_t digits, unsigned base);

 private:
  length_tallies lengths_;
  std::array<long_centre_list, 2> long_centres_;  // [key % 2], keys ascending
};

}  // namespace pidromes::detail
