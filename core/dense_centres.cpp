// Lengths of one parity from each centre's longest palindrome, for sequences
// whose palindromes persist over many lengths.
#include "core/walk/dense_centres.h"

#include <algorithm>

#include "core/length_walk.h"

namespace {

// Gap between the windows of one length around centres with keys a < b.
int32_t gap_between(int32_t key_a, int32_t key_b) { return (key_b - key_a) / 2 - 1; }

// Last position of the window of `length` around the centre with `key`.
int32_t window_end(int32_t key, int32_t length) { return (key + length - 1) / 2; }

// The longest palindrome around each centre, from `known`, a length every one
// of them reaches. Manacher's rule: inside the palindrome that reaches
// furthest right, a centre mirrors the one opposite, so only growth past that
// reach is ever compared, and all the comparing is O(n) in total.
void find_longest(dense_centres* dense, std::span<const int32_t> digits, int32_t known) {
  const int32_t* const d = digits.data();
  const auto n = static_cast<int32_t>(digits.size());
  const int32_t* const keys = dense->keys.data();
  int32_t reach_centre = -1;  // index of the centre whose palindrome ends furthest right
  int32_t reach = -1;         // where it ends
  int32_t opposite = 0;       // index near the last mirror looked up
  for (int32_t i = 0; i < dense->count; ++i) {
    const int32_t key = keys[i];
    int32_t length = known;
    if (reach_centre >= 0) {
      const int32_t to_reach = 2 * reach - key + 1;  // the length around `key` that ends at `reach`
      if (to_reach > known) {
        // Mirrors move down one by one as i moves up, so a short walk from
        // the last one usually finds the next; a binary search otherwise.
        const int32_t mirror = 2 * keys[reach_centre] - key;
        int32_t steps = 0;
        while (opposite > 0 && keys[opposite] > mirror && steps++ < 8) --opposite;
        if (keys[opposite] != mirror) {
          opposite = static_cast<int32_t>(std::lower_bound(keys, keys + i, mirror) - keys);
        }
        if (opposite < i && keys[opposite] == mirror) {
          const int32_t mirrored = dense->longest[opposite];
          if (mirrored < to_reach) {  // wholly inside: the same length exactly
            dense->longest[i] = mirrored;
            continue;
          }
          length = to_reach;
        }
      }
    }
    int32_t left = (key - length + 1) / 2 - 1;
    int32_t right = window_end(key, length) + 1;
    while (left >= 0 && right < n && d[left] == d[right]) {
      --left;
      ++right;
      length += 2;
    }
    dense->longest[i] = length;
    if (right - 1 > reach) {
      reach = right - 1;
      reach_centre = i;
      opposite = i;
    }
  }
}

// Orders the centres by their longest palindrome (counting sort: lengths
// share the parity of `known`, so (longest - known) / 2 indexes them densely).
core_status order_by_longest(dense_centres* dense, int32_t known) {
  const std::span<const int32_t> longest(dense->longest.get(), static_cast<std::size_t>(dense->count));
  int32_t most = known;
  for (const int32_t length : longest) most = std::max(most, length);
  const int32_t buckets = (most - known) / 2 + 1;
  const owned_array<int32_t> starts = allocate_array<int32_t>(buckets + 1, true);
  if (starts == nullptr) return core_status::out_of_memory;
  const auto bucket = [known](int32_t length) { return (length - known) / 2; };
  for (const int32_t length : longest) ++starts[bucket(length) + 1];
  for (int32_t b = 0; b < buckets; ++b) starts[b + 1] += starts[b];
  for (int32_t i = 0; i < dense->count; ++i) dense->order[starts[bucket(dense->longest[i])]++] = i;
  return core_status::ok;
}

// Removes centre i from those alive, merging the gaps on either side.
// Returns out_of_memory, with the gaps no longer those between the centres
// alive, when the merged gap couldn't be kept.
core_status run_out(dense_centres* dense, int32_t i) {
  const int32_t before = dense->prev[i];
  const int32_t after = dense->next[i];
  const auto key = [dense](int32_t centre) { return dense->keys[centre]; };
  // Removing a gap never allocates; only adding the merged one may fail.
  if (before >= 0) (void)change_gap(&dense->gaps, gap_between(key(before), key(i)), -1);
  if (after >= 0) (void)change_gap(&dense->gaps, gap_between(key(i), key(after)), -1);
  if (before >= 0 && after >= 0 &&
      change_gap(&dense->gaps, gap_between(key(before), key(after)), +1) != core_status::ok) {
    return core_status::out_of_memory;
  }
  if (before >= 0) dense->next[before] = after;
  if (after >= 0) dense->prev[after] = before;
  --dense->alive;
  return core_status::ok;
}

}  // namespace

core_status start_dense(dense_centres* dense, start_list* list, std::span<const int32_t> file_digits) {
  *dense = dense_centres{};
  const int32_t count = list->starts.size();
  const int32_t known = list->palin_length;
  dense->count = count;
  dense->alive = count;
  // The keys take over the starts' storage: in the runs this is for, the list
  // is as long as the sequence, and keeping both would double the peak.
  dense->keys = std::move(list->starts);
  *list = start_list{};
  dense->longest = allocate_array<int32_t>(count, false);
  dense->prev = allocate_array<int32_t>(count, false);
  dense->next = allocate_array<int32_t>(count, false);
  dense->order = allocate_array<int32_t>(count, false);
  if (dense->longest == nullptr || dense->prev == nullptr || dense->next == nullptr ||
      dense->order == nullptr || start_gap_index(&dense->gaps) != core_status::ok) {
    return core_status::out_of_memory;
  }
  for (int32_t i = 0; i < count; ++i) {
    dense->keys[i] = 2 * dense->keys[i] + known - 1;
    dense->prev[i] = i - 1;
    dense->next[i] = i + 1 < count ? i + 1 : -1;
  }
  find_longest(dense, file_digits, known);
  if (order_by_longest(dense, known) != core_status::ok) return core_status::out_of_memory;
  for (int32_t i = 0; i + 1 < count; ++i) {
    if (change_gap(&dense->gaps, gap_between(dense->keys[i], dense->keys[i + 1]), +1) != core_status::ok) {
      return core_status::out_of_memory;
    }
  }
  dense->active = true;
  return core_status::ok;
}

core_status dense_row(dense_centres* dense, int32_t palin_length, length_row* row) {
  while (dense->removed < dense->count && dense->longest[dense->order[dense->removed]] < palin_length) {
    // After a failure the gaps are no longer right, so nothing more may be removed.
    if (run_out(dense, dense->order[dense->removed++]) != core_status::ok) return core_status::out_of_memory;
  }
  row->palin_length = palin_length;
  row->num_palin = dense->alive;
  row->has_median = dense->alive >= 2;
  const int32_t gaps = dense->alive - 1;
  row->median = row->has_median ? select_gap(&dense->gaps, (gaps + 1) / 2 - 1) : 0;
  return core_status::ok;
}
