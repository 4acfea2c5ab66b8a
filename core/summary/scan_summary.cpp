// Joining summaries of consecutive key ranges.
#include "scan_summary.h"

#include <utility>

#include "row_source.h"

namespace pidromes::detail {

void scan_summary::append(scan_summary&& later) {
  for (uint64_t length = 2; length < long_length; ++length) {
    length_tally& here = lengths_[length];
    const length_tally& there = later.lengths_[length];
    if (there.count == 0) continue;
    // With the one gap neither side saw: from this side's last palindrome to that side's first.
    here.join(there.first_key, there.last_key, there.count);
    here.gaps.merge(there.gaps);
  }
  for (std::size_t parity = 0; parity < 2; ++parity)
    long_centres_[parity].append(std::move(later.long_centres_[parity]));
  later = scan_summary{};
}

void scan_summary::shift_keys(uint64_t by) {
  for (length_tally& tally : lengths_) {
    tally.first_key += by;
    tally.last_key += by;
  }
  for (long_centre_list& centres : long_centres_) centres.shift_keys(by);
}

std::unique_ptr<row_source> scan_summary::finish(uint64_t digits, unsigned base) {
  auto rows = std::make_unique<row_source>(std::move(lengths_), std::move(long_centres_), digits, base);
  *this = scan_summary{};
  return rows;
}

}  // namespace pidromes::detail
