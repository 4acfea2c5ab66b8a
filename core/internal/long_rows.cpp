// Lengths that only long centres reach, a progression at a time.
#include "long_rows.h"

#include <algorithm>
#include <limits>
#include <new>

#include "scan_summary.h"

namespace pidromes::detail {

long_rows::long_rows(long_centre_list centres) : centres_(std::move(centres)) {
  const std::span<const progression> all = centres_.progressions();
  if (all.size() >= std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
  alive_.reserve(all.size());
  // A gap after each stretch, and one kind inside each stretch of two or more.
  std::size_t longer = 0;
  for (const progression& p : all) longer += p.count > 1 ? 1 : 0;
  gaps_.reserve(all.size() + longer);
  rewind();
}

void long_rows::rewind() noexcept {
  alive_.clear();
  for (const progression& p : centres_.progressions()) alive_.push_back({p, 0, p.count - 1});
}

length_record long_rows::next(uint64_t length) noexcept {
  length_record record;
  record.length = length;
  uint64_t count = 0;
  std::size_t kept = 0;
  // The gaps inside stretches: all alike when their key steps agree, as in
  // runs of one digit, where they are 0.
  uint32_t inner_step = 0;
  bool inner_alike = true;
  for (std::size_t i = 0; i < alive_.size(); ++i) {
    stretch s = alive_[i];
    // The centres alive are a stretch of the progression, since their
    // lengths rise or fall evenly along it; it shrinks from the end whose
    // lengths are the lower, a centre per step of the length or so.
    while (s.first <= s.last && s.p.longest(s.first) < length) ++s.first;
    if (s.first > s.last) continue;                 // lengths only grow: it never comes back
    while (s.p.longest(s.last) < length) --s.last;  // stops at s.first, which reaches it
    alive_[kept++] = s;
    count += uint64_t{s.last} - s.first + 1;
    if (s.last > s.first) {
      inner_alike = inner_alike && (inner_step == 0 || inner_step == s.p.key_step);
      inner_step = s.p.key_step;
    }
  }
  alive_.resize(kept);
  record.count = count;
  if (count == 0) return record;
  record.first_position = first_position(alive_.front().p.key(alive_.front().first), length);
  if (count == 1) return record;
  uint64_t k = median_index(count - 1);
  // The gaps between stretches number kept - 1: if they are no more than
  // the median's index and those inside stretches (count - kept of them,
  // alike) reach past it, those hold it, whatever the others are.
  if (inner_alike && kept - 1 <= k && k < count - kept) {
    record.median_gap = uint64_t{inner_step} / 2 - 1;
    return record;
  }
  gaps_.clear();
  for (std::size_t i = 0; i < kept; ++i) {
    const stretch& s = alive_[i];
    if (i > 0) gaps_.emplace_back(gap_between(alive_[i - 1].p.key(alive_[i - 1].last), s.p.key(s.first)), 1);
    if (s.last > s.first) gaps_.emplace_back(s.p.key_step / 2 - 1, s.last - s.first);
  }
  std::sort(gaps_.begin(), gaps_.end());
  for (const auto& [value, times] : gaps_) {
    if (k < times) {
      record.median_gap = value;
      break;
    }
    k -= times;
  }
  return record;
}

}  // namespace pidromes::detail
