// The scan of a pipe against the plain reference counter: written in random
// pieces, scanned in tiny blocks with little history on several threads so
// that palindromes straddle every edge and outlive what is kept; and block
// summaries merged in every grouping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "address_sanitizer.h"
#include "centre_scan.h"
#include "gap_histogram.h"
#include "pidromes/failure.h"
#include "pidromes/scan_file.h"
#include "pipe_writer.h"
#include "reference_palindromes.h"
#include "row_source.h"
#include "table_parts.h"
#include "table_text.h"
#include "vector_code_fixture.h"

namespace {

using pidromes::length_record;
using pidromes::scan_error;
using pidromes::table_rows;
using pidromes::detail::centre_scan_result;
using pidromes::detail::gap_histogram;
using pidromes::detail::scan_centres;
using pidromes::detail::scan_summary;
using pidromes::detail::symbol_window;

// The table's rows read twice, the second time after a rewind, which must
// give the same.
std::vector<std::string> rows_of(table_rows&& table) {
  std::vector<std::string> first = table_text(table);
  table.rewind();
  EXPECT_EQ(table_text(table), first);
  return first;
}

table_rows finished(scan_summary& summary, uint64_t digits) {
  return pidromes::detail::table_parts::rows(summary.finish(digits, 10));
}

std::vector<uint8_t> random_symbols(uint32_t seed, std::size_t n, unsigned alphabet) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> symbols(n);
  for (uint8_t& s : symbols) s = static_cast<uint8_t>(generator() % alphabet);
  return symbols;
}

struct tiny_settings {
  unsigned threads;
  pidromes::scan_tuning tuning;  // blocks of 128 bytes at least, margins of 320
};

// Writes `symbols` (digits below 10) as text into a pipe in random pieces, and scans it with `tiny`
// settings.
std::vector<std::string> streamed_rows(const std::vector<uint8_t>& symbols, const tiny_settings& tiny,
                                       uint32_t seed, uint64_t grown_below = UINT64_MAX,
                                       bool keep_every_digit = false) {
  pidromes::scan_options options;
  options.threads = tiny.threads;
  options.tuning = tiny.tuning;
  options.grown_below = grown_below;
  options.keep_every_digit = keep_every_digit;
  std::mt19937 generator(seed);
  std::size_t at = 0;
  const auto next = [&] {
    const std::size_t piece = std::min<std::size_t>(symbols.size() - at, 1 + generator() % 997);
    std::string text(piece, '0');
    for (std::size_t i = 0; i < piece; ++i) text[i] = static_cast<char>('0' + symbols[at + i]);
    at += piece;
    return text;
  };
  return through_pipe(next, [&](int fd) { return rows_of(pidromes::scan_file(fd, options)); });
}

// Blocks of the least bytes and a little more, keeping the default history: nothing is refused.
const tiny_settings tiny_cases[] = {
    {1, {1, 1 << 20}}, {2, {7, 1 << 20}}, {3, {160, 1 << 20}}, {4, {50, 1 << 20}}, {2, {1 << 20, 1 << 16}}};

TEST(PipeScan, AgreesWithReferenceOnGeneratedSequences) {
  uint32_t seed = 1;
  for (unsigned alphabet = 1; alphabet <= 5; ++alphabet) {
    for (std::size_t n = 0; n <= 900; n += 1 + n / 4) {
      if (seed % sanitized_stride != 0) {
        ++seed;
        continue;
      }
      const std::vector<uint8_t> symbols = random_symbols(seed++, n, alphabet);
      const std::vector<std::string> expected = reference_text(symbols);
      for (const tiny_settings& tiny : tiny_cases) {
        ASSERT_EQ(streamed_rows(symbols, tiny, seed), expected)
            << "seed " << seed - 1 << " alphabet " << alphabet << " n " << n << " threads " << tiny.threads
            << " block " << tiny.tuning.block_digits;
      }
    }
  }
}

// Runs, nested and periodic stretches: palindromes far longer than the
// blocks, and past the lengths tallied centre by centre.
std::vector<std::vector<uint8_t>> structured_sequences() {
  std::vector<std::vector<uint8_t>> sequences;
  sequences.push_back(std::vector<uint8_t>(300, 0));
  std::vector<uint8_t> nested = {1, 2, 1, 3, 1, 2, 1};
  for (uint8_t middle = 4; middle < 8; ++middle) {
    std::vector<uint8_t> doubled = nested;
    doubled.push_back(middle);
    doubled.insert(doubled.end(), nested.begin(), nested.end());
    nested = doubled;
  }
  sequences.push_back(nested);
  std::vector<uint8_t> runs = random_symbols(8, 2000, 3);
  std::fill(runs.begin() + 100, runs.begin() + 400, 1);
  for (std::size_t i = 1000; i < 1500; ++i) runs[i] = i % 4 < 2 ? 0 : 2;
  sequences.push_back(runs);
  std::vector<uint8_t> alternating;
  for (int i = 0; i < 500; ++i) alternating.push_back(static_cast<uint8_t>(i % 2));
  sequences.push_back(alternating);
  std::vector<uint8_t> mirrored = random_symbols(3, 700, 10);  // s then s reversed
  mirrored.insert(mirrored.end(), mirrored.rbegin(), mirrored.rend());
  sequences.push_back(mirrored);
  std::vector<uint8_t> mixed = random_symbols(4, 3000, 10);
  std::fill(mixed.begin() + 100, mixed.begin() + 180, 4);
  for (std::size_t i = 2000; i < 2301; ++i) mixed[i] = i % 3 == 0 ? 9 : 7;
  sequences.push_back(mixed);
  return sequences;
}

TEST(PipeScan, AgreesWithReferenceOnStructuredSequences) {
  uint32_t seed = 50;
  for (const std::vector<uint8_t>& symbols : structured_sequences()) {
    const std::vector<std::string> expected = reference_text(symbols);
    for (const tiny_settings& tiny : tiny_cases) EXPECT_EQ(streamed_rows(symbols, tiny, seed++), expected);
  }
}

// With palindromes grown only below a length, the rows below it are the
// reference's, in runs and periodic stretches longer than the blocks too
// (lines hold lengths 2, 3, ...; the reference's end at its first empty
// length).
TEST(PipeScan, RowsBelowGrownBelowAgreeWithReference) {
  std::vector<std::vector<uint8_t>> sequences = structured_sequences();
  for (uint32_t seed = 60; seed < 70; ++seed) sequences.push_back(random_symbols(seed, 400, 2 + seed % 3));
  uint32_t seed = 70;
  for (const std::vector<uint8_t>& symbols : sequences) {
    const std::vector<std::string> whole = reference_text(symbols);
    for (const uint64_t grown_below : {uint64_t{8}, uint64_t{13}, uint64_t{24}, uint64_t{31}}) {
      const auto wanted = std::min<std::size_t>(whole.size(), grown_below - 2);
      const std::vector<std::string> expected(whole.begin(),
                                              whole.begin() + static_cast<std::ptrdiff_t>(wanted));
      for (const tiny_settings& tiny : tiny_cases) {
        std::vector<std::string> rows = streamed_rows(symbols, tiny, seed++, grown_below);
        ASSERT_GE(rows.size(), wanted);
        rows.resize(wanted);
        EXPECT_EQ(rows, expected) << "grown below " << grown_below << " threads " << tiny.threads;
      }
    }
  }
}

// Block summaries of the whole sequence, cut at random keys, appended in
// three groupings: left to right, right to left, and as a random tree.
TEST(PipeScan, SummariesMergeInEveryGrouping) {
  uint32_t seed = 900;
  std::vector<std::vector<uint8_t>> sequences = structured_sequences();
  for (unsigned alphabet = 2; alphabet <= 4; ++alphabet)
    sequences.push_back(random_symbols(seed++, 400, alphabet));
  for (const std::vector<uint8_t>& symbols : sequences) {
    const std::vector<std::string> expected = reference_text(symbols);
    const symbol_window window{symbols, 0, true};
    const uint64_t end_key = std::max<uint64_t>(1, 2 * symbols.size());
    std::mt19937 generator(seed++);
    std::vector<uint64_t> edges = {1, end_key};
    for (int cut = 0; cut < 12; ++cut) edges.push_back(1 + generator() % end_key);
    std::sort(edges.begin(), edges.end());
    auto blocks = [&] {
      std::vector<scan_summary> summaries;
      for (std::size_t b = 0; b + 1 < edges.size(); ++b) {
        centre_scan_result result = scan_centres(window, edges[b], edges[b + 1]);
        EXPECT_EQ(result.stop_key, edges[b + 1]);
        summaries.push_back(std::move(result.summary));
      }
      return summaries;
    };
    std::vector<scan_summary> left = blocks();
    for (std::size_t b = 1; b < left.size(); ++b) left[0].append(std::move(left[b]));
    EXPECT_EQ(rows_of(finished(left[0], symbols.size())), expected);

    std::vector<scan_summary> right = blocks();
    for (std::size_t b = right.size() - 1; b > 0; --b) right[b - 1].append(std::move(right[b]));
    EXPECT_EQ(rows_of(finished(right[0], symbols.size())), expected);

    std::vector<scan_summary> tree = blocks();
    while (tree.size() > 1) {
      const std::size_t at = generator() % (tree.size() - 1);
      tree[at].append(std::move(tree[at + 1]));
      tree.erase(tree.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    }
    EXPECT_EQ(rows_of(finished(tree[0], symbols.size())), expected);
  }
}

TEST(PipeScan, LongPalindromesAcrossManyBlocks) {
  // A run far longer than a block, in a random setting, and a mirrored
  // stretch shorter than the history kept.
  std::vector<uint8_t> symbols = random_symbols(77, 6000, 10);
  std::fill(symbols.begin() + 1000, symbols.begin() + 3000, 3);
  const std::vector<uint8_t> tail(symbols.begin() + 4000, symbols.begin() + 4300);
  std::copy(tail.rbegin(), tail.rend(), symbols.begin() + 4300);
  const std::vector<std::string> expected = reference_text(symbols);
  EXPECT_EQ(streamed_rows(symbols, {2, {25, 1 << 20}}, 5), expected);
}

// Palindromes that grow while they are read (runs, alternations) need no
// history beyond what their growth keeps, however little history is kept
// and however many blocks they cross.
TEST(PipeScan, GrowingPalindromesNeedNoHistory) {
  std::vector<uint8_t> symbols = random_symbols(31, 4000, 4);
  std::fill(symbols.begin() + 200, symbols.begin() + 1400, 2);
  for (std::size_t i = 1500; i < 2300; ++i) symbols[i] = i % 2 == 0 ? 1 : 3;
  std::fill(symbols.begin() + 2700, symbols.end(), 0);  // a run to the very end
  const std::vector<std::string> expected = reference_text(symbols);
  for (const unsigned threads : {1U, 2U, 3U})
    EXPECT_EQ(streamed_rows(symbols, {threads, {5, 3}}, threads), expected) << threads << " threads";
}

// s then s reversed: the palindrome at the junction needs all of s back,
// but while s was read nothing hinted it would, and only the history was
// kept. Refused, naming its centre, unless every digit is kept.
TEST(PipeScan, PalindromeOlderThanTheHistoryIsRefusedUnlessAllIsKept) {
  std::vector<uint8_t> symbols = random_symbols(12, 5000, 10);
  symbols.insert(symbols.end(), symbols.rbegin(), symbols.rend());
  for (const unsigned threads : {1U, 3U}) {
    try {
      (void)streamed_rows(symbols, {threads, {64, 1000}}, 1);
      ADD_FAILURE() << "counted, " << threads << " threads";
    } catch (const pidromes::scan_error& error) {
      EXPECT_EQ(error.kind(), pidromes::error_kind::beyond_history);
      EXPECT_EQ(error.input(), std::optional<std::size_t>(0));
      EXPECT_EQ(std::string(error.what())
                    .rfind("a palindrome centred between digits 5000 and 5001 reaches back "
                           "to digit ",
                           0),
                0U)
          << error.what();
    }
    EXPECT_EQ(streamed_rows(symbols, {threads, {64, 1000}}, 1, UINT64_MAX, true), reference_text(symbols))
        << threads << " threads";
  }
}

// Near the history's limit, whether a palindrome is counted or refused
// depends on the input alone, never on the pieces it came in nor on the
// threads: mirrors of sizes around the limit (blocks of 128 bytes, 1,512
// kept behind the block in hand).
TEST(PipeScan, KeptOrRefusedWhateverThePieces) {
  bool counted = false, refused = false;
  for (std::ptrdiff_t half = 1'300; half <= 1'900; half += 50) {
    std::vector<uint8_t> symbols = random_symbols(static_cast<uint32_t>(half), 3'000, 10);
    const std::vector<uint8_t> mirrored(symbols.begin() + 1000, symbols.begin() + 1000 + half);
    symbols.insert(symbols.begin() + 1000 + half, mirrored.rbegin(), mirrored.rend());
    std::optional<std::vector<std::string>> first;
    for (uint32_t seed = 0; seed < 3; ++seed) {
      for (const unsigned threads : {1U, 2U}) {
        std::vector<std::string> rows;
        try {
          rows = streamed_rows(symbols, {threads, {64, 1000}}, seed);
          counted = true;
        } catch (const scan_error&) {
          rows = {"refused"};
          refused = true;
        }
        if (!first) first = rows;
        EXPECT_EQ(rows, *first) << "mirror of " << 2 * half << ", pieces from seed " << seed << ", "
                                << threads << " threads";
      }
    }
  }
  EXPECT_TRUE(counted && refused) << "the sizes tried should lie on both sides of the limit";
}

// A regular file holding a palindrome whose left half leaves a pipe's
// memory before its centre is read: counted as a pipe keeping every digit
// counts it, whether or not the scan of the file keeps every digit (it reads
// the digits it needs back from the file).
TEST(ScanFile, RegularFileReadAgainRatherThanRefuse) {
  // The centre lies blocks after the first, and the palindrome reaches back
  // millions of digits further than a pipe keeps.
  std::vector<uint8_t> symbols = random_symbols(21, 16'000'000, 10);
  symbols.insert(symbols.end(), symbols.rbegin(), symbols.rbegin() + 6'000'000);
  std::string text = "3.";
  for (const uint8_t s : symbols) text += static_cast<char>('0' + s);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  ASSERT_EQ(std::fflush(file), 0);
  const std::vector<std::string> expected = streamed_rows(symbols, {2, {}}, 1, UINT64_MAX, true);

  pidromes::scan_options options;
  options.threads = 2;
  for (const bool keep_every_digit : {false, true}) {
    options.keep_every_digit = keep_every_digit;
    ASSERT_EQ(::lseek(fileno(file), 0, SEEK_SET), 0);
    EXPECT_EQ(rows_of(pidromes::scan_file(fileno(file), options)), expected) << keep_every_digit;
  }
  std::fclose(file);
}

TEST(GapHistogram, SelectsLikeASortedList) {
  std::mt19937 generator(3);
  gap_histogram histogram;
  std::vector<uint64_t> plain;
  for (int round = 0; round < 40; ++round) {
    gap_histogram other;
    for (int i = 0; i < 500; ++i) {
      const uint64_t gap =
          generator() % 3 == 0 ? gap_histogram::dense_limit - 5 + generator() % 3000 : generator() % 50;
      plain.push_back(gap);
      (i % 2 == 0 ? histogram : other).add(gap);
    }
    histogram.merge(other);
    histogram.compact();
    std::sort(plain.begin(), plain.end());
    uint64_t held =
        std::accumulate(histogram.short_gaps().begin(), histogram.short_gaps().end(), uint64_t{0});
    for (const auto& [gap, times] : histogram.long_gaps()) held += times;
    ASSERT_EQ(held, plain.size());
    for (int probe = 0; probe < 20; ++probe) {
      const uint64_t k = generator() % plain.size();
      ASSERT_EQ(histogram.select(k), plain[k]) << "round " << round << " k " << k;
    }
  }
}

}  // namespace

namespace {

// Digits i mod 10, which hold no palindrome, with a pair 7 7 planted at
// positions 1000 j + 500 (j mod 2) for j >= 1 and 5 8 5 planted once past
// 2^32. All plants start at multiples of 10, so the cycle around them
// (9 before, 2 or 3 after) makes no palindrome with them.
constexpr uint64_t planted_digits = (uint64_t{1} << 32) + (uint64_t{1} << 20);
constexpr uint64_t late_plant = (uint64_t{1} << 32) + 304;  // 100 from the nearest pair

uint64_t pair_plant(uint64_t j) { return 1000 * j + 500 * (j % 2); }

void fill_planted(uint64_t first, std::span<uint8_t> out) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>((first + i) % 10);
  const uint64_t last = first + out.size();
  auto plant = [&](uint64_t at, std::initializer_list<uint8_t> digits) {
    uint64_t position = at;
    for (const uint8_t digit : digits) {
      if (position >= first && position < last) out[position - first] = digit;
      ++position;
    }
  };
  for (uint64_t j = first / 1000 == 0 ? 1 : first / 1000 - 1; pair_plant(j) < last; ++j) {
    if (pair_plant(j) + 2 <= planted_digits) plant(pair_plant(j), {7, 7});
  }
  plant(late_plant, {5, 8, 5});
}

}  // namespace

// Past 2^32 digits positions, gaps and the scan's own bookkeeping need all
// 64 bits. The table of the planted sequence is worked out from where the
// plants are, without scanning.
TEST(PipeScan, PastTwoToThe32Digits) {
  if (under_address_sanitizer) GTEST_SKIP() << "4.3 billion digits take too long under AddressSanitizer";
  std::vector<uint64_t> pairs;
  for (uint64_t j = 1; pair_plant(j) + 2 <= planted_digits; ++j) pairs.push_back(pair_plant(j));
  ASSERT_GT(pairs.back(), uint64_t{1} << 32);
  std::vector<uint64_t> gaps;
  for (std::size_t i = 1; i < pairs.size(); ++i) gaps.push_back(pairs[i] - pairs[i - 1] - 1);
  std::sort(gaps.begin(), gaps.end());
  const std::vector<std::string> expected = {"2 " + std::to_string(pairs.size()) + " " +
                                                 std::to_string(gaps[(gaps.size() + 1) / 2 - 1]) + " " +
                                                 std::to_string(pairs.front() + 1),
                                             "3 1 - " + std::to_string(late_plant + 1), "4 0 - -"};

  pidromes::scan_options options;
  options.threads = 2;
  std::vector<uint8_t> symbols(std::size_t{8} << 20);
  uint64_t at = 0;
  const auto next = [&] {
    const auto size = static_cast<std::size_t>(std::min<uint64_t>(symbols.size(), planted_digits - at));
    fill_planted(at, std::span<uint8_t>(symbols).first(size));
    std::string text(size, '0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('0' + symbols[i]);
    at += size;
    return text;
  };
  table_rows table = through_pipe(next, [&](int fd) { return pidromes::scan_file(fd, options); });
  EXPECT_EQ(table.digits(), planted_digits);
  EXPECT_EQ(rows_of(std::move(table)), expected);
}

namespace {

// Every vector code the build holds against the reference, on sequences
// long enough for the masks' path (groups of 64 centres away from the
// ends) and the careful one, in blocks large and small.
using PipeScanVectorCode = each_vector_code;

TEST_P(PipeScanVectorCode, AgreesWithReference) {
  std::vector<std::vector<uint8_t>> sequences = structured_sequences();
  uint32_t seed = 900;
  for (const unsigned alphabet : {2U, 3U, 10U, 10U})
    sequences.push_back(random_symbols(seed++, 6000, alphabet));
  std::vector<uint8_t> planted = random_symbols(seed++, 6000, 10);
  for (std::size_t centre = 300; centre + 40 < planted.size(); centre += 611) {
    for (std::size_t k = 1; k <= 2 + centre % 37; ++k) planted[centre + k] = planted[centre - k];
  }
  sequences.push_back(planted);
  for (const std::vector<uint8_t>& symbols : sequences) {
    const std::vector<std::string> expected = reference_text(symbols);
    for (const tiny_settings& tiny : {tiny_settings{1, {1 << 17, 1 << 16}}, tiny_settings{2, {125, 200}}}) {
      ASSERT_EQ(streamed_rows(symbols, tiny, seed++), expected)
          << "vector code " << GetParam() << ", " << symbols.size() << " symbols, blocks of "
          << tiny.tuning.block_digits;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, PipeScanVectorCode, testing::ValuesIn(pidromes::vector_code_built()),
                         vector_code_name);

}  // namespace
