/*
 * Hands out one record per length from 2 upwards: lengths below long_length come from that
 * length's tally, longer ones from the long_rows of their parity, and each record then gets its
 * expected count, deviation and, where the deviation is positive, a z-score.
 */
#include "row_source.h"

#include <utility>

namespace pidromes::detail {

row_source::row_source(length_tallies lengths, std::array<long_centre_list, 2> long_centres, uint64_t digits,
                       unsigned base)
    : lengths_(std::move(lengths)),
      long_rows_{long_rows(std::move(long_centres[0])), long_rows(std::move(long_centres[1]))},
      digits_(digits),
      base_(base) {
  for (length_tally& tally : lengths_) tally.gaps.compact();
}

void row_source::rewind() noexcept {
  for (long_rows& rows : long_rows_) rows.rewind();
  length_ = 2;
}

length_record row_source::next() noexcept {
  const uint64_t length = length_++;
  length_record record;
  if (length < long_length) {
    const length_tally& tally = lengths_[length];
    record.length = length;
    record.count = tally.count;
    if (tally.count > 0) record.first_position = first_position(tally.first_key, length);
    // count palindromes leave count - 1 gaps: for 4, median_index(3) is 1, the second smallest.
    if (tally.count > 1) record.median_gap = tally.gaps.select(median_index(tally.count - 1));
  } else {
    // Even lengths have odd keys, so length 24 reads long_rows_[1] and 25 reads long_rows_[0].
    record = long_rows_[(length - 1) % 2].next(length);
  }
  const chance_figures chance = palindromes_by_chance(digits_, length, base_);
  record.expected_count = chance.expected_count;
  record.expected_sd = chance.expected_sd;
  if (chance.expected_sd && *chance.expected_sd > 0)
    record.z_score = (static_cast<double>(record.count) - *chance.expected_count) / *chance.expected_sd;
  return record;
}

}  // namespace pidromes::detail
