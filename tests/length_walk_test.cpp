// The programs' one-pass walk over all lengths must give exactly the rows of
// the per-length path; the reference counter is the judge for both.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/length_statistics.h"
#include "core/length_walk.h"
#include "core/walk/gap_index.h"
#include "reference_palindromes.h"

namespace {

// "length count median", for the core's rows and the reference counter's alike.
template <typename Row>
std::string describe(const Row& row) {
  // A row reads like "3 2 1", or "4 1 -" when there is no median.
  return std::to_string(row.palin_length) + " " + std::to_string(row.num_palin) + " " +
         (row.has_median ? std::to_string(row.median) : "-");
}

std::vector<std::string> walk_rows(length_walk* walk) {
  std::vector<std::string> rows;
  for (length_row row;;) {
    // Any failed status replaces all rows with one string, so the comparison against the expected
    // rows fails visibly.
    if (walk_next(walk, &row) != core_status::ok) return {"out of memory"};
    rows.push_back(describe(row));
    // The first row with no palindromes is the last, and it is kept in the result.
    if (row.num_palin == 0) return rows;
  }
}

// Rows from scan_length + median_gap: one full pass per length.
std::vector<std::string> per_length_rows(const std::vector<int32_t>& digits) {
  std::vector<std::string> rows;
  gap_list gaps;
  for (int32_t length = 2;; ++length) {
    const length_result result =
        scan_length(digits.data(), static_cast<int32_t>(digits.size()), length, &gaps);
    // The fields are the length, the count, a median of 0 for now, and whether there is a median;
    // a median exists only when the gap list is non-empty, that is with two or more palindromes.
    length_row row{length, result.num_palin, 0, gaps.dig_dist_array.size() > 0};
    if (row.has_median) row.median = median_gap(&gaps);
    rows.push_back(describe(row));
    // This ends, since every length above the sequence's size counts zero.
    if (row.num_palin == 0) break;
  }
  return rows;
}

std::vector<std::string> reference_rows(const std::vector<int32_t>& digits) {
  std::vector<std::string> rows;
  for (const reference_row& row : reference_table(digits)) rows.push_back(describe(row));
  return rows;
}

// Dense thresholds to run every walk with: the programs' default, going dense
// at once, and going dense only for persisting palindromes of small sequences.
const int32_t default_threshold = walk_options{}.dense_threshold;
const int32_t thresholds[] = {default_threshold, 0, 3};

std::vector<std::string> walked_whole(const std::vector<int32_t>& digits,
                                      int32_t threshold = default_threshold) {
  length_walk walk;
  EXPECT_EQ(walk_digits(&walk, digits, walk_options{threshold}), core_status::ok);
  return walk_rows(&walk);
}

// Feeds the walk in uneven pieces, as the loader does block by block.
std::vector<std::string> walked_in_pieces(const std::vector<int32_t>& digits, uint32_t seed,
                                          int32_t threshold = default_threshold) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int32_t> step(0, 300);
  const auto n = static_cast<int32_t>(digits.size());
  length_walk walk;
  EXPECT_EQ(walk_start(&walk, digits, walk_options{threshold}), core_status::ok);
  // Steps of 0 to 300 can feed the same count twice or leap ahead, and the count is capped at n.
  // For n = 0 the loop never runs, and only the seal below is called.
  for (int32_t available = 0; available < n; available = std::min(n, available + step(generator))) {
    EXPECT_EQ(walk_feed(&walk, available), core_status::ok);
  }
  EXPECT_EQ(walk_seal(&walk, n), core_status::ok);
  return walk_rows(&walk);
}

// Rows stop at the first length with no palindromes: {1,2,1,3,1,2,1} ends at "2 0 -" although
// lengths 3 and 7 have some. In {3,3,1,7,1,0,1}, length 2 has the single pair 33 and so no median,
// and length 3 has 171 and 101, whose starts 2 and 4 give a gap of 1.
TEST(LengthWalk, HandCheckedSequences) {
  const std::vector<std::pair<std::vector<int32_t>, std::vector<std::string>>> cases = {
      {{}, {"2 0 -"}},
      {{5}, {"2 0 -"}},
      {{1, 1, 2, 2, 1, 1}, {"2 3 1", "3 0 -"}},
      {{1, 1, 1, 1}, {"2 3 0", "3 2 0", "4 1 -", "5 0 -"}},
      {{1, 2, 1, 3, 1, 2, 1}, {"2 0 -"}},
      {{3, 3, 1, 7, 1, 0, 1}, {"2 1 -", "3 2 1", "4 0 -"}},
  };
  for (const auto& [digits, rows] : cases) {
    for (const int32_t threshold : thresholds) EXPECT_EQ(walked_whole(digits, threshold), rows);
  }
}

TEST(LengthWalk, AgreesWithPerLengthPathOnGeneratedSequences) {
  uint32_t seed = 100;
  for (int32_t alphabet = 1; alphabet <= 5; ++alphabet) {
    for (int32_t n = 0; n <= 400; n += 1 + n / 5) {
      for (int repeat = 0; repeat < 4; ++repeat) {
        const uint32_t used = seed++;
        const std::vector<int32_t> digits = random_digits(used, n, alphabet);
        const std::vector<std::string> expected = reference_rows(digits);
        // The per-length path must first match the reference on its own; then the whole walk at
        // each threshold and the walk fed in pieces at the default threshold must match it too.
        ASSERT_EQ(per_length_rows(digits), expected) << "seed " << used;
        for (const int32_t threshold : thresholds) {
          ASSERT_EQ(walked_whole(digits, threshold), expected)
              << "seed " << used << " threshold " << threshold;
        }
        ASSERT_EQ(walked_in_pieces(digits, used), expected) << "seed " << used;
      }
    }
  }
}

// Long sequences reach the block path, long lengths and gaps beyond the
// tally's counted range.
TEST(LengthWalk, AgreesOnLongSequences) {
  struct long_case {
    int32_t n, alphabet;
  };
  const std::vector<long_case> cases = {{5000, 2}, {20000, 3}, {60000, 10}, {100000, 10}, {30000, 40}};
  uint32_t seed = 7;
  for (const long_case& c : cases) {
    const std::vector<int32_t> digits = random_digits(seed++, c.n, c.alphabet);
    const std::vector<std::string> expected = reference_rows(digits);
    for (const int32_t threshold : thresholds) {
      EXPECT_EQ(walked_whole(digits, threshold), expected) << c.n << " over " << c.alphabet;
    }
    // Fed in pieces, the long cases run with threshold 0, going dense at once, where the generated
    // cases above use the default.
    EXPECT_EQ(walked_in_pieces(digits, seed, 0), expected) << c.n << " over " << c.alphabet;
  }
}

// Runs and periodic stretches give palindromes of many lengths at once: the
// case the dense centres are for.
TEST(LengthWalk, AgreesOnStructuredSequences) {
  std::vector<std::vector<int32_t>> sequences;
  sequences.push_back(std::vector<int32_t>(300, 0));
  std::vector<int32_t> nested;  // palindromes inside palindromes, of many lengths
  for (const int32_t piece : {1, 2, 1, 3, 1, 2, 1, 4, 1, 2, 1, 3, 1, 2, 1}) nested.push_back(piece);
  // Each round puts a new middle digit between two copies, so the 15 digits become 31, 63 and then
  // 127, still a palindrome.
  for (int round = 0; round < 3; ++round) {
    std::vector<int32_t> doubled = nested;
    doubled.push_back(5 + round);
    doubled.insert(doubled.end(), nested.begin(), nested.end());
    nested = doubled;
  }
  sequences.push_back(nested);
  std::vector<int32_t> runs = random_digits(8, 2000, 3);
  // A run of 300 ones at 100 to 399, then the period 0 0 2 2 across 1000 to 1499.
  for (int32_t i = 100; i < 400; ++i) runs[static_cast<std::size_t>(i)] = 1;
  for (int32_t i = 1000; i < 1500; ++i) runs[static_cast<std::size_t>(i)] = i % 4 < 2 ? 0 : 2;
  sequences.push_back(runs);
  std::vector<int32_t> alternating;
  for (int32_t i = 0; i < 500; ++i) alternating.push_back(i % 2);
  sequences.push_back(alternating);
  std::vector<int32_t> mixed = random_digits(3, 9000, 10);
  std::fill(mixed.begin() + 100, mixed.begin() + 180, 4);
  // 301 positions where every third one is -38 and the rest are 7, after a run of 80 fours at 100
  // to 179.
  for (int32_t i = 5000; i < 5301; ++i) mixed[static_cast<std::size_t>(i)] = (i % 3 == 0) ? -38 : 7;
  sequences.push_back(mixed);
  for (const std::vector<int32_t>& digits : sequences) {
    const std::vector<std::string> expected = reference_rows(digits);
    for (const int32_t threshold : thresholds) EXPECT_EQ(walked_whole(digits, threshold), expected);
    EXPECT_EQ(walked_in_pieces(digits, 11), expected);
  }
}

// The gap index against a plain sorted list, through random additions and removals.
TEST(GapIndex, SelectsLikeASortedList) {
  gap_index index;
  ASSERT_EQ(start_gap_index(&index), core_status::ok);
  std::vector<int32_t> plain;
  std::mt19937 generator(5);
  std::uniform_int_distribution<int32_t> short_gap(0, 40),
      long_gap(gap_index_short - 3, gap_index_short + 50);
  for (int step = 0; step < 20000; ++step) {
    // About one step in three removes one copy of a random entry held; the others add a gap, kept
    // in order in the plain list.
    if (!plain.empty() && generator() % 3 == 0) {
      const auto victim = plain.begin() + static_cast<std::ptrdiff_t>(generator() % plain.size());
      ASSERT_EQ(change_gap(&index, *victim, -1), core_status::ok);
      plain.erase(victim);
    } else {
      const int32_t gap = generator() % 4 == 0 ? long_gap(generator) : short_gap(generator);
      ASSERT_EQ(change_gap(&index, gap, +1), core_status::ok);
      plain.insert(std::lower_bound(plain.begin(), plain.end(), gap), gap);
    }
    if (!plain.empty()) {
      // select_gap with k must return the k-th smallest entry counting from 0, the same entry the
      // sorted list holds at index k.
      const auto k = static_cast<int32_t>(generator() % plain.size());
      ASSERT_EQ(select_gap(&index, k), plain[static_cast<std::size_t>(k)]) << "step " << step;
    }
  }
}

}  // namespace
