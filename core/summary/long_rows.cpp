// Lengths that only long centres reach, a progression at a time.
#include "long_rows.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <new>
#include <numeric>
#include <optional>

#include "scan_summary.h"

namespace pidromes::detail {

namespace {

using progression = long_centre_list::progression;

uint64_t longest_of_all(const progression& p) {
  return p.longest_step >= 0 ? p.longest(p.count - 1) : p.first_longest;
}
uint64_t shortest_of_all(const progression& p) {
  return p.longest_step >= 0 ? p.first_longest : p.longest(p.count - 1);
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

}  // namespace

long_rows::long_rows(long_centre_list centres) : centres_(std::move(centres)) {
  const std::span<const progression> all = centres_.progressions();
  if (all.size() >= std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
  std::size_t sparse = 0;
  for (const progression& p : all) {
    const uint64_t most = longest_of_all(p);
    events_.push_back({.length = most + 2, .kept = -1});
    if (p.count == 1) {
      events_.push_back({.length = most + 2, .count = -1});
      continue;
    }
    steps_.push_back(p.key_step);
    // The second longest goes first of the last two.
    events_.push_back({.length = most - p.key_step + 2, .inner = p.key_step});
    if (p.key_step == 2) {
      events_.push_back({.length = shortest_of_all(p), .losing = 1});
      events_.push_back({.length = most + 2, .losing = -1});
    } else {
      ++sparse;
    }
  }
  // A gap after each stretch, and one kind inside each stretch of two or more (steps_ holds a key
  // step per progression of two or more until folded).
  gaps_.reserve(all.size() + steps_.size());
  std::ranges::sort(events_, {}, &event::length);
  std::ranges::sort(steps_);
  steps_.erase(std::unique(steps_.begin(), steps_.end()), steps_.end());
  step_total_.assign(steps_.size(), 0);
  for (const progression& p : all) {
    if (p.count > 1)
      ++step_total_[static_cast<std::size_t>(std::ranges::lower_bound(steps_, p.key_step) - steps_.begin())];
  }
  step_alive_.resize(steps_.size());
  sparse_.reserve(sparse);
  alive_.reserve(all.size());
  rewind();
}

void long_rows::rewind() noexcept {
  const std::span<const progression> all = centres_.progressions();
  next_event_ = 0;
  walked_ = 0;
  count_ = centres_.size();
  losing_ = 0;
  kept_ = all.size();
  first_alive_ = 0;
  std::copy(step_total_.begin(), step_total_.end(), step_alive_.begin());
  steps_present_ = steps_.size();
  step_sum_present_ = std::accumulate(steps_.begin(), steps_.end(), uint64_t{0});
  sparse_.clear();
  alive_.clear();
  for (std::size_t i = 0; i < all.size(); ++i) {
    alive_.push_back(static_cast<uint32_t>(i));
    const progression& p = all[i];
    if (p.count > 1 && p.key_step != 2)
      sparse_.push_back({shortest_of_all(p) + 2, static_cast<uint32_t>(i), p.count});
  }
  std::ranges::make_heap(sparse_, std::greater<>(), &sparse_loss::length);
}

length_record long_rows::next(uint64_t length) noexcept {
  const std::span<const progression> all = centres_.progressions();
  // Progressions of key step 2 lose a centre at every length between two events; the counts change
  // only at events.
  for (; next_event_ < events_.size() && events_[next_event_].length <= length; ++next_event_) {
    const event& e = events_[next_event_];
    count_ -= losing_ * ((e.length - walked_) / 2);
    walked_ = e.length;
    count_ += static_cast<uint64_t>(e.count);
    losing_ += static_cast<uint64_t>(e.losing);
    kept_ += static_cast<uint64_t>(e.kept);
    if (e.inner != 0) {
      const auto at = static_cast<std::size_t>(std::ranges::lower_bound(steps_, e.inner) - steps_.begin());
      if (--step_alive_[at] == 0) {
        --steps_present_;
        step_sum_present_ -= e.inner;
      }
    }
  }
  count_ -= losing_ * ((length - walked_) / 2);
  walked_ = length;
  // Wider steps lose a centre every key_step / 2 lengths, one by one.
  while (!sparse_.empty() && sparse_.front().length <= length) {
    std::ranges::pop_heap(sparse_, std::greater<>(), &sparse_loss::length);
    sparse_loss& loss = sparse_.back();
    --count_;
    if (--loss.left > 0) {
      loss.length += all[loss.index].key_step;
      std::ranges::push_heap(sparse_, std::greater<>(), &sparse_loss::length);
    } else {
      sparse_.pop_back();
    }
  }

  length_record record;
  record.length = length;
  record.count = count_;
  if (count_ == 0) return record;
  while (longest_of_all(all[first_alive_]) < length) ++first_alive_;
  const progression& first = all[first_alive_];
  record.first_position = first_position(first.key(alive_in(first, length)->first), length);
  if (count_ == 1) return record;
  uint64_t k = median_index(count_ - 1);
  // The gaps between stretches number kept - 1: if they are no more than the median's index and
  // those inside stretches (count - kept of them) are alike and reach past it, those hold it,
  // whatever the others are.
  if (steps_present_ == 1 && kept_ - 1 <= k && k < count_ - kept_) {
    record.median_gap = step_sum_present_ / 2 - 1;
    return record;
  }
  pass(length);
  std::ranges::sort(gaps_);
  for (const auto& [value, times] : gaps_) {
    if (k < times) {
      record.median_gap = value;
      break;
    }
    k -= times;
  }
  return record;
}

// Lists the gaps of `length`, dropping the progressions with no centre alive from the list it goes
// over.
void long_rows::pass(uint64_t length) noexcept {
  const std::span<const progression> all = centres_.progressions();
  gaps_.clear();
  std::size_t kept = 0;
  uint64_t last_key = 0;
  for (const uint32_t index : alive_) {
    const progression& p = all[index];
    const std::optional<stretch> s = alive_in(p, length);
    if (!s) continue;  // lengths only grow: it never comes back
    if (kept > 0) gaps_.emplace_back(gap_between(last_key, p.key(s->first)), 1);
    alive_[kept++] = index;
    if (s->last > s->first) gaps_.emplace_back(p.key_step / 2 - 1, s->last - s->first);
    last_key = p.key(s->last);
  }
  alive_.resize(kept);
}

}  // namespace pidromes::detail
