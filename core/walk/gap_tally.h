// Gap tally: the median of a stream of gaps without keeping or sorting them.
// Part of the walk's working state; the programs never see it.
#pragma once

#include <cstdint>

#include "core/allocation.h"
#include "core/core_status.h"
#include "core/growable_array.h"

// Most gaps are short, so they are counted by value; the few long ones are
// kept as they are for selection.
inline constexpr int32_t gap_tally_buckets = 4096;

// Owns its storage; moves, never copies.
struct gap_tally {
  owned_array<uint32_t> short_counts;  // gap_tally_buckets counters
  int32_t short_total = 0;
  growable_array<int32_t> long_gaps{256};  // gaps >= gap_tally_buckets, in the order added
};

// Allocates the counters (one zero-filled allocation of 16 KiB), releasing
// any storage the tally held. Returns ok or out_of_memory.
core_status start_tally(gap_tally* tally);

// Forgets every gap, keeping the storage. O(gap_tally_buckets).
void clear_tally(gap_tally* tally);

// Keeps one gap of gap_tally_buckets or more. Returns ok, or out_of_memory
// (the gap is lost) when the list of long gaps can't grow.
core_status add_long_gap(gap_tally* tally, int32_t gap);

// Adds one gap (>= 0). Returns as add_long_gap. Amortised O(1). Inline
// because the first pass calls it for every palindrome found.
inline core_status add_gap(gap_tally* tally, int32_t gap) {
  if (gap < gap_tally_buckets) {
    ++tally->short_counts[gap];
    ++tally->short_total;
    return core_status::ok;
  }
  return add_long_gap(tally, gap);
}

// Returns the same value as median_gap on a list of the gaps added. Requires
// at least one gap. O(gap_tally_buckets + number of long gaps); reorders the
// long gaps.
int32_t tally_median(gap_tally* tally);
