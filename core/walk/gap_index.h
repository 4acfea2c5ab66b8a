// Gap index: gaps kept for order statistics while they come and go. Short
// ones are counted in a Fenwick tree over their values, the few long ones
// kept in a sorted array. Part of the dense centres; the programs never see it.
#pragma once

#include <cstdint>

#include "core/allocation.h"
#include "core/core_status.h"
#include "core/growable_array.h"

inline constexpr int32_t gap_index_short = 1 << 16;

// Owns its storage; moves, never copies.
struct gap_index {
  owned_array<uint32_t> tree;  // Fenwick tree over gap values 0..gap_index_short-1, 1-based
  int32_t short_total = 0;
  growable_array<int32_t> long_gaps{64};  // ascending; gaps >= gap_index_short
};

// Makes `index` empty with a fresh tree (one zero-filled allocation of
// 256 KiB), releasing what it held. Returns ok or out_of_memory.
core_status start_gap_index(gap_index* index);

// Adds (count +1) or removes (count -1; the gap must be present) one gap.
// O(log gap_index_short), or O(long gaps) for a long one. Returns ok, or
// out_of_memory (nothing changed) when a long gap couldn't be kept.
core_status change_gap(gap_index* index, int32_t gap, int count);

// Returns the k-th smallest gap (0-based). Requires k < number of gaps.
// O(log gap_index_short).
int32_t select_gap(const gap_index* index, int32_t k);
