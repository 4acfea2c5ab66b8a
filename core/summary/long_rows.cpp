// Lengths that only long centres reach, a progression at a time.
#include "long_rows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <numeric>
#include <optional>

#include "scan_summary.h"

namespace pidromes::detail {

namespace {

using progression = long_centre_list::progression;
using progressions = long_centre_list::progression_view;

uint64_t longest_of_all(const progression& p) {
  return p.longest_step >= 0 ? p.longest(p.count - 1) : p.first_longest;
}
uint64_t shortest_of_all(const progression& p) {
  return p.longest_step >= 0 ? p.first_longest : p.longest(p.count - 1);
}
// The first length none of its centres reaches.
uint64_t end_length(const progression& p) { return longest_of_all(p) + 2; }
// The first length at which it loses a centre, for one of two centres or more.
uint64_t first_loss(const progression& p) { return shortest_of_all(p) + 2; }
// A stretch of key step 2 loses a centre at every length from its first loss on: the gap at the
// end it loses them from grows by one each time.
bool loses_low(const progression& p, uint64_t length) {
  return p.count > 1 && p.key_step() == 2 && p.longest_step > 0 && length >= first_loss(p);
}
bool loses_high(const progression& p, uint64_t length) {
  return p.count > 1 && p.key_step() == 2 && p.longest_step < 0 && length >= first_loss(p);
}

struct stretch {
  uint64_t first = 0, last = 0;  // t of the first and last centre alive
};

// The centres of `p` whose palindromes reach `length`, when there are any: a stretch, since their
// lengths rise or fall evenly along it.
std::optional<stretch> alive_in(const progression& p, uint64_t length) {
  if (longest_of_all(p) < length) return std::nullopt;
  const uint64_t first_longest = p.first_longest;
  if (p.longest_step > 0) {
    const auto step = static_cast<uint64_t>(p.longest_step);
    return stretch{length <= first_longest ? 0 : (length - first_longest + step - 1) / step, p.count - 1U};
  }
  if (p.longest_step < 0) {
    const auto step = static_cast<uint64_t>(-static_cast<int64_t>(p.longest_step));
    return stretch{0, std::min<uint64_t>(p.count - 1U, (first_longest - length) / step)};
  }
  return stretch{0, 0};
}

// The indices of `all` for which `chosen` holds, ordered by `length` of each (then by index).
template <class Chosen, class Length>
std::vector<uint32_t> ordered(const progressions& all, Chosen chosen, Length length) {
  // Lengths of one parity: halved, they step by one.
  uint64_t least = UINT64_MAX, most = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const progression& p = all[i];
    if (!chosen(p)) continue;
    least = std::min(least, length(p) / 2);
    most = std::max(most, length(p) / 2);
    ++count;
  }
  std::vector<uint32_t> order(count);
  if (count > 0 && most - least <= count + 1024) {
    // Few lengths for the progressions (digits dense in palindromes): counted into place.
    std::vector<uint32_t> place(most - least + 2);
    for (std::size_t i = 0; i < all.size(); ++i)
      if (chosen(all[i])) ++place[length(all[i]) / 2 - least + 1];
    std::partial_sum(place.begin(), place.end(), place.begin());
    for (std::size_t i = 0; i < all.size(); ++i)
      if (chosen(all[i])) order[place[length(all[i]) / 2 - least]++] = static_cast<uint32_t>(i);
    return order;
  }
  // Else the length beside the index: one word each sorts fast.
  std::vector<uint64_t> keyed;
  keyed.reserve(count);
  for (std::size_t i = 0; i < all.size(); ++i)
    if (chosen(all[i])) keyed.push_back(length(all[i]) / 2 << 32 | i);
  std::ranges::sort(keyed);
  for (std::size_t i = 0; i < keyed.size(); ++i) order[i] = static_cast<uint32_t>(keyed[i]);
  return order;
}

}  // namespace

long_rows::long_rows(long_centre_list centres)
    : centres_(std::move(centres)), alive_(centres_.progressions().size()) {
  const progressions all = centres_.progressions();
  if (all.size() >= std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
  if (all.empty()) return;
  first_length_ = long_length + (all.front().first_longest - long_length) % 2;
  widest_ = (all.back().last_key() - all.front().first_key) / 2;
  ends_ = ordered(
      all, [](const progression&) { return true; }, end_length);
  starts_ = ordered(
      all, [](const progression& p) { return p.count > 1 && p.key_step() == 2; }, first_loss);
  std::size_t sparse = 0;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].count > 1 && all[i].key_step() != 2) ++sparse;
  sparse_.reserve(sparse);
  has_gap_.resize(all.size());
  // A window of values about the square root of the widest gap counted flat: gaps beyond it are
  // few, as they can't add up to more than the widest. A gap whose ends lose centres at every
  // length has one in a progression of key step 2, which loses them at one end only.
  const uint64_t width =
      std::min<uint64_t>({std::bit_ceil(static_cast<uint64_t>(std::sqrt(static_cast<double>(widest_))) + 64),
                          uint64_t{1} << 16, widest_ + 1});
  gaps_[0] = value_counts(0, width, std::min<std::size_t>(all.size(), widest_ / width + 2));
  for (std::size_t d = 1; d < gaps_.size(); ++d)
    gaps_[d] = value_counts(-static_cast<int64_t>(d * width), (d + 1) * width, starts_.size());
  inner_ = value_counts(0, width, sparse);
  rewind();
}

void long_rows::rewind() noexcept {
  const progressions all = centres_.progressions();
  next_end_ = next_start_ = 0;
  walked_ = first_length_;
  count_ = centres_.size();
  kept_ = all.size();
  losing_ = inner_sparse_ = last_median_ = 0;
  alive_.fill();
  for (value_counts& gaps : gaps_) gaps.clear();
  inner_.clear();
  sparse_.clear();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const progression& p = all[i];
    if (p.count > 1 && p.key_step() != 2) {
      sparse_.push_back({first_loss(p), static_cast<uint32_t>(i), p.count});
      inner_.add_unbuilt(static_cast<int64_t>(p.key_step() / 2 - 1), p.count - 1);
      inner_sparse_ += p.count - 1;
    }
    // Every stretch whole: no end loses centres yet.
    has_gap_[i] = i + 1 < all.size();
    if (has_gap_[i])
      gaps_[0].add_unbuilt(static_cast<int64_t>(gap_between(p.last_key(), all[i + 1].first_key)));
  }
  for (value_counts& gaps : gaps_) gaps.build();
  inner_.build();
  std::ranges::make_heap(sparse_, std::greater<>(), &sparse_loss::length);
}

uint64_t long_rows::next_event() const noexcept {
  const progressions all = centres_.progressions();
  uint64_t next = sparse_.empty() ? UINT64_MAX : sparse_.front().length;
  if (next_end_ < ends_.size()) next = std::min(next, end_length(all[ends_[next_end_]]));
  if (next_start_ < starts_.size()) next = std::min(next, first_loss(all[starts_[next_start_]]));
  return next;
}

// Calls visit(index) for every progression whose stretch changes otherwise than evenly at
// `length`: it runs out, starts to lose a centre at every length, or loses one of key step above 2
// (those from sparse_from on in sparse_). An index may come more than once.
template <class Visit>
void long_rows::for_each_changed(uint64_t length, std::size_t sparse_from, Visit visit) const {
  const progressions all = centres_.progressions();
  for (std::size_t k = next_end_; k < ends_.size() && end_length(all[ends_[k]]) == length; ++k)
    visit(ends_[k]);
  for (std::size_t k = next_start_; k < starts_.size() && first_loss(all[starts_[k]]) == length; ++k)
    visit(starts_[k]);
  for (std::size_t k = sparse_from; k < sparse_.size(); ++k) visit(sparse_[k].index);
}

// Takes the changes at `length`, the first length with any after those walked. The gaps at either
// end of a stretch that changes go out as they were (their values are those of the length before)
// and come back as they are, so that every gap held keeps the value it was added with.
void long_rows::take_events(uint64_t length) noexcept {
  const progressions all = centres_.progressions();
  count_ -= losing_ * ((length - 2 - walked_) / 2);
  std::size_t sparse_from = sparse_.size();
  while (sparse_from > 0 && sparse_.front().length == length) {
    std::ranges::pop_heap(sparse_.begin(), sparse_.begin() + static_cast<std::ptrdiff_t>(sparse_from),
                          std::greater<>(), &sparse_loss::length);
    --sparse_from;
  }
  for_each_changed(length, sparse_from, [&](uint64_t i) {
    drop_gap(alive_.before(i), length - 2);
    drop_gap(i, length - 2);
  });
  lose_centres(length, sparse_from);
  for_each_changed(length, sparse_from, [&](uint64_t i) {
    if (alive_.contains(i)) put_gap(i, length);
    put_gap(alive_.before(i), length);
  });
  while (next_end_ < ends_.size() && end_length(all[ends_[next_end_]]) == length) ++next_end_;
  while (next_start_ < starts_.size() && first_loss(all[starts_[next_start_]]) == length) ++next_start_;
  std::size_t heap = sparse_from;
  for (std::size_t k = sparse_from; k < sparse_.size(); ++k) {
    if (sparse_[k].left == 0) continue;
    sparse_[heap] = sparse_[k];
    sparse_[heap].length += all[sparse_[k].index].key_step();
    ++heap;
    std::ranges::push_heap(sparse_.begin(), sparse_.begin() + static_cast<std::ptrdiff_t>(heap),
                           std::greater<>(), &sparse_loss::length);
  }
  sparse_.resize(heap);
}

// The counts at `length` for the changes there.
void long_rows::lose_centres(uint64_t length, std::size_t sparse_from) noexcept {
  const progressions all = centres_.progressions();
  for (std::size_t k = next_start_; k < starts_.size() && first_loss(all[starts_[k]]) == length; ++k)
    ++losing_;
  count_ -= losing_;
  walked_ = length;
  for (std::size_t k = sparse_from; k < sparse_.size(); ++k) {
    sparse_loss& loss = sparse_[k];
    --count_;
    if (--loss.left > 0) {
      inner_.add(static_cast<int64_t>(all[loss.index].key_step() / 2 - 1), -1);
      --inner_sparse_;
    }
  }
  for (std::size_t k = next_end_; k < ends_.size() && end_length(all[ends_[k]]) == length; ++k) {
    const progression& p = all[ends_[k]];
    alive_.erase(ends_[k]);
    --kept_;
    if (p.count == 1) {
      --count_;  // else lost with the others of its progression
    } else if (p.key_step() == 2) {
      --losing_;
    }
  }
}

// The gap after progression `index` (alive) at `length`, less the growth its ends bring: how many
// of them grow it (0 to 2) go in `drift`.
int64_t long_rows::gap_after(uint64_t index, uint64_t length, std::size_t* drift) const noexcept {
  const progressions all = centres_.progressions();
  const progression& a = all[index];
  const progression& b = all[alive_.next(index + 1)];
  // Where long palindromes overlap without a period nearly every progression is one centre alive.
  if (a.count == 1 && b.count == 1) {
    *drift = 0;
    return static_cast<int64_t>(gap_between(a.first_key, b.first_key));
  }
  const uint64_t last = a.key(alive_in(a, length)->last), first = b.key(alive_in(b, length)->first);
  *drift = (loses_high(a, length) ? 1U : 0U) + (loses_low(b, length) ? 1U : 0U);
  return static_cast<int64_t>(gap_between(last, first) - *drift * (length / 2));
}

void long_rows::drop_gap(uint64_t index, uint64_t length) noexcept {
  if (index == index_set::none || !has_gap_[index]) return;
  std::size_t drift = 0;
  const int64_t value = gap_after(index, length, &drift);
  gaps_[drift].add(value, -1);
  has_gap_[index] = false;
}

void long_rows::put_gap(uint64_t index, uint64_t length) noexcept {
  if (index == index_set::none || has_gap_[index] || alive_.next(index + 1) == index_set::none) return;
  std::size_t drift = 0;
  const int64_t value = gap_after(index, length, &drift);
  gaps_[drift].add(value);
  has_gap_[index] = true;
}

uint64_t long_rows::gaps_not_above(int64_t value, uint64_t length) const noexcept {
  const auto half = static_cast<int64_t>(length / 2);
  uint64_t total = inner_.not_above(value) + (value >= 0 ? count_ - kept_ - inner_sparse_ : 0);
  for (std::size_t d = 0; d < gaps_.size(); ++d)
    total += gaps_[d].not_above(value - static_cast<int64_t>(d) * half);
  return total;
}

// The k-th smallest gap at `length`: the one of the row before when it still is, else found by
// halving.
uint64_t long_rows::median_gap(uint64_t k, uint64_t length) noexcept {
  const auto holds = [&](uint64_t value) { return gaps_not_above(static_cast<int64_t>(value), length) > k; };
  if (!holds(last_median_) || (last_median_ > 0 && holds(last_median_ - 1))) {
    uint64_t low = 0, high = widest_;
    while (low < high) {
      const uint64_t middle = low + (high - low) / 2;
      if (holds(middle)) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    last_median_ = low;
  }
  return last_median_;
}

length_record long_rows::next(uint64_t length) noexcept {
  for (uint64_t event = next_event(); event <= length; event = next_event()) take_events(event);
  count_ -= losing_ * ((length - walked_) / 2);
  walked_ = length;
  length_record record;
  record.length = length;
  record.count = count_;
  if (count_ == 0) return record;
  const progressions all = centres_.progressions();
  const progression& first = all[alive_.next(0)];
  record.first_position = first_position(first.key(alive_in(first, length)->first), length);
  if (count_ > 1) record.median_gap = median_gap(median_index(count_ - 1), length);
  return record;
}

}  // namespace pidromes::detail
