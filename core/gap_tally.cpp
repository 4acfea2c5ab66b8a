// Median of a stream of gaps by counting the short ones and selecting among the long ones.
#include "core/walk/gap_tally.h"

#include <algorithm>
#include <cstring>

core_status start_tally(gap_tally* tally) {
  *tally = gap_tally{};
  tally->short_counts = allocate_array<uint32_t>(gap_tally_buckets, true);
  return tally->short_counts != nullptr ? core_status::ok : core_status::out_of_memory;
}

void clear_tally(gap_tally* tally) {
  std::memset(tally->short_counts.get(), 0, gap_tally_buckets * sizeof(uint32_t));
  tally->short_total = 0;
  tally->long_gaps.set_size(0);
}

core_status add_long_gap(gap_tally* tally, int32_t gap) {
  // Gaps of one length sum to less than the sequence length, so there are
  // few long ones and this list stays short.
  return tally->long_gaps.push_back(gap) ? core_status::ok : core_status::out_of_memory;
}

int32_t tally_median(gap_tally* tally) {
  const int32_t n = tally->short_total + tally->long_gaps.size();
  int32_t median_index = (n + 1) / 2 - 1;
  if (median_index < tally->short_total) {
    for (int32_t gap = 0;; ++gap) {
      const auto here = static_cast<int32_t>(tally->short_counts[gap]);
      if (median_index < here) return gap;
      median_index -= here;
    }
  }
  median_index -= tally->short_total;
  int32_t* first = tally->long_gaps.data();
  std::nth_element(first, first + median_index, first + tally->long_gaps.size());
  return first[median_index];
}
