// Gaps that come and go, with the k-th smallest on demand.
#include "core/walk/gap_index.h"

#include <algorithm>
#include <cstring>

core_status start_gap_index(gap_index* index) {
  *index = gap_index{};
  index->tree = allocate_array<uint32_t>(gap_index_short + 1, true);
  return index->tree != nullptr ? core_status::ok : core_status::out_of_memory;
}

core_status change_gap(gap_index* index, int32_t gap, int count) {
  if (gap < gap_index_short) {
    for (int32_t i = gap + 1; i <= gap_index_short; i += i & -i) {
      index->tree[i] += static_cast<uint32_t>(count);
    }
    index->short_total += count;
    return core_status::ok;
  }
  // Gaps between centres sum to less than the sequence length, so there are
  // at most a few hundred long ones at a time.
  growable_array<int32_t>& longs = index->long_gaps;
  if (count > 0 && !longs.reserve_more(1)) return core_status::out_of_memory;
  int32_t* const first = longs.data();
  int32_t* const end = first + longs.size();
  int32_t* const place = std::lower_bound(first, end, gap);
  if (count > 0) {
    std::memmove(place + 1, place, static_cast<std::size_t>(end - place) * sizeof(int32_t));
    *place = gap;
    longs.set_size(longs.size() + 1);
  } else {
    std::memmove(place, place + 1, static_cast<std::size_t>(end - place - 1) * sizeof(int32_t));
    longs.set_size(longs.size() - 1);
  }
  return core_status::ok;
}

int32_t select_gap(const gap_index* index, int32_t k) {
  if (k >= index->short_total) return index->long_gaps[k - index->short_total];
  // Descend the Fenwick tree: the largest prefix of values holding at most k gaps.
  int32_t position = 0;
  auto remaining = static_cast<uint32_t>(k);
  for (int32_t step = gap_index_short; step > 0; step /= 2) {
    const int32_t next = position + step;
    if (position + step <= gap_index_short && index->tree[next] <= remaining) {
      position += step;
      remaining -= index->tree[next];
    }
  }
  return position;  // values 0..position-1 hold at most k gaps, so the k-th is `position`
}
