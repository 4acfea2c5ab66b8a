// The engine's containers against plain versions of themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "address_sanitizer.h"
#include "long_centres.h"
#include "long_rows.h"
#include "scan_summary.h"

namespace {

using pidromes::detail::long_centre_list;

// Centres of one parity with the shapes long palindromes take: runs of
// one digit and periodic stretches (keys in even steps, lengths rising
// then falling with them, cut below long_length), lengths alike along a
// stretch, lone centres, and keys far apart.
std::vector<std::pair<uint64_t, uint64_t>> generated_centres(std::mt19937_64& generator, uint64_t parity) {
  std::vector<std::pair<uint64_t, uint64_t>> centres;
  uint64_t key = parity + 2 * (generator() % 50);
  const int shapes = static_cast<int>(generator() % 12);
  for (int shape = 0; shape < shapes; ++shape) {
    const uint64_t kind = generator() % 4;
    const uint64_t step = 2 * (1 + generator() % 3);
    // Lengths of the parity of these keys' palindromes: even for odd keys.
    const uint64_t length_parity = (parity + 1) % 2;
    if (kind == 0) {
      const uint64_t peak = 24 + length_parity + 2 * (generator() % 60);
      for (uint64_t longest = 24 + length_parity; longest < peak; longest += step, key += step)
        centres.emplace_back(key, longest);
      for (uint64_t longest = peak; longest >= 24; longest -= step, key += step)
        centres.emplace_back(key, longest);
    } else if (kind == 1) {
      const uint64_t longest = 24 + length_parity + 2 * (generator() % 40);
      for (uint64_t i = generator() % 30; i > 0; --i, key += step) centres.emplace_back(key, longest);
    } else if (kind == 2) {
      for (uint64_t i = generator() % 8; i > 0; --i, key += 2 * (1 + generator() % 20))
        centres.emplace_back(key, 24 + length_parity + 2 * (generator() % 80));
    } else {
      key += generator() % 2 == 0 ? 2 * (generator() % 1000) : (uint64_t{1} << 33) + 2 * (generator() % 1000);
    }
    key += 2 * (generator() % 10);
  }
  return centres;
}

// The row of `length` worked out plainly: every centre alive listed, the
// gaps between them sorted.
pidromes::length_record plain_row(const std::vector<std::pair<uint64_t, uint64_t>>& centres,
                                  uint64_t length) {
  std::vector<uint64_t> keys;
  for (const auto& [key, longest] : centres)
    if (longest >= length) keys.push_back(key);
  pidromes::length_record row;
  row.length = length;
  row.count = keys.size();
  if (!keys.empty()) row.first_position = pidromes::detail::first_position(keys.front(), length);
  std::vector<uint64_t> gaps;
  for (std::size_t i = 1; i < keys.size(); ++i)
    gaps.push_back(pidromes::detail::gap_between(keys[i - 1], keys[i]));
  std::sort(gaps.begin(), gaps.end());
  if (!gaps.empty()) row.median_gap = gaps[pidromes::detail::median_index(gaps.size())];
  return row;
}

// The rows walked over progressions against the plain rows, on thousands of
// generated lists of centres, twice over (rewound).
TEST(LongRows, MatchPlainRowsOnGeneratedCentres) {
  std::mt19937_64 generator(11);
  for (unsigned trial = 0; trial < 3000; ++trial) {
    const uint64_t parity = generator() % 2;
    const std::vector<std::pair<uint64_t, uint64_t>> centres = generated_centres(generator, parity);
    if (trial % sanitized_stride != 0) continue;
    long_centre_list list;
    uint64_t most = 0;
    for (const auto& [key, longest] : centres) {
      list.push_back(key, longest);
      most = std::max(most, longest);
    }
    pidromes::detail::long_rows rows(std::move(list));
    for (int pass = 0; pass < 2; ++pass) {
      for (uint64_t length = pidromes::detail::long_length + (parity + 1) % 2; length <= most + 2;
           length += 2) {
        const pidromes::length_record want = plain_row(centres, length);
        const pidromes::length_record got = rows.next(length);
        ASSERT_EQ(got.count, want.count) << trial << " " << length;
        ASSERT_EQ(got.first_position, want.first_position) << trial << " " << length;
        ASSERT_EQ(got.median_gap, want.median_gap) << trial << " " << length;
      }
      rows.rewind();
    }
  }
}

// Keys far apart and lengths in every step are kept exactly; joined lists
// keep their order and leave the later one empty; a run's centres take one
// progression for each slope.
TEST(LongCentreList, KeepsKeysAndLengthsAcrossProgressionsAndJoins) {
  std::mt19937_64 generator(8);
  std::vector<std::pair<uint64_t, uint64_t>> plain;
  long_centre_list lists[3];
  uint64_t key = 1;
  for (int i = 0; i < 20'000; ++i) {
    key += 2 * (generator() % 5 == 0 ? (uint64_t{1} << 31) + generator() % (uint64_t{1} << 33)
                                     : 1 + generator() % 4);
    const uint64_t longest = 24 + generator() % 1000;
    plain.emplace_back(key, longest);
    lists[i * 3 / 20'000].push_back(key, longest);
  }
  lists[1].append(std::move(lists[2]));
  lists[0].append(std::move(lists[1]));
  EXPECT_TRUE(lists[1].empty());
  std::vector<std::pair<uint64_t, uint64_t>> kept;
  lists[0].for_each([&](uint64_t k, uint64_t longest) { kept.emplace_back(k, longest); });
  EXPECT_EQ(kept, plain);
  EXPECT_EQ(lists[0].size(), plain.size());
  EXPECT_THROW(lists[0].push_back(key + 2, uint64_t{1} << 32), std::bad_alloc);

  long_centre_list run;
  for (uint64_t t = 0; t < 1000; ++t) run.push_back(2 * t, 25 + 2 * std::min(t, 999 - t));
  EXPECT_EQ(run.progressions().size(), 2U);
  EXPECT_EQ(run.size(), 1000U);
}

}  // namespace
