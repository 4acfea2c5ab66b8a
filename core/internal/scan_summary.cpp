// Joining summaries of consecutive key ranges and reading the table off one.
#include "core/internal/scan_summary.h"

#include <optional>
#include <utility>

#include "core/internal/long_rows.h"

void scan_summary::append(scan_summary&& later) {
  for (uint64_t length = 2; length < long_length; ++length) {
    length_tally& here = lengths_[length];
    const length_tally& there = later.lengths_[length];
    if (there.count == 0) continue;
    // The one gap neither side saw: from this side's last palindrome to that side's first.
    if (here.count > 0) {
      here.gaps.add((there.first_key - here.last_key) / 2 - 1);
    } else {
      here.first_key = there.first_key;
    }
    here.last_key = there.last_key;
    here.count += there.count;
    here.gaps.merge(there.gaps);
  }
  for (std::size_t parity = 0; parity < 2; ++parity) {
    std::vector<long_centre>& mine = long_centres_[parity];
    std::vector<long_centre>& theirs = later.long_centres_[parity];
    if (mine.empty()) {
      mine = std::move(theirs);
    } else {
      mine.insert(mine.end(), theirs.begin(), theirs.end());
    }
  }
  later = scan_summary{};
}

scan_table scan_summary::finish(uint64_t digits, unsigned base) {
  scan_table table;
  table.digits = digits;
  table.base = base;
  std::array<std::optional<long_rows>, 2> long_lengths;  // [key % 2]
  // A run of one digit gives a row per symbol: reserve them all at once
  // rather than let doubling hold two copies of the table at its peak.
  uint64_t rows = 2;
  for (uint64_t length = 2; length < long_length; ++length) {
    if (lengths_[length].count > 0) rows = length;
  }
  for (const std::vector<long_centre>& centres : long_centres_) {
    for (const long_centre& c : centres) rows = std::max(rows, c.longest);
  }
  table.records.reserve(rows);
  for (uint64_t length = 2;; ++length) {
    length_record record;
    if (length < long_length) {
      length_tally& tally = lengths_[length];
      record.length = length;
      record.count = tally.count;
      if (tally.count > 0) record.first_position = (tally.first_key - length + 1) / 2 + 1;
      if (tally.count > 1) record.median_gap = tally.gaps.select(median_index(tally.count - 1));
    } else {
      std::optional<long_rows>& walk = long_lengths[(length - 1) % 2];
      if (!walk) walk.emplace(std::move(long_centres_[(length - 1) % 2]));
      record = walk->next(length);
    }
    record.expected_count = expected_palindromes(digits, length, base);
    table.records.push_back(record);
    if (record.count == 0) break;
  }
  *this = scan_summary{};
  return table;
}
