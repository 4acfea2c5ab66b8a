// Centres come as progressions whose starts or ends stay put: the palindromes of a progression are
// all held by those of its first and last centres, so two entries stand for it.
#include "open_palindromes.h"

#include <algorithm>
#include <iterator>

namespace pidromes::detail {

void open_palindromes::add(uint64_t start, uint64_t end) {
  const auto later = front_.lower_bound(end);
  if (later != front_.end() && later->second <= start) return;  // held by one reaching as far
  const auto added = front_.insert_or_assign(end, start).first;
  while (added != front_.begin() && std::prev(added)->second >= start) front_.erase(std::prev(added));
}

void open_palindromes::join(const scan_summary& joined, uint64_t end, uint64_t end_byte) {
  for (const uint64_t parity : {0U, 1U}) {
    joined.long_centres(parity).for_each_progression([&](const long_centre_list::progression& p) {
      for (const uint64_t t : {uint64_t{0}, uint64_t{p.count} - 1}) {
        // Key k holds positions (k + 1 - longest) / 2 to (k + 1 + longest) / 2, the end excluded.
        const uint64_t key = p.key(t), longest = p.longest(t);
        if ((key + 1 + longest) / 2 >= end) add((key + 1 - longest) / 2, (key + 1 + longest) / 2);
      }
    });
  }
  front_.erase(front_.begin(), front_.lower_bound(end));
  marks_.emplace_back(end, end_byte);
  const uint64_t first = front_.empty() ? end : front_.begin()->second;
  // The last block start at or before `first`: the marks before it are needed no more.
  while (marks_.size() > 1 && marks_[1].first <= first) marks_.pop_front();
  first_byte_ = marks_.front().second;
}

}  // namespace pidromes::detail
