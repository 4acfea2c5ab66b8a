// What chance predicts: the class count behind the pairwise independence of
// the windows' indicators, and the standard deviation against simulation.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "pidromes/length_table.h"
#include "reference_palindromes.h"

namespace {

// Plain union-find over positions.
struct classes {
  std::vector<int> parent;
  explicit classes(int n) : parent(static_cast<std::size_t>(n)) {
    std::iota(parent.begin(), parent.end(), 0);
  }
  int find(int i) {
    return parent[static_cast<std::size_t>(i)] == i
               ? i
               : parent[static_cast<std::size_t>(i)] = find(parent[static_cast<std::size_t>(i)]);
  }
  void join(int a, int b) { parent[static_cast<std::size_t>(find(a))] = find(b); }
  int count() {
    int n = 0;
    for (int i = 0; i < static_cast<int>(parent.size()); ++i) n += find(i) == i ? 1 : 0;
    return n;
  }
};

// Two windows of length L, s < L apart, both palindromes: the L + s
// positions they cover fall into s + (L mod 2) classes of equal digits, so
// the chance is B^-(L + s) * B^(s + L mod 2) = p^2 with p = B^-floor(L/2).
TEST(Chance, OverlappingWindowsTieTheirPositionsIntoFewClasses) {
  for (int length = 2; length <= 40; ++length) {
    for (int shift = 0; shift < length; ++shift) {
      classes positions(length + shift);
      for (const int start : {0, shift}) {
        for (int i = 0; i < length / 2; ++i) positions.join(start + i, start + length - 1 - i);
      }
      const int expected = shift == 0 ? length - length / 2 : shift + length % 2;
      ASSERT_EQ(positions.count(), expected) << "L " << length << " s " << shift;
    }
  }
}

// Counts over many random sequences: their mean and standard deviation
// within 4% of what palindromes_by_chance says (with 40,000 trials the
// sample deviation's own relative error is about 0.4%).
TEST(Chance, DeviationAgreesWithSimulation) {
  struct sim_case {
    int32_t base, digits, length;
  };
  const sim_case cases[] = {{2, 60, 2}, {2, 60, 3}, {2, 60, 6},  {3, 40, 4},
                            {3, 40, 5}, {4, 50, 2}, {10, 300, 3}};
  std::mt19937 generator(2026);
  for (const sim_case& c : cases) {
    constexpr int trials = 40'000;
    double sum = 0, squares = 0;
    std::vector<int32_t> digits(static_cast<std::size_t>(c.digits));
    for (int t = 0; t < trials; ++t) {
      for (int32_t& d : digits) d = static_cast<int32_t>(generator() % static_cast<uint32_t>(c.base));
      const double count = reference_length(digits, c.length).num_palin;
      sum += count;
      squares += count * count;
    }
    const double mean = sum / trials;
    const double sd = std::sqrt((squares - sum * sum / trials) / (trials - 1));
    const pidromes::chance_figures chance = pidromes::palindromes_by_chance(
        static_cast<uint64_t>(c.digits), static_cast<uint64_t>(c.length), static_cast<unsigned>(c.base));
    ASSERT_TRUE(chance.expected_count && chance.expected_sd);
    EXPECT_NEAR(mean, *chance.expected_count, 0.04 * *chance.expected_count) << c.base << " " << c.length;
    EXPECT_NEAR(sd, *chance.expected_sd, 0.04 * *chance.expected_sd) << c.base << " " << c.length;
  }
}

// No windows: exactly 0 and 0; a chance too small for a double: none.
TEST(Chance, NoWindowsAndUnderflow) {
  const pidromes::chance_figures none_fit = pidromes::palindromes_by_chance(5, 6, 10);
  EXPECT_EQ(none_fit.expected_count, 0.0);
  EXPECT_EQ(none_fit.expected_sd, 0.0);
  EXPECT_TRUE(pidromes::palindromes_by_chance(700, 647, 10).expected_count.has_value());  // 54e-323
  const pidromes::chance_figures tiny = pidromes::palindromes_by_chance(700, 660, 10);
  EXPECT_FALSE(tiny.expected_count.has_value());
  EXPECT_FALSE(tiny.expected_sd.has_value());
}

}  // namespace
