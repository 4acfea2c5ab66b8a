// Ranges of a stream scanned apart and joined: for generated streams whose
// long palindromes straddle the cuts, the table of the whole stream against
// the joined summaries of its ranges at random cuts (each range reading
// older symbols back and newer ones until it is decided), saved as bytes
// and read back on the way, and a scan resumed from a saved summary; and
// the bytes' refusal of anything damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "generated_streams.h"
#include "pidromes/failure.h"
#include "pidromes/partial_table.h"
#include "pidromes/stream_scanner.h"
#include "table_text.h"

namespace {

using pidromes::input_error;
using pidromes::length_record;
using pidromes::partial_table;
using pidromes::stream_scanner;
using pidromes::table_rows;

struct tiny_stream {
  unsigned threads;
  uint64_t round_digits, min_block_digits, history_digits;
};

stream_scanner::settings settings_of(const tiny_stream& tiny, const std::vector<uint8_t>& symbols) {
  stream_scanner::settings settings;
  settings.threads = tiny.threads;
  settings.round_digits = tiny.round_digits;
  settings.min_block_digits = tiny.min_block_digits;
  settings.history_digits = tiny.history_digits;
  settings.read_back = [&symbols](uint64_t from, std::span<uint8_t> out) {
    std::copy_n(symbols.begin() + static_cast<std::ptrdiff_t>(from), out.size(), out.begin());
  };
  return settings;
}

// Feeds `scanner` the symbols from `at` on, in pieces of `piece`, until its
// range is decided or the stream ends, and returns its summary.
partial_table scan_from(stream_scanner& scanner, const std::vector<uint8_t>& symbols, std::size_t at,
                        std::size_t piece) {
  while (at < symbols.size() && !scanner.range_decided()) {
    const std::size_t size = std::min(piece, symbols.size() - at);
    scanner.feed(std::span<const uint8_t>(symbols).subspan(at, size));
    at += size;
  }
  return scanner.finish_partial();
}

// The summary of [first, end), through its bytes.
partial_table range_summary(const std::vector<uint8_t>& symbols, const tiny_stream& tiny, uint64_t first,
                            uint64_t end, std::size_t piece) {
  stream_scanner::settings settings = settings_of(tiny, symbols);
  settings.first_position = first;
  settings.end_position = end;
  stream_scanner scanner(settings);
  partial_table partial = scan_from(scanner, symbols, first, piece);
  EXPECT_EQ(partial.first_position(), first);
  EXPECT_EQ(partial.end_position(), end);
  EXPECT_EQ(partial.stream_ended(), end == symbols.size());
  const std::vector<uint8_t> bytes = partial.to_bytes();
  partial_table read = partial_table::from_bytes(bytes);
  EXPECT_EQ(read.to_bytes(), bytes);
  return read;
}

const tiny_stream tiny_streams[] = {{1, 50, 4, 8}, {2, 128, 8, 16}, {3, 300, 16, 2}};

TEST(PartialTable, RangesAtRandomCutsJoinToTheWholeTable) {
  constexpr std::size_t n = 1200;
  std::mt19937 generator(11);
  uint32_t seed = 100;
  for (const tiny_stream& tiny : tiny_streams) {
    for (int cutting = 0; cutting < 2; ++cutting) {
      std::vector<std::size_t> cuts;
      const std::size_t count = 1 + generator() % 6;
      for (std::size_t i = 0; i < count; ++i) cuts.push_back(1 + generator() % (n - 1));
      if (cutting == 1) cuts.push_back(1);  // a range of one start
      std::sort(cuts.begin(), cuts.end());
      cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
      for (const generated_stream& stream : edge_streams(seed++, n, cuts)) {
        std::vector<uint64_t> edges = {0};
        edges.insert(edges.end(), cuts.begin(), cuts.end());
        edges.push_back(n);
        partial_table joined;
        for (std::size_t r = 0; r + 1 < edges.size(); ++r)
          joined.append(range_summary(stream.symbols, tiny, edges[r], edges[r + 1], 1 + r * 13 % 37));
        std::string where;
        for (const uint64_t edge : edges) where.append(1, ' ').append(std::to_string(edge));
        EXPECT_EQ(table_text(joined.finish(n, stream.base)), reference_text(stream.symbols))
            << stream.name << ", cuts" << where << ", " << tiny.threads << " threads, round "
            << tiny.round_digits;
      }
    }
  }
}

// Saved at a position (the range [0, p) decided) and resumed there from
// the bytes, the scan ends with the whole table; so does one resumed twice.
TEST(PartialTable, ResumedFromASavedSummary) {
  constexpr std::size_t n = 1000;
  uint32_t seed = 300;
  for (const tiny_stream& tiny : tiny_streams) {
    for (const generated_stream& stream : edge_streams(seed++, n, {300, 700})) {
      partial_table saved = range_summary(stream.symbols, tiny, 0, 300, 17);
      stream_scanner::settings to_700 = settings_of(tiny, stream.symbols);
      to_700.end_position = 700;
      stream_scanner upto(to_700, std::move(saved));
      partial_table at_700 = scan_from(upto, stream.symbols, 300, 23);
      ASSERT_EQ(at_700.end_position(), 700U);
      stream_scanner rest(settings_of(tiny, stream.symbols), partial_table::from_bytes(at_700.to_bytes()));
      for (std::size_t at = 700; at < n; at += 29)
        rest.feed(std::span<const uint8_t>(stream.symbols).subspan(at, std::min<std::size_t>(29, n - at)));
      EXPECT_EQ(table_text(rest.finish(stream.base)), reference_text(stream.symbols)) << stream.name;
    }
  }
}

// Summaries that don't fit together, or don't cover the stream, are
// refused rather than joined into a wrong table.
TEST(PartialTable, MismatchedRangesRefused) {
  const std::vector<uint8_t> symbols = random_stream(5, 500, 10);
  const tiny_stream tiny = {1, 64, 8, 16};
  partial_table first = range_summary(symbols, tiny, 0, 200, 10);
  partial_table last = range_summary(symbols, tiny, 300, 500, 10);
  EXPECT_THROW(first.append(range_summary(symbols, tiny, 250, 300, 10)), input_error);          // a hole
  EXPECT_THROW(first.append(range_summary(symbols, tiny, 100, 300, 10)), input_error);          // an overlap
  EXPECT_THROW((void)range_summary(symbols, tiny, 0, 200, 10).finish(200, 10), input_error);    // not the end
  EXPECT_THROW((void)partial_table::from_bytes(last.to_bytes()).finish(500, 10), input_error);  // not from 0
  EXPECT_THROW(last.append(partial_table()), input_error);  // nothing follows the end
  EXPECT_THROW(stream_scanner(settings_of(tiny, symbols), std::move(last)), input_error);  // it ended
  first.append(range_summary(symbols, tiny, 200, 500, 10));
  EXPECT_EQ(table_text(first.finish(500, 10)), reference_text(symbols));
}

// A summary with long gaps, long centres and every kind of count; each of
// its bytes cut off or any one bit of it flipped is refused.
TEST(PartialTable, DamagedBytesRefused) {
  std::vector<uint8_t> symbols = random_stream(8, 20'000, 3);
  plant_run(symbols, 1'000, 60, 1);
  plant_mirror(symbols, 15'000, 200);
  stream_scanner::settings settings;
  stream_scanner scanner(settings);
  scanner.feed(symbols);
  const std::vector<uint8_t> bytes = scanner.finish_partial().to_bytes();
  ASSERT_EQ(table_text(partial_table::from_bytes(bytes).finish(symbols.size(), 3)), reference_text(symbols));
  for (std::size_t size = 0; size < bytes.size(); ++size)
    EXPECT_THROW((void)partial_table::from_bytes(std::span(bytes).first(size)), input_error) << size;
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_THROW((void)partial_table::from_bytes(longer), input_error);
  for (std::size_t bit = 0; bit < 8 * bytes.size(); ++bit) {
    std::vector<uint8_t> flipped = bytes;
    flipped[bit / 8] ^= static_cast<uint8_t>(1U << (bit % 8));
    EXPECT_THROW((void)partial_table::from_bytes(flipped), input_error) << "bit " << bit;
  }
}

// The dense gap counts, 4096 per length, take only their non-zero entries:
// the summary of a million random decimals is a few kilobytes, not the
// 22 * 4096 * 8 bytes of its counters.
TEST(PartialTable, BytesOfRandomDigitsAreSmall) {
  const std::vector<uint8_t> symbols = random_stream(9, 1'000'000, 10);
  stream_scanner scanner(stream_scanner::settings{});
  scanner.feed(symbols);
  const std::vector<uint8_t> bytes = scanner.finish_partial().to_bytes();
  EXPECT_LT(bytes.size(), 40'000U);
  stream_scanner again(stream_scanner::settings{});
  again.feed(symbols);
  EXPECT_EQ(table_text(partial_table::from_bytes(bytes).finish(symbols.size(), 10)),
            table_text(again.finish(10)));
}

}  // namespace
