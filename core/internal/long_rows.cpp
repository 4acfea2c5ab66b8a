// Lengths that only long centres reach: drop the centres as they run out.
#include "long_rows.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "scan_summary.h"

namespace pidromes::detail {

namespace {

uint64_t checked_slots(const long_centre_list& centres) {
  if (centres.slots() >= std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
  return centres.slots();
}

}  // namespace

long_rows::gap_index::gap_index(const std::vector<uint64_t>& short_counts, std::vector<uint64_t> long_gaps,
                                uint64_t key_span)
    : tree_(short_limit + 1), long_gaps_(std::move(long_gaps)) {
  // Built in linear time: each node passes its sum to its parent.
  zeros_ = short_counts[0];
  short_total_ = zeros_;
  for (uint64_t i = 2; i <= short_limit; ++i) {
    tree_[i] += short_counts[i - 1];
    short_total_ += short_counts[i - 1];
    const uint64_t parent = i + (i & (~i + 1));
    if (parent <= short_limit) tree_[parent] += tree_[i];
  }
  std::sort(long_gaps_.begin(), long_gaps_.end());
  // The gaps between centres alive never sum to more than half the key
  // span, so no more than this many of them are ever long.
  long_gaps_.reserve(long_gaps_.size() + key_span / 2 / short_limit + 1);
}

void long_rows::gap_index::change(uint64_t gap, bool add) noexcept {
  const uint64_t delta = add ? 1 : ~uint64_t{0};  // +1 or -1, modulo 2^64
  if (gap >= short_limit) {
    const auto place = std::lower_bound(long_gaps_.begin(), long_gaps_.end(), gap);
    if (add) {
      long_gaps_.insert(place, gap);
    } else {
      long_gaps_.erase(place);
    }
    return;
  }
  short_total_ += delta;
  if (gap == 0) {
    zeros_ += delta;
    return;
  }
  for (uint64_t i = gap + 1; i <= short_limit; i += i & (~i + 1)) tree_[i] += delta;
}

uint64_t long_rows::gap_index::select(uint64_t k) const noexcept {
  if (k >= short_total_) return long_gaps_[k - short_total_];
  if (k < zeros_) return 0;
  k -= zeros_;
  // Descend the tree: the longest prefix of values holding at most k gaps.
  uint64_t position = 0;
  for (uint64_t step = short_limit; step > 0; step /= 2) {
    if (position + step <= short_limit && tree_[position + step] <= k) {
      position += step;
      k -= tree_[position];
    }
  }
  return position;
}

long_rows::gap_index long_rows::initial_gaps(const long_centre_list& centres) {
  std::vector<uint64_t> short_counts(gap_index::short_limit);
  std::vector<uint64_t> long_gaps;
  uint64_t first_key = 0;
  uint64_t last_key = 0;
  bool any = false;
  for (uint64_t slot = 0; slot < centres.slots(); ++slot) {
    if (!centres.holds(slot)) continue;
    const uint64_t key = centres.key(slot);
    if (!any) {
      first_key = key;
    } else {
      const uint64_t gap = gap_between(last_key, key);
      if (gap < gap_index::short_limit) {
        ++short_counts[gap];
      } else {
        long_gaps.push_back(gap);
      }
    }
    any = true;
    last_key = key;
  }
  return gap_index(short_counts, std::move(long_gaps), last_key - first_key);
}

long_rows::long_rows(long_centre_list centres)
    : centres_(std::move(centres)), alive_(checked_slots(centres_)), gaps_(initial_gaps(centres_)) {
  // Counting sort of the slots by longest: lengths of one parity index
  // buckets densely.
  uint64_t most = long_length;
  uint64_t held = 0;
  for (uint64_t slot = 0; slot < centres_.slots(); ++slot) {
    if (!centres_.holds(slot)) continue;
    most = std::max(most, centres_.longest(slot));
    ++held;
  }
  std::vector<uint32_t> bucket_starts((most - long_length) / 2 + 2);
  for (uint64_t slot = 0; slot < centres_.slots(); ++slot) {
    if (centres_.holds(slot)) ++bucket_starts[(centres_.longest(slot) - long_length) / 2 + 1];
  }
  for (std::size_t b = 1; b < bucket_starts.size(); ++b) bucket_starts[b] += bucket_starts[b - 1];
  order_.resize(held);
  for (uint64_t slot = 0; slot < centres_.slots(); ++slot) {
    if (!centres_.holds(slot)) continue;
    order_[bucket_starts[(centres_.longest(slot) - long_length) / 2]++] = static_cast<uint32_t>(slot);
    alive_.insert(slot);
  }
  first_ = alive_.next(0);
  count_ = held;
}

void long_rows::rewind() {
  gaps_ = initial_gaps(centres_);
  alive_ = index_set(centres_.slots());
  for (const uint32_t slot : order_) alive_.insert(slot);
  first_ = alive_.next(0);
  dropped_ = 0;
  count_ = order_.size();
}

void long_rows::drop(uint64_t slot) noexcept {
  const uint64_t before = slot > 0 ? alive_.previous(slot - 1) : index_set::none;
  const uint64_t after = alive_.next(slot + 1);
  const uint64_t key = centres_.key(slot);
  if (before != index_set::none) gaps_.change(gap_between(centres_.key(before), key), false);
  if (after != index_set::none) gaps_.change(gap_between(key, centres_.key(after)), false);
  if (before != index_set::none && after != index_set::none)
    gaps_.change(gap_between(centres_.key(before), centres_.key(after)), true);
  alive_.erase(slot);
  if (slot == first_) first_ = after;
  --count_;
}

length_record long_rows::next(uint64_t length) noexcept {
  while (dropped_ < order_.size() && centres_.longest(order_[dropped_]) < length) drop(order_[dropped_++]);
  length_record record;
  record.length = length;
  record.count = count_;
  if (count_ > 0) record.first_position = first_position(centres_.key(first_), length);
  if (count_ > 1) record.median_gap = gaps_.select(median_index(count_ - 1));
  return record;
}

}  // namespace pidromes::detail
