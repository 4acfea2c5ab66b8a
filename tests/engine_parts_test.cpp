// The engine's containers against plain versions of themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "address_sanitizer.h"
#include "index_set.h"
#include "long_centres.h"
#include "long_rows.h"
#include "scan_summary.h"
#include "value_counts.h"

namespace {

using pidromes::detail::index_set;
using pidromes::detail::long_centre_list;
using pidromes::detail::value_counts;

// Centres of one parity with the shapes long palindromes take: runs of
// one digit and periodic stretches (keys in even steps, lengths rising
// then falling with them, cut below long_length), lengths alike along a
// stretch, lone centres, and keys far apart; stretches that only rise or
// only fall, and many lone centres close together, as non-periodic digits
// dense in palindromes leave.
std::vector<std::pair<uint64_t, uint64_t>> generated_centres(std::mt19937_64& generator, uint64_t parity) {
  std::vector<std::pair<uint64_t, uint64_t>> centres;
  uint64_t key = parity + 2 * (generator() % 50);
  const int shapes = static_cast<int>(generator() % 12);
  for (int shape = 0; shape < shapes; ++shape) {
    const uint64_t kind = generator() % 7;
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
    } else if (kind == 3) {
      key += generator() % 2 == 0 ? 2 * (generator() % 1000) : (uint64_t{1} << 33) + 2 * (generator() % 1000);
    } else if (kind == 6) {
      for (uint64_t i = generator() % 200; i > 0; --i, key += 2 * (1 + generator() % 3))
        centres.emplace_back(key, 24 + length_parity + 2 * (generator() % 40));
    } else {
      const uint64_t count = 2 + generator() % 80;
      const uint64_t lowest = 24 + length_parity + 2 * (generator() % 30);
      for (uint64_t t = 0; t < count; ++t, key += step)
        centres.emplace_back(key, kind == 4 ? lowest + t * step : lowest + (count - 1 - t) * step);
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

// The rows of `centres`, whose keys have `parity`, walked over progressions by
// `rows`, against the plain rows, twice over (rewound).
void expect_plain_rows(pidromes::detail::long_rows& rows,
                       const std::vector<std::pair<uint64_t, uint64_t>>& centres, uint64_t parity,
                       const std::string& trial) {
  uint64_t most = 0;
  for (const auto& centre : centres) most = std::max(most, centre.second);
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

// The rows walked over progressions against the plain rows, on thousands of
// generated lists of centres.
TEST(LongRows, MatchPlainRowsOnGeneratedCentres) {
  std::mt19937_64 generator(11);
  for (unsigned trial = 0; trial < 3000; ++trial) {
    const uint64_t parity = generator() % 2;
    const std::vector<std::pair<uint64_t, uint64_t>> centres = generated_centres(generator, parity);
    if (trial % sanitized_stride != 0) continue;
    long_centre_list list;
    for (const auto& [key, longest] : centres) list.push_back(key, longest);
    pidromes::detail::long_rows rows(std::move(list));
    expect_plain_rows(rows, centres, parity, std::to_string(trial));
  }
}

// Lists of many progressions joined from those of blocks, as a scan joins
// them: held in several pieces, the first joined onto an empty list, the rows
// still match the plain ones and the progressions read by index are those
// visited in turn.
TEST(LongRows, MatchPlainRowsOfListsJoinedFromManyBlocks) {
  std::mt19937_64 generator(12);
  for (unsigned trial = 0; trial < 4; ++trial) {
    const uint64_t parity = trial % 2;
    std::vector<std::pair<uint64_t, uint64_t>> centres;
    long_centre_list joined;
    while (joined.progressions().size() < 3 * long_centre_list::piece_size + 100) {
      const uint64_t from = centres.empty() ? 0 : centres.back().first + 2;
      long_centre_list block;
      for (auto [key, longest] : generated_centres(generator, parity)) {
        centres.emplace_back(key + from, longest);
        block.push_back(key + from, longest);
      }
      joined.append(std::move(block));
    }
    std::vector<long_centre_list::progression> visited;
    joined.for_each_progression([&](const long_centre_list::progression& p) { visited.push_back(p); });
    const long_centre_list::progression_view all = joined.progressions();
    ASSERT_EQ(all.size(), visited.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      // Copies: progressions are packed, and a reference to their keys could be misaligned.
      ASSERT_EQ(uint64_t{all[i].first_key}, uint64_t{visited[i].first_key}) << i;
      ASSERT_EQ(uint32_t{all[i].count}, uint32_t{visited[i].count}) << i;
    }
    pidromes::detail::long_rows rows(std::move(joined));
    expect_plain_rows(rows, centres, parity, "joined " + std::to_string(trial));
  }
}

// Additions and removals, many outside the window and some of several at
// once, against a sorted list: every count up to a value agrees.
TEST(ValueCounts, CountsAsASortedListDoes) {
  std::mt19937_64 generator(5);
  for (int trial = 0; trial < 300; ++trial) {
    const int64_t low = static_cast<int64_t>(generator() % 40) - 20;
    const uint64_t width = 1 + generator() % 64;
    const auto random_value = [&] {
      return generator() % 4 == 0 ? static_cast<int64_t>(generator() % 2000) - 1000
                                  : low + static_cast<int64_t>(generator() % (width + 8)) - 4;
    };
    value_counts counts(low, width, 500);
    std::multiset<int64_t> plain;
    for (uint64_t i = generator() % 60; i > 0; --i) {
      const int64_t value = random_value();
      counts.add_unbuilt(value);
      plain.insert(value);
    }
    counts.build();
    for (int step = 0; step < 400; ++step) {
      if (!plain.empty() && generator() % 3 == 0) {
        const auto gone = std::next(plain.begin(), static_cast<std::ptrdiff_t>(generator() % plain.size()));
        const int64_t value = *gone;
        const auto times = static_cast<int64_t>(1 + generator() % plain.count(value));
        counts.add(value, -times);
        for (int64_t t = 0; t < times; ++t) plain.erase(plain.find(value));
      } else {
        const int64_t value = random_value();
        const auto times = static_cast<int64_t>(1 + generator() % 3);
        counts.add(value, times);
        for (int64_t t = 0; t < times; ++t) plain.insert(value);
      }
      const int64_t probe = random_value();
      ASSERT_EQ(counts.not_above(probe),
                static_cast<uint64_t>(std::distance(plain.begin(), plain.upper_bound(probe))))
          << trial << " " << step << " " << probe;
    }
    counts.clear();
    EXPECT_EQ(counts.not_above(INT64_MAX), 0U);
  }
}

// Indices dropped one at a time and in long stretches, against a set: the
// next and the previous index held agree everywhere, to none at either end.
TEST(IndexSet, FindsNeighboursAsASetDoes) {
  std::mt19937_64 generator(6);
  for (const uint64_t bound : {1U, 63U, 64U, 65U, 4097U, 300'000U}) {
    index_set indices(bound);
    indices.fill();
    std::set<uint64_t> plain;
    for (uint64_t i = 0; i < bound; ++i) plain.insert(i);
    for (int step = 0; step < 3000 && !plain.empty(); ++step) {
      const uint64_t from = step == 2999 ? 0 : generator() % bound;
      const uint64_t stretch = step == 2999           ? bound
                               : generator() % 8 == 0 ? 1 + generator() % (bound / 4 + 1)
                                                      : 1;
      for (uint64_t i = from; i < from + stretch && i < bound; ++i) {
        indices.erase(i);
        plain.erase(i);
      }
      for (int probe = 0; probe < 4; ++probe) {
        const uint64_t at = generator() % bound;
        const auto next = plain.lower_bound(at);
        ASSERT_EQ(indices.next(at), next == plain.end() ? index_set::none : *next) << bound << " " << at;
        ASSERT_EQ(indices.before(at), next == plain.begin() ? index_set::none : *std::prev(next))
            << bound << " " << at;
        ASSERT_EQ(indices.contains(at), plain.contains(at));
      }
    }
    EXPECT_EQ(indices.next(0), index_set::none);
    EXPECT_EQ(indices.before(bound), index_set::none);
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

// Centres mostly continuing a progression, pushed on after a join and after
// the keys are shifted (where a list keeps what would continue its last
// progression at hand): the centres kept plainly, in order.
TEST(LongCentreList, ProgressionsGoOnAfterJoinsAndShifts) {
  for (uint64_t seed = 0; seed < 40; ++seed) {
    std::mt19937_64 generator(seed);
    std::vector<std::pair<uint64_t, uint64_t>> plain;
    long_centre_list joined, later;
    uint64_t key = 0, longest = 30;
    int64_t slope = 2;
    const auto push = [&](long_centre_list& list) {
      if (generator() % 8 == 0) {  // a jump, and another slope
        key += 2 * (1 + generator() % 3);
        longest = 24 + generator() % 100;
        slope = generator() % 2 == 0 ? 2 : -2;
      } else {
        key += 2;
        longest = longest < 26 ? 24 + generator() % 100
                               : static_cast<uint64_t>(static_cast<int64_t>(longest) + slope);
      }
      plain.emplace_back(key, longest);
      list.push_back(key, longest);
    };
    for (uint64_t i = generator() % 50; i > 0; --i) push(joined);
    for (uint64_t i = generator() % 50; i > 0; --i) push(later);
    joined.append(std::move(later));
    for (uint64_t i = generator() % 50; i > 0; --i) push(joined);
    const uint64_t by = 2 * (generator() % 1000);
    joined.shift_keys(by);
    key += by;
    for (auto& [k, l] : plain) k += by;
    for (uint64_t i = generator() % 50; i > 0; --i) push(joined);
    std::vector<std::pair<uint64_t, uint64_t>> kept;
    joined.for_each([&](uint64_t k, uint64_t l) { kept.emplace_back(k, l); });
    ASSERT_EQ(kept, plain) << seed;
    EXPECT_EQ(joined.size(), plain.size());
  }
  // One slope pushed in four stretches, the second into a list joined after the first: the join
  // leaves two progressions, and what follows it, shifted or not, continues the second.
  long_centre_list joined, later;
  for (uint64_t t = 0; t < 100; ++t) (t < 25 ? joined : later).push_back(2 * t, 24 + 2 * t);
  joined.append(std::move(later));
  for (uint64_t t = 100; t < 150; ++t) joined.push_back(2 * t, 24 + 2 * t);
  joined.shift_keys(1000);
  for (uint64_t t = 150; t < 200; ++t) joined.push_back(1000 + 2 * t, 24 + 2 * t);
  EXPECT_EQ(joined.progressions().size(), 2U);
  EXPECT_EQ(joined.size(), 200U);
  // A list moved from is empty, and a centre that would have continued it starts it afresh.
  const long_centre_list kept = std::move(joined);
  EXPECT_EQ(kept.size(), 200U);
  joined.push_back(1000 + 2 * 200, 24 + 2 * 200);
  EXPECT_EQ(joined.size(), 1U);
  EXPECT_EQ(joined.progressions().size(), 1U);
}

}  // namespace
