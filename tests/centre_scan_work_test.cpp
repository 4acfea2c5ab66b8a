// The centre scan cut into blocks, as the threads of a round cut it, does
// about the work of one block over the same keys wherever the edges fall:
// inside long runs and periodic stretches, after earlier ones, in a window
// that starts inside one, and inside a long mirror. Work is the scan's own
// count of steps, so the test holds on any machine; the rows the blocks
// leave must be those of the one block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "centre_scan.h"
#include "pidromes/length_table.h"
#include "row_source.h"
#include "scan_summary.h"
#include "table_parts.h"

namespace {

using pidromes::detail::centre_scan_result;
using pidromes::detail::scan_centres;
using pidromes::detail::scan_summary;
using pidromes::detail::symbol_window;

// A stretch of the sequence: random decimals, `length` symbols repeating
// `pattern`, or the reverse of the last `length` symbols.
struct piece {
  enum class shape { random, repeat, mirror };
  shape kind;
  uint64_t length;
  std::vector<uint8_t> pattern = {};
};

piece random_digits(uint64_t length) { return {piece::shape::random, length}; }
piece repeat(uint64_t length, std::vector<uint8_t> pattern) {
  return {piece::shape::repeat, length, std::move(pattern)};
}
piece mirror(uint64_t length) { return {piece::shape::mirror, length}; }

// `copies` copies of a period that is two palindromes, with a shorter
// palindrome of 80 symbols inside the first that is no centre of the
// period: a block starting at that one finds the centres of the period
// reaching back past it, to the start of the stretch.
piece nested_period(uint64_t copies) {
  std::mt19937 random(7);
  std::vector<uint8_t> half;
  for (int i = 0; i < 30; ++i) half.push_back(static_cast<uint8_t>(random() % 10));
  std::vector<uint8_t> inner;
  for (int i = 0; i < 40; ++i) inner.push_back(static_cast<uint8_t>(random() % 10));
  half.insert(half.end(), inner.begin(), inner.end());
  half.insert(half.end(), inner.rbegin(), inner.rend());
  for (int i = 0; i < 30; ++i) half.push_back(static_cast<uint8_t>(random() % 10));
  std::vector<uint8_t> other;
  for (int i = 0; i < 20; ++i) other.push_back(static_cast<uint8_t>(random() % 10));
  std::vector<uint8_t> period = half;  // 140 symbols, the inner palindrome's centre 70 in
  period.insert(period.end(), half.rbegin(), half.rend());
  period.insert(period.end(), other.begin(), other.end());
  period.insert(period.end(), other.rbegin(), other.rend());
  const uint64_t length = copies * period.size();
  return repeat(length, std::move(period));
}

std::vector<uint8_t> sequence(const std::vector<piece>& pieces) {
  std::mt19937 random(20240611);
  std::vector<uint8_t> symbols;
  for (const piece& p : pieces) {
    switch (p.kind) {
      case piece::shape::random:
        for (uint64_t i = 0; i < p.length; ++i) symbols.push_back(static_cast<uint8_t>(random() % 10));
        break;
      case piece::shape::repeat:
        for (uint64_t i = 0; i < p.length; ++i) symbols.push_back(p.pattern[i % p.pattern.size()]);
        break;
      case piece::shape::mirror: {
        const std::size_t end = symbols.size();
        for (uint64_t i = 0; i < p.length; ++i) symbols.push_back(symbols[end - 1 - i]);
        break;
      }
    }
  }
  return symbols;
}

struct work_case {
  std::string name;
  std::vector<piece> pieces;
  uint64_t base;                // the first position in memory, as a later round keeps it
  uint64_t first;               // the keys scanned start with this position's
  std::vector<uint64_t> edges;  // positions whose keys start the later blocks
};

const std::vector<uint8_t> sevens{7}, ones{1}, one_two{1, 2};

// Where the keys of a position start: its even-length centre comes first.
uint64_t first_key_of(uint64_t position) { return 2 * position + 1; }

const work_case cases[] = {
    // Two runs with 100 random digits between, as a round keeps them when
    // it stopped in the middle of the second: its memory starts in the
    // first half of the first run, and a block starts in the second half
    // of the second.
    {"run_after_run_in_a_later_round",
     {random_digits(50'000), repeat(40'000, sevens), random_digits(100), repeat(30'000, ones),
      random_digits(1'000)},
     60'000,
     105'100,
     {112'000}},
    {"run_after_run_in_a_later_round_four_blocks",
     {random_digits(50'000), repeat(40'000, sevens), random_digits(100), repeat(30'000, ones),
      random_digits(1'000)},
     60'000,
     105'100,
     {108'000, 112'000, 116'000}},
    // The same with a periodic stretch after the run.
    {"periodic_after_run_in_a_later_round",
     {random_digits(50'000), repeat(60'000, sevens), random_digits(100), repeat(30'000, one_two),
      random_digits(1'000)},
     70'000,
     125'100,
     {130'000, 135'000}},
    // The first round of the same: blocks starting in either half of each.
    {"run_after_run_from_the_start",
     {random_digits(50'000), repeat(40'000, sevens), random_digits(100), repeat(30'000, ones),
      random_digits(1'000)},
     0,
     0,
     {60'000, 75'000, 112'000}},
    {"periodic_after_run_from_the_start",
     {random_digits(50'000), repeat(60'000, sevens), random_digits(100), repeat(30'000, one_two),
      random_digits(1'000)},
     0,
     0,
     {95'000, 120'000, 135'000}},
    // One long run, blocks starting in its first and second halves.
    {"long_run", {repeat(150'000, sevens)}, 0, 0, {40'000, 100'000, 130'000}},
    {"long_run_in_a_later_round",
     {random_digits(30'000), repeat(150'000, sevens), random_digits(1'000)},
     20'000,
     105'000,
     {130'000, 155'000}},
    {"long_periodic_stretch",
     {random_digits(1'000), repeat(100'000, one_two), random_digits(1'000)},
     0,
     0,
     {30'000, 80'000}},
    {"long_periodic_stretch_in_a_later_round",
     {random_digits(1'000), repeat(100'000, one_two), random_digits(1'000)},
     500,
     51'000,
     {70'000, 90'000}},
    // Random digits and their reverse: blocks starting in either half.
    {"long_mirror", {random_digits(61'000), mirror(60'000), random_digits(1'000)}, 0, 0, {30'000, 90'000}},
    {"long_mirror_block_before_the_centre",
     {random_digits(61'000), mirror(60'000), random_digits(1'000)},
     0,
     0,
     {60'900}},
    // Blocks starting just before an inner palindrome of a periodic stretch
    // (the stretch starts at 1000, its period is 320 symbols).
    {"inner_palindrome_of_a_long_period",
     {random_digits(1'000), nested_period(400), random_digits(1'000)},
     0,
     0,
     {1'000 + 100 * 320 + 60, 1'000 + 200 * 320 + 60}},
};

void PrintTo(const work_case& c, std::ostream* out) { *out << c.name; }

// Every row up to the longest palindrome the sequence could hold.
std::vector<pidromes::length_record> rows_of(scan_summary summary, uint64_t digits) {
  pidromes::table_rows rows = pidromes::detail::table_parts::rows(summary.finish(digits, 10));
  std::vector<pidromes::length_record> records;
  for (uint64_t length = 2; length <= digits; ++length) records.push_back(rows.next());
  return records;
}

class CentreScanWork : public testing::TestWithParam<work_case> {};

TEST_P(CentreScanWork, BlocksCostAboutOneBlockAndGiveItsRows) {
  const work_case& c = GetParam();
  const std::vector<uint8_t> symbols = sequence(c.pieces);
  const uint64_t digits = symbols.size();
  if (c.base > 0) {
    ASSERT_GE(c.first, c.base + pidromes::detail::centre_scan_look_back) << "the look-back is kept";
  }
  const symbol_window window{std::span<const uint8_t>(symbols).subspan(c.base), c.base, true};
  const uint64_t first_key = c.first == 0 ? 1 : first_key_of(c.first);
  const uint64_t end_key = 2 * digits - 2;

  centre_scan_result whole = scan_centres(window, first_key, end_key);
  ASSERT_EQ(whole.stop_key, end_key);

  std::vector<uint64_t> starts{first_key};
  for (const uint64_t edge : c.edges) starts.push_back(first_key_of(edge));
  starts.push_back(end_key);
  ASSERT_TRUE(std::is_sorted(starts.begin(), starts.end()));
  scan_summary joined;
  uint64_t steps = 0;
  for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
    centre_scan_result block = scan_centres(window, starts[b], starts[b + 1]);
    ASSERT_EQ(block.stop_key, starts[b + 1]) << "block " << b;
    steps += block.steps;
    joined.append(std::move(block.summary));
  }

  // One block is linear in the keys of the window, which its long
  // palindromes may read back to: a few steps each, long runs included.
  const uint64_t window_keys = end_key - 2 * c.base;
  EXPECT_LE(whole.steps, 4 * window_keys) << window_keys << " keys";
  EXPECT_LE(steps, 3 * whole.steps + 10'000) << "one block took " << whole.steps;

  const std::vector<pidromes::length_record> expected = rows_of(std::move(whole.summary), digits);
  const std::vector<pidromes::length_record> rows = rows_of(std::move(joined), digits);
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("length " + std::to_string(expected[i].length));
    EXPECT_EQ(rows[i].count, expected[i].count);
    EXPECT_EQ(rows[i].first_position, expected[i].first_position);
    EXPECT_EQ(rows[i].median_gap, expected[i].median_gap);
    if (testing::Test::HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, CentreScanWork, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<work_case>& shape) { return shape.param.name; });

}  // namespace
