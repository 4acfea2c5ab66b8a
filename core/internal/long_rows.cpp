// Lengths that only long centres reach: drop the centres as they run out.
#include "core/internal/long_rows.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

constexpr uint32_t npos = std::numeric_limits<uint32_t>::max();

// Positions strictly between the starts of the windows of one length around keys a < b.
uint64_t gap_between(uint64_t key_a, uint64_t key_b) { return (key_b - key_a) / 2 - 1; }

}  // namespace

// Gaps that come and go, with the k-th smallest on demand: short ones in a
// Fenwick tree over their values; the long ones, of which there are few
// (gaps between centres alive sum to less than the stream), kept sorted.
struct long_rows::gap_index {
  static constexpr uint64_t short_limit = uint64_t{1} << 16;
  std::vector<uint64_t> tree = std::vector<uint64_t>(short_limit + 1);  // 1-based
  uint64_t short_total = 0;
  std::vector<uint64_t> long_gaps;  // ascending

  void change(uint64_t gap, bool add) {
    if (gap < short_limit) {
      for (uint64_t i = gap + 1; i <= short_limit; i += i & (~i + 1)) tree[i] += add ? 1 : ~uint64_t{0};
      short_total += add ? 1 : ~uint64_t{0};
      return;
    }
    const auto place = std::lower_bound(long_gaps.begin(), long_gaps.end(), gap);
    if (add) {
      long_gaps.insert(place, gap);
    } else {
      long_gaps.erase(place);
    }
  }

  uint64_t select(uint64_t k) const {
    if (k >= short_total) return long_gaps[k - short_total];
    // Descend the tree: the longest prefix of values holding at most k gaps.
    uint64_t position = 0;
    for (uint64_t step = short_limit; step > 0; step /= 2) {
      if (position + step <= short_limit && tree[position + step] <= k) {
        position += step;
        k -= tree[position];
      }
    }
    return position;
  }
};

long_rows::long_rows(std::vector<long_centre> centres)
    : centres_(std::move(centres)), gaps_(std::make_unique<gap_index>()) {
  if (centres_.size() >= npos) throw std::bad_alloc();
  const auto count = static_cast<index>(centres_.size());
  prev_.resize(count);
  next_.resize(count);
  uint64_t most = long_length;
  for (index i = 0; i < count; ++i) {
    prev_[i] = i == 0 ? npos : i - 1;
    next_[i] = i + 1 < count ? i + 1 : npos;
    if (i > 0) gaps_->change(gap_between(centres_[i - 1].key, centres_[i].key), true);
    most = std::max(most, centres_[i].longest);
  }
  // Counting sort by longest: lengths of one parity index buckets densely.
  std::vector<index> bucket_starts((most - long_length) / 2 + 2);
  for (const long_centre& c : centres_) ++bucket_starts[(c.longest - long_length) / 2 + 1];
  for (std::size_t b = 1; b < bucket_starts.size(); ++b) bucket_starts[b] += bucket_starts[b - 1];
  order_.resize(count);
  for (index i = 0; i < count; ++i) order_[bucket_starts[(centres_[i].longest - long_length) / 2]++] = i;
  first_ = count > 0 ? 0 : npos;
  alive_ = count;
}

long_rows::~long_rows() = default;

void long_rows::drop(long_rows::index centre) {
  const index before = prev_[centre];
  const index after = next_[centre];
  if (before != npos) gaps_->change(gap_between(centres_[before].key, centres_[centre].key), false);
  if (after != npos) gaps_->change(gap_between(centres_[centre].key, centres_[after].key), false);
  if (before != npos && after != npos)
    gaps_->change(gap_between(centres_[before].key, centres_[after].key), true);
  if (before != npos) next_[before] = after;
  if (after != npos) prev_[after] = before;
  if (first_ == centre) first_ = after;
  --alive_;
}

length_record long_rows::next(uint64_t length) {
  while (dropped_ < order_.size() && centres_[order_[dropped_]].longest < length) drop(order_[dropped_++]);
  length_record record;
  record.length = length;
  record.count = alive_;
  if (alive_ > 0) record.first_position = (centres_[first_].key - length + 1) / 2 + 1;
  if (alive_ > 1) record.median_gap = gaps_->select(median_index(alive_ - 1));
  return record;
}
