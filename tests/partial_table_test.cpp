// Ranges of regular files scanned apart and joined: for generated streams
// whose long palindromes straddle the cuts, the table of the whole stream
// against the joined summaries of its ranges at random cuts (each range
// reading the bytes around it as far as its palindromes reach), saved as
// bytes and read back on the way, and scans resumed from the states a scan
// saved; and the bytes' refusal of anything damaged.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "address_sanitizer.h"
#include "generated_streams.h"
#include "pidromes/failure.h"
#include "pidromes/partial_table.h"
#include "pidromes/scan_file.h"
#include "table_text.h"

namespace {

using pidromes::partial_table;
using pidromes::scan_error;
using pidromes::scan_options;

// A regular file in memory holding `symbols` as digits, one byte each (no
// integer part), so that a byte's offset is its digit's position; closed
// when it goes.
class digit_file {
 public:
  explicit digit_file(const std::vector<uint8_t>& symbols) : fd_(::memfd_create("digits", MFD_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    std::string text;
    for (const uint8_t s : symbols) text += static_cast<char>(s < 10 ? '0' + s : 'a' + s - 10);
    EXPECT_EQ(::write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(::lseek(fd_, 0, SEEK_SET), 0);  // a file is read from where it stands
  }
  ~digit_file() { ::close(fd_); }
  digit_file(const digit_file&) = delete;
  digit_file& operator=(const digit_file&) = delete;
  std::span<const int> fds() const { return {&fd_, 1}; }

 private:
  int fd_;
};

struct tiny_scan {
  unsigned threads;
  pidromes::scan_tuning sizes;  // blocks of block_digits bytes, margins of history_digits / 16
};

scan_options options_of(const tiny_scan& tiny, unsigned base) {
  scan_options options;
  options.threads = tiny.threads;
  options.base = base;
  options.tuning = tiny.sizes;
  return options;
}

// The summary of [first, end) of the digits in `file`, through its bytes.
partial_table range_summary(const digit_file& file, uint64_t digits, unsigned base, const tiny_scan& tiny,
                            uint64_t first, uint64_t end) {
  const scan_options options = options_of(tiny, base);
  partial_table partial =
      pidromes::scan_files_range(pidromes::input_set(file.fds(), options), first, end, first, options);
  EXPECT_EQ(partial.first_position(), first);
  EXPECT_EQ(partial.end_position(), end);
  EXPECT_EQ(partial.stream_ended(), end == digits);
  const std::vector<uint8_t> bytes = partial.to_bytes();
  partial_table read = partial_table::from_bytes(bytes);
  EXPECT_EQ(read.to_bytes(), bytes);
  return read;
}

// Blocks of 128, 200 and 64 bytes (the last widened to the 128 that
// decoding needs), with the least margins and wider ones: 333 and 320 bytes.
const tiny_scan tiny_scans[] = {{1, {128, 16}}, {2, {200, 5328}}, {3, {64, 5120}}};

TEST(PartialTable, RangesAtRandomCutsJoinToTheWholeTable) {
  constexpr std::size_t n = 1200;
  constexpr std::size_t least = 128;  // input_set::start_least() of text
  std::mt19937 generator(11);
  uint32_t seed = 100;
  for (const tiny_scan& tiny : tiny_scans) {
    for (int cutting = 0; cutting < 2; ++cutting) {
      std::vector<std::size_t> cuts;
      const std::size_t count = 1 + generator() % 6;
      for (std::size_t i = 0; i < count; ++i) cuts.push_back(least + generator() % (n - least));
      if (cutting == 1) {  // a range of one start
        const std::size_t one = least + generator() % (n - least - 1);
        cuts.insert(cuts.end(), {one, one + 1});
      }
      std::sort(cuts.begin(), cuts.end());
      cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
      for (const generated_stream& stream : edge_streams(seed++, n, cuts)) {
        ASSERT_EQ(stream.symbols.size(), n);
        const digit_file file(stream.symbols);
        std::vector<uint64_t> edges = {0};
        edges.insert(edges.end(), cuts.begin(), cuts.end());
        edges.push_back(n);
        partial_table joined;
        for (std::size_t r = 0; r + 1 < edges.size(); ++r)
          joined.append(range_summary(file, n, stream.base, tiny, edges[r], edges[r + 1]));
        std::string where;
        for (const uint64_t edge : edges) where.append(1, ' ').append(std::to_string(edge));
        EXPECT_EQ(table_text(joined.finish(n, stream.base)), reference_text(stream.symbols))
            << stream.name << ", cuts" << where << ", " << tiny.threads << " threads, blocks of "
            << tiny.sizes.block_digits;
      }
    }
  }
}

// Streams dense in long palindromes that are not periodic, runs of growing
// length and copies of one palindrome, whose long centres cross many tiny
// blocks: the table of the whole range against the reference counter's.
TEST(PartialTable, DigitsDenseInLongPalindromes) {
  const std::vector<generated_stream> streams = {
      {"Fibonacci pieces", word_pieces(40, 12'000, 600, fibonacci_word(13'000)), 10},
      {"Thue-Morse pieces", word_pieces(41, 12'000, 600, thue_morse_word(13'000)), 10},
      {"runs of growing length", growing_runs(12'000), 10},
      {"copies of a palindrome", palindrome_copies(42, 4'000, 200), 10}};
  for (const generated_stream& stream : streams) {
    const std::vector<std::string> expected = reference_text(stream.symbols);
    const digit_file file(stream.symbols);
    const uint64_t n = stream.symbols.size();
    for (const tiny_scan& tiny : tiny_scans) {
      EXPECT_EQ(table_text(range_summary(file, n, stream.base, tiny, 0, n).finish(n, stream.base)), expected)
          << stream.name << ", " << tiny.threads << " threads, blocks of " << tiny.sizes.block_digits;
    }
  }
}

// Every state a scan saves, at block joins a round of bytes apart, taken up
// by a scan resumed from it, ends with the whole table; so does a scan
// resumed from a state that a resumed scan saved. On random digits with a
// mirror and a run that cross the joins.
TEST(PartialTable, ResumedFromASavedState) {
  constexpr std::size_t n = 20'000;
  std::vector<generated_stream> streams = {{"random base 10", random_stream(300, n, 10), 10},
                                           {"random base 2", random_stream(301, n, 2), 2},
                                           {"a mirror and a run", random_stream(302, n, 10), 10}};
  plant_mirror(streams.back().symbols, 6'000, 2'500);
  plant_run(streams.back().symbols, 12'000, 3'000, 7);
  for (const generated_stream& stream : streams) {
    const digit_file file(stream.symbols);
    const std::vector<std::string> expected = reference_text(stream.symbols);
    for (const tiny_scan& tiny : tiny_scans) {
      std::vector<pidromes::scan_state> states;
      scan_options options = options_of(tiny, stream.base);
      options.checkpoint_every = {};
      options.checkpoint = [&states](const pidromes::scan_state& state) { states.push_back(state); };
      EXPECT_EQ(table_text(pidromes::scan_files(pidromes::input_set(file.fds(), options), options)), expected)
          << stream.name;
      ASSERT_GE(states.size(), 3U) << stream.name;
      const std::vector<pidromes::scan_state> saved = std::move(states);
      states.clear();
      for (std::size_t i = 0; i < saved.size(); ++i) {
        if (i % sanitized_stride != 0 && i + 1 != saved.size()) continue;
        options.resume = saved[i];
        if (i > 0) options.checkpoint = nullptr;
        EXPECT_EQ(table_text(pidromes::scan_files(pidromes::input_set(file.fds(), options), options)),
                  expected)
            << stream.name << ", resumed at digit " << saved[i].place.digits;
      }
      // The first resumed scan saved states of its own past its start.
      ASSERT_FALSE(states.empty()) << stream.name;
      EXPECT_GT(states.back().place.digits, saved.front().place.digits);
      options.resume = states.back();
      EXPECT_EQ(table_text(pidromes::scan_files(pidromes::input_set(file.fds(), options), options)), expected)
          << stream.name << ", resumed twice, at digit " << states.back().place.digits;
    }
  }
}

// Summaries that don't fit together, or don't cover the stream, are
// refused rather than joined into a wrong table.
TEST(PartialTable, MismatchedRangesRefused) {
  const std::vector<uint8_t> symbols = random_stream(5, 500, 10);
  const digit_file file(symbols);
  const tiny_scan tiny = tiny_scans[0];
  partial_table first = range_summary(file, 500, 10, tiny, 0, 200);
  partial_table last = range_summary(file, 500, 10, tiny, 300, 500);
  EXPECT_THROW(first.append(range_summary(file, 500, 10, tiny, 250, 300)), scan_error);        // a hole
  EXPECT_THROW(first.append(range_summary(file, 500, 10, tiny, 150, 300)), scan_error);        // an overlap
  EXPECT_THROW((void)range_summary(file, 500, 10, tiny, 0, 200).finish(200, 10), scan_error);  // not the end
  EXPECT_THROW((void)partial_table::from_bytes(last.to_bytes()).finish(500, 10), scan_error);  // not from 0
  EXPECT_THROW(last.append(partial_table()), scan_error);  // nothing follows the end
  first.append(range_summary(file, 500, 10, tiny, 200, 500));
  EXPECT_EQ(table_text(first.finish(500, 10)), reference_text(symbols));
}

// A summary with long gaps, long centres and every kind of count; each of
// its bytes cut off or any one bit of it flipped is refused.
TEST(PartialTable, DamagedBytesRefused) {
  std::vector<uint8_t> symbols = random_stream(8, 20'000, 3);
  plant_run(symbols, 1'000, 60, 1);
  plant_mirror(symbols, 15'000, 200);
  const digit_file file(symbols);
  scan_options options;
  options.base = 3;
  const std::vector<uint8_t> bytes =
      pidromes::scan_files_range(pidromes::input_set(file.fds(), options), 0, symbols.size(), 0, options)
          .to_bytes();
  ASSERT_EQ(table_text(partial_table::from_bytes(bytes).finish(symbols.size(), 3)), reference_text(symbols));
  for (std::size_t size = 0; size < bytes.size(); ++size)
    EXPECT_THROW((void)partial_table::from_bytes(std::span(bytes).first(size)), scan_error) << size;
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_THROW((void)partial_table::from_bytes(longer), scan_error);
  for (std::size_t bit = 0; bit < 8 * bytes.size(); ++bit) {
    std::vector<uint8_t> flipped = bytes;
    flipped[bit / 8] ^= static_cast<uint8_t>(1U << (bit % 8));
    EXPECT_THROW((void)partial_table::from_bytes(flipped), scan_error) << "bit " << bit;
  }
}

// The dense gap counts, 4096 per length, take only their non-zero entries:
// the summary of a million random decimals is a few kilobytes, not the
// 22 * 4096 * 8 bytes of its counters.
TEST(PartialTable, BytesOfRandomDigitsAreSmall) {
  const std::vector<uint8_t> symbols = random_stream(9, 1'000'000, 10);
  const digit_file file(symbols);
  const std::vector<uint8_t> bytes =
      pidromes::scan_files_range(pidromes::input_set(file.fds(), scan_options{}), 0, symbols.size(), 0,
                                 scan_options{})
          .to_bytes();
  EXPECT_LT(bytes.size(), 40'000U);
  EXPECT_EQ(
      table_text(partial_table::from_bytes(bytes).finish(symbols.size(), 10)),
      table_text(pidromes::scan_files(pidromes::input_set(file.fds(), scan_options{}), scan_options{})));
}

}  // namespace
