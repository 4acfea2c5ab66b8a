// The length walk: every length's count and median from one pass over the
// sequence, the path the programs take. A palindrome of length L >= 4 is one
// of length L - 2 with one more equal pair around it, so a first pass tallies
// lengths 2 and 3 and keeps the starts of lengths 4 and 5, and each later
// length only filters the starts of the length two below. A parity whose
// palindromes persist over many lengths, as in a long run of one digit, goes
// dense: each centre's longest palindrome is found once instead.
//
// Its working state is its own (core/walk/); the programs hold an opaque walk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include "core/core_status.h"
#include "core/digit_sequence.h"

// One row of the report: the figures scan_length and median_gap give for one length.
struct length_row {
  int32_t palin_length = 0;
  int32_t num_palin = 0;
  int32_t median = 0;       // meaningful only when has_median
  bool has_median = false;  // false when num_palin < 2: no gap, no median
};

struct walk_options {
  // A parity goes dense once its starts number at least this many and the
  // last filter kept more than half of them; 0 makes it go dense at once.
  // The rows are the same whatever the threshold; only the cost differs.
  int32_t dense_threshold = 1 << 16;
};

struct walk_state;
struct walk_state_deleter {
  void operator()(walk_state* state) const;
};

// A walk over one sequence. Owns its working state and releases it when it
// goes; moves, never copies. Empty until walk_start.
struct length_walk {
  std::unique_ptr<walk_state, walk_state_deleter> state;
};

// Prepares a walk over `file_digits` (which may still be loading), releasing
// what `walk` held. Requires file_digits.size() <= 2^30. Returns ok or
// out_of_memory. O(1) plus five allocations: the state, the tallies of
// lengths 2 and 3 (16 KiB each), and the start lists of lengths 4 and 5
// (16 KiB each).
core_status walk_start(length_walk* walk, std::span<const int32_t> file_digits, walk_options options = {});

// Runs the first pass over every start whose windows up to length 5 lie in
// positions [0, available). Requires a started walk, those positions loaded
// and `available` not below the previous call's. Returns ok or out_of_memory.
// Linear in the new positions; meant to be called right after each loaded block.
core_status walk_feed(length_walk* walk, int32_t available);

// Ends the first pass: the analysis covers exactly positions [0, scan_length).
// Requires scan_length >= every value fed, within file_digits, and those
// positions loaded. Returns ok or out_of_memory.
core_status walk_seal(length_walk* walk, int32_t scan_length);

// Fills `row` with the figures of the next length (2, 3, 4, ... in turn), equal
// to scan_length then median_gap over the sealed positions. The caller stops
// after the first row with num_palin == 0. Requires a sealed walk. Returns ok
// or out_of_memory. While a parity is sparse, a length of 4 or more costs
// O(count of the length two below): on decimals that shrinks tenfold every two
// lengths. Once it goes dense (see walk_options), its rows cost amortised
// O(log n) per palindrome that runs out plus O(log n) per row, after
// O(n + count) to find each centre's longest palindrome, so a run of R equal
// digits costs O(R log R) in all rather than R squared.
core_status walk_next(length_walk* walk, length_row* row);

// Frees the walk's storage early (allowed on any walk, after any failure).
void release_walk(length_walk* walk);

// The whole first pass over a sequence already in memory: start, feed, seal.
core_status walk_digits(length_walk* walk, std::span<const int32_t> file_digits, walk_options options = {});

// Loads the digit file in `file` into `seq` like load_digits (closing `file`)
// and runs walk_feed after every block, while the block is still in cache, so
// that the first pass costs no second trip through memory. Afterwards the
// caller seals the walk over the positions it wants analysed. Returns ok,
// out_of_memory (seq->status says whether it was the positions), or
// read_failed; `seq` and `walk` release themselves either way.
core_status load_walking(std::FILE* file, int32_t total_length, digit_sequence* seq, length_walk* walk,
                         walk_options options = {});
