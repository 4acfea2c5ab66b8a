// The per-length scan and the median, against hand-checked cases and the
// plain reference counter.
#include <gtest/gtest.h>

#include <vector>

#include "direct_scan.h"
#include "reference_palindromes.h"

namespace {

using pidromes::comparator;
using pidromes::gap_list;
using pidromes::length_result;
using pidromes::median_gap;
using pidromes::scan_length;

// One hand-checked expectation: the digits, the length scanned, the palindrome count, and the gap
// list.
struct scan_case {
  std::vector<int32_t> digits;
  int32_t palin_length;
  int32_t num_palin;
  std::vector<int32_t> gaps;
};

// Scans one length into a fresh gap list, hands the count back through result, and returns the
// gaps.
std::vector<int32_t> scanned_gaps(const std::vector<int32_t>& digits, int32_t palin_length,
                                  length_result* result) {
  gap_list gaps;
  *result = scan_length(digits.data(), static_cast<int32_t>(digits.size()), palin_length, &gaps);
  return gaps.dig_dist_array;
}

TEST(ScanLength, HandCheckedSequences) {
  // A gap is the number of starts strictly between two consecutive palindromes' starts. In the
  // last case, pairs start at 0, 2 to 7 and 9, giving the count 8 and the gaps 1, five 0s, 1: one
  // gap fewer than there are palindromes.
  const std::vector<scan_case> cases = {
      {{1, 1, 2, 2, 1, 1}, 2, 3, {1, 1}},
      {{1, 1, 2, 2, 1, 1}, 3, 0, {}},
      {{1, 1, 2, 2, 1, 1}, 6, 1, {}},
      {{1, 1, 1, 1}, 2, 3, {0, 0}},
      {{1, 1, 1, 1}, 3, 2, {0}},
      {{1, 1, 1, 1}, 4, 1, {}},
      {{1, 1, 1, 1}, 5, 0, {}},  // no window at all
      {{1, 2, 1, 2, 1}, 3, 3, {0, 0}},
      {{1, 2, 1, 3, 1, 2, 1}, 2, 0, {}},  // although 3 and 7 have some
      {{1, 2, 1, 3, 1, 2, 1}, 3, 3, {1, 1}},
      {{1, 2, 1, 3, 1, 2, 1}, 7, 1, {}},
      {{1, 7, 1, 0, 1}, 3, 2, {1}},  // the middle is never compared
      {{-38, 5, -38, 0, 10}, 3, 1, {}},
      {{-38, 38, 5}, 2, 0, {}},
      {{}, 2, 0, {}},
      {{4}, 2, 0, {}},
      {{9, 9, 0, 0, 0, 0, 0, 0, 0, 9, 9}, 2, 8, {1, 0, 0, 0, 0, 0, 1}},
  };
  for (const scan_case& c : cases) {
    length_result result;
    const std::vector<int32_t> gaps = scanned_gaps(c.digits, c.palin_length, &result);
    EXPECT_EQ(result.palin_length, c.palin_length);
    EXPECT_EQ(result.num_palin, c.num_palin) << "length " << c.palin_length;
    EXPECT_EQ(gaps, c.gaps) << "length " << c.palin_length;
  }
}

// The same gap_list is reused on purpose: length 4 has one palindrome and hence no gap, so any
// leftover entry would have come from the length 2 scan.
TEST(ScanLength, GapListIsEmptiedBetweenLengths) {
  const std::vector<int32_t> digits = {1, 1, 1, 1};
  gap_list gaps;
  scan_length(digits.data(), 4, 2, &gaps);
  ASSERT_EQ(gaps.dig_dist_array.size(), 2U);
  const length_result result = scan_length(digits.data(), 4, 4, &gaps);
  EXPECT_EQ(result.num_palin, 1);
  EXPECT_TRUE(gaps.dig_dist_array.empty());
}

// The median is entry (size - 1) / 2 of the sorted list: {5, 1, 3, 7} sorts to 1 3 5 7 and gives
// 3. median_gap leaves the list sorted in place.
TEST(MedianGap, LowerMiddleOfTheSortedList) {
  const std::vector<std::pair<std::vector<int32_t>, int32_t>> cases = {
      {{7, 1, 3}, 3}, {{5, 1, 3, 7}, 3}, {{9}, 9}, {{0, 0}, 0}, {{4, 2}, 2}, {{6, 6, 1, 6}, 6},
  };
  for (const auto& [entries, median] : cases) {
    gap_list gaps;
    for (const int32_t entry : entries) gaps.dig_dist_array.push_back(entry);
    EXPECT_EQ(median_gap(&gaps), median);
    EXPECT_TRUE(std::is_sorted(gaps.dig_dist_array.begin(), gaps.dig_dist_array.end()));
  }
}

// The comparator takes pointers to the values; only the sign of its result is checked, in both
// orders and for equal values.
TEST(Comparator, SignOfTheDifference) {
  const int32_t small = 0, large = 49'999'997;
  EXPECT_LT(comparator(&small, &large), 0);
  EXPECT_GT(comparator(&large, &small), 0);
  EXPECT_EQ(comparator(&large, &large), 0);
}

// Many sequences over small alphabets, where palindromes of every length are
// common, against the reference counter for every length up to N + 1.
TEST(ScanLength, AgreesWithReferenceOnGeneratedSequences) {
  uint32_t seed = 1;
  for (int32_t alphabet = 1; alphabet <= 4; ++alphabet) {
    // n grows by 1 + n/8: 0 to 8 one by one, then 10, 12, 14, 16, 19, 22, and so on up to 120.
    for (int32_t n = 0; n <= 120; n += 1 + n / 8) {
      for (int repeat = 0; repeat < 6; ++repeat) {
        const uint32_t used = seed++;
        const std::vector<int32_t> digits = random_digits(used, n, alphabet);
        gap_list gaps;
        // Going to n + 1 covers the length with no window, which must count zero. One gap_list is
        // kept across lengths, which also checks that each scan empties it.
        for (int32_t length = 2; length <= n + 1; ++length) {
          const reference_row expected = reference_length(digits, length);
          const length_result result = scan_length(digits.data(), n, length, &gaps);
          ASSERT_EQ(result.num_palin, expected.num_palin) << "seed " << used << " length " << length;
          ASSERT_EQ(gaps.dig_dist_array, expected.gaps);
          // The reference has no median when there are fewer than two palindromes, so there is no
          // gap to take one from.
          if (expected.has_median) {
            ASSERT_EQ(median_gap(&gaps), expected.median);
          }
        }
      }
    }
  }
}

}  // namespace
