// The engine's containers against plain versions of themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "index_set.h"
#include "long_centres.h"

namespace {

using pidromes::detail::index_set;
using pidromes::detail::long_centre_list;

// Random inserts and erases, each followed by neighbour queries at random
// places, against std::set; bounds around the word and level sizes.
TEST(IndexSet, NeighboursLikeAnOrderedSet) {
  std::mt19937_64 generator(5);
  for (const uint64_t bound : {1ULL, 63ULL, 64ULL, 65ULL, 4096ULL, 4097ULL, 300'000ULL}) {
    index_set set(bound);
    std::set<uint64_t> plain;
    for (int step = 0; step < 4000; ++step) {
      // Sparse and dense phases: members far apart, then crowded.
      const uint64_t i = generator() % (step % 1000 < 500 ? bound : std::min<uint64_t>(bound, 200));
      if (generator() % 3 == 0) {
        set.erase(i);
        plain.erase(i);
      } else {
        set.insert(i);
        plain.insert(i);
      }
      for (int probe = 0; probe < 4; ++probe) {
        const uint64_t at = generator() % bound;
        const auto after = plain.lower_bound(at);
        ASSERT_EQ(set.next(at), after == plain.end() ? index_set::none : *after) << bound << " " << at;
        const auto upto = plain.upper_bound(at);
        ASSERT_EQ(set.previous(at), upto == plain.begin() ? index_set::none : *std::prev(upto))
            << bound << " " << at;
      }
      ASSERT_EQ(set.next(bound), index_set::none);
    }
  }
}

// Keys far apart start new chunks, so every centre keeps its key exactly in
// 32 bits; joined lists keep their order and leave the later one empty.
TEST(LongCentreList, KeepsKeysAndLengthsAcrossChunksAndJoins) {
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
  for (uint64_t slot = 0; slot < lists[0].slots(); ++slot) {
    if (lists[0].holds(slot)) kept.emplace_back(lists[0].key(slot), lists[0].longest(slot));
  }
  EXPECT_EQ(kept, plain);
  EXPECT_THROW(lists[0].push_back(key + 2, uint64_t{1} << 32), std::bad_alloc);
}

}  // namespace
