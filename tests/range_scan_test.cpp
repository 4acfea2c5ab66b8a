// Regular files scanned where they lie against the stream: files written
// to a folder of their own are scanned by scan_range() and scan_files(),
// and their bytes are sent through a pipe, which only the stream reads.
// Blocks are made as small as they can be so that palindromes, white space,
// bad bytes and file edges fall on every block's edge and palindromes
// outgrow its margins and the blocks themselves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "byte_sequence.h"
#include "digit_decoder.h"
#include "generated_streams.h"
#include "pidromes/failure.h"
#include "pidromes/partial_table.h"
#include "pidromes/scan_file.h"
#include "pipe_writer.h"
#include "range_scan.h"
#include "table_text.h"

namespace {

using pidromes::scan_error;
using pidromes::scan_options;

// Blocks of 128 bytes with first margins of 320, the least either can be;
// palindromes past 16 * (128 + 320) bytes outgrow every margin a thread
// tries and are scanned in a grown window.
constexpr std::size_t block_bytes = 128;
constexpr std::size_t widest_margin = 16 * (block_bytes + 320);

scan_options tiny_blocks(unsigned threads) {
  scan_options options;
  options.threads = threads;
  options.tuning = {block_bytes, 16};
  return options;
}

// A file descriptor, closed when it goes.
class open_file {
 public:
  explicit open_file(int fd) : fd_(fd) {}
  explicit open_file(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY)) {
    EXPECT_GE(fd_, 0) << path;
  }
  ~open_file() { close(); }
  open_file(open_file&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  open_file& operator=(open_file&&) = delete;
  open_file(const open_file&) = delete;
  open_file& operator=(const open_file&) = delete;
  int fd() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

uint64_t file_size(int fd) {
  struct stat info {};
  EXPECT_EQ(::fstat(fd, &info), 0);
  return static_cast<uint64_t>(info.st_size);
}

std::string digit_text(const std::vector<uint8_t>& symbols) {
  std::string text;
  text.reserve(symbols.size());
  for (const uint8_t s : symbols) text += static_cast<char>('0' + s);
  return text;
}

// `text` with `gap` put before the bytes at from, from + step, ... short of `to`.
std::string with_gaps(const std::string& text, std::size_t from, std::size_t to, std::size_t step,
                      const std::string& gap) {
  std::string spaced;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i >= from && i < to && (i - from) % step == 0) spaced += gap;
    spaced += text[i];
  }
  return spaced;
}

// A table as text, led by the digits it covers and its base, which fix the
// expected counts of every row.
std::string table_of(pidromes::table_rows&& rows) {
  std::string text =
      "digits " + std::to_string(rows.digits()) + " base " + std::to_string(rows.base()) + "\n";
  for (const std::string& row : table_text(rows)) text += row + "\n";
  return text;
}

std::string error_text(const scan_error& error) {
  return "scan_error in input " + std::to_string(error.input().value_or(0)) + ": " + error.what();
}

// What a scan gave: its table, or the scan_error it threw and the input it placed it in.
template <class Scan>
std::string outcome_of(const Scan& scan) {
  try {
    return table_of(scan());
  } catch (const scan_error& error) {
    return error_text(error);
  }
}

// The stream's outcome for `bytes`, read from a pipe, which can't be read
// again, keeping every digit, in rounds of the default size: only the
// options that say how to read the digits are `options`'.
std::string streamed(const std::string& bytes, const scan_options& options) {
  scan_options stream;
  stream.base = options.base;
  stream.raw = options.raw;
  stream.limit = options.limit;
  stream.pad = options.pad;
  stream.threads = 1;
  stream.keep_every_digit = true;
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  open_file reading(ends[0]);
  std::thread writer([&bytes, writing = open_file(ends[1])]() mutable {
    // A scan that stops early closes its end: a write then fails, and
    // must not end the test process by SIGPIPE.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = ::write(writing.fd(), bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    writing.close();
  });
  std::string outcome = outcome_of([&] { return pidromes::scan_file(reading.fd(), stream); });
  reading.close();
  writer.join();
  return outcome;
}

// scan_file()'s outcome for the file at `path`, read from byte `start` on.
std::string scanned(const std::filesystem::path& path, const scan_options& options, off_t start = 0) {
  const open_file file(path);
  EXPECT_EQ(::lseek(file.fd(), start, SEEK_SET), start);
  const int fd = file.fd();
  return outcome_of([&] { return pidromes::scan_file(fd, options); });
}

// What scan_range() alone gives for the files at `paths` read as one
// sequence, the first from byte `start` on: its table or error.
std::string in_place(const std::vector<std::filesystem::path>& paths, const scan_options& options,
                     uint64_t start = 0) {
  std::vector<open_file> files;
  std::vector<pidromes::detail::extent> extents;
  for (const std::filesystem::path& path : paths) {
    files.emplace_back(path);
    extents.push_back({files.back().fd(), extents.empty() ? start : 0, file_size(files.back().fd())});
  }
  const pidromes::detail::byte_sequence sequence(extents);
  const pidromes::detail::text_decoding decoding(options.base, options.raw);
  pidromes::detail::range_settings settings;
  settings.threads = options.threads;
  settings.block_bytes = options.tuning.block_digits;
  settings.margin_bytes = options.tuning.history_digits / 16;
  try {
    pidromes::partial_table table =
        pidromes::detail::scan_range(sequence, decoding, 0, sequence.size(), std::move(settings));
    const uint64_t digits = table.end_position();
    return table_of(table.finish(digits, options.base));
  } catch (const scan_error& error) {
    return error_text(error);
  }
}

std::string in_place(const std::filesystem::path& path, const scan_options& options, uint64_t start = 0) {
  return in_place(std::vector{path}, options, start);
}

// The file at `path`, from byte `start` on, gives `expected` (the stream's
// outcome) both scanned alone and through scan_file(), on one thread and three.
void expect_every_way(const std::filesystem::path& path, scan_options options, std::size_t start,
                      const std::string& expected, const std::string& context) {
  for (const unsigned threads : {1U, 3U}) {
    options.threads = threads;
    EXPECT_EQ(in_place(path, options, start), expected) << context << " threads " << threads;
    EXPECT_EQ(scanned(path, options, static_cast<off_t>(start)), expected)
        << context << " threads " << threads;
  }
}

// A folder of its own for the files of each test, removed with them.
class InPlaceScan : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "in_place_scan.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::filesystem::path write(const std::string& bytes) {
    std::filesystem::path path = folder_ / ("digits" + std::to_string(files_++));
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(std::filesystem::file_size(path), bytes.size());
    return path;
  }

  // `bytes` written as files cut at `ends` (ascending, the last bytes.size()).
  std::vector<std::filesystem::path> write_pieces(const std::string& bytes,
                                                  const std::vector<std::size_t>& ends) {
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0, at = 0; i < ends.size(); at = ends[i++])
      paths.push_back(write(bytes.substr(at, ends[i] - at)));
    return paths;
  }

 private:
  std::filesystem::path folder_;
  int files_ = 0;
};

// Random digits with every kind of integer part, white space among them
// and ending, in three bases, from the file's start or past a header: the
// in-place scan takes each, and its table is the stream's on 1, 2 and 3
// threads.
TEST_F(InPlaceScan, RandomDigitsAgreeWithTheStream) {
  struct file_case {
    std::string header;  // before the descriptor's offset
    std::string integer_part;
    std::size_t digits;
    unsigned base;
    std::string gap;  // white space before every step-th digit
    std::size_t step;
    std::string ending;
  };
  const file_case cases[] = {
      {"", "3.", 70 * block_bytes - 2, 10, "", 0, ""},  // blocks exactly
      {"", "3.", 9001, 10, "\n", 61, "\n"},
      {"", "-12.", 9002, 10, "\r\n", 127, "\r\n"},  // CR and LF on either side of block edges
      {"", "", 9003, 10, " ", 10, "  \n"},          // leading white space, no integer part
      {"", std::string(63, '7') + ".", 9000, 10, "", 0, "\n"},
      {"", ".", 9000, 10, "\t", 1, "\t\n"},
      {"", "+.", 9000, 10, "", 0, std::string(5000, ' ')},  // blocks of white space only
      {"", "+1.", 9100, 2, "", 0, ""},
      {"", "", 8300, 2, "\n", 64, "\n"},
      {"", "6.", 9200, 7, " \n", 100, "\r\n"},
      {"pi to 9000 places\n", "3.", 9000, 10, "\n", 50, "\n"},
      {std::string(5000, 'x'), "", 8200, 7, "", 0, ""},
  };
  uint32_t seed = 1;
  for (const file_case& c : cases) {
    std::string digits = digit_text(random_stream(seed++, c.digits, c.base));
    if (c.step > 0) digits = with_gaps(digits, 0, digits.size(), c.step, c.gap);
    const std::string body = c.integer_part + digits + c.ending;
    const std::filesystem::path path = write(c.header + body);
    const std::string context = "integer part '" + c.integer_part.substr(0, 8) + "' digits " +
                                std::to_string(c.digits) + " base " + std::to_string(c.base) + " step " +
                                std::to_string(c.step) + " after " + std::to_string(c.header.size()) +
                                " bytes";
    scan_options options = tiny_blocks(1);
    options.base = c.base;
    const std::string expected = streamed(body, options);
    ASSERT_EQ(expected.rfind("digits " + std::to_string(c.digits) + " ", 0), 0U) << context << expected;
    // A margin of 333 starts windows at bytes that are no multiple of 64,
    // inside an integer part among them.
    for (const auto& [threads, margin] : {std::pair{1U, 320U}, std::pair{2U, 333U}, std::pair{3U, 320U}}) {
      options.threads = threads;
      options.tuning.history_digits = uint64_t{16} * margin;
      const std::string run =
          context + " threads " + std::to_string(threads) + " margin " + std::to_string(margin);
      EXPECT_EQ(in_place(path, options, c.header.size()), expected) << run;
      EXPECT_EQ(scanned(path, options, static_cast<off_t>(c.header.size())), expected) << run;
    }
  }
}

// Palindromes far longer than a block, with or without line breaks among
// their digits: those the margins can grow to hold, and those that reach
// past the widest margin, which a grown window scans, give the stream's
// table.
TEST_F(InPlaceScan, LongPalindromesGrowTheMarginsOrOneWindow) {
  struct stream_case {
    std::string name;
    std::vector<uint8_t> symbols;
    unsigned base;
  };
  // Files of 12,000 digits, or 30,000 for palindromes past the widest margin.
  constexpr std::size_t n = 12'000;
  constexpr std::size_t long_n = 30'000;
  const std::size_t past_widest = 2 * widest_margin + 1000;  // reaching half of it either way
  std::vector<stream_case> cases;
  const auto random = [](uint32_t seed, std::size_t size) { return random_stream(seed, size, 10); };
  {
    std::vector<uint8_t> s = random(1, n);
    plant_mirror(s, 3001, 500);  // past the first margin on both sides
    cases.push_back({"even mirror across 8 blocks", s, 10});
  }
  {
    std::vector<uint8_t> s = random(2, n);
    for (std::size_t i = 1; i <= 450; ++i) s[6000 + i] = s[6000 - i];
    cases.push_back({"odd mirror across 7 blocks", s, 10});
  }
  {
    std::vector<uint8_t> s = random(3, n);
    plant_run(s, 5000, 1150, 7);
    cases.push_back({"run across 9 blocks", s, 10});
  }
  {
    std::vector<uint8_t> s = random(4, n);
    plant_run(s, 0, 900, 4);
    plant_run(s, n - 900, 900, 2);
    cases.push_back({"runs from the first digit and to the last", s, 10});
  }
  {
    std::vector<uint8_t> s = random(5, n);
    const uint8_t period[] = {1, 2, 2, 1};
    for (std::size_t i = 4000; i < 5000; ++i) s[i] = period[i % 4];
    for (std::size_t i = 8000; i < 9000; ++i) s[i] = static_cast<uint8_t>(i % 2 == 0 ? 5 : 8);
    cases.push_back({"periodic stretches", s, 10});
  }
  {
    std::vector<uint8_t> s = random(6, long_n);
    plant_run(s, 3000, past_widest, 9);
    cases.push_back({"run past the widest margin", s, 10});
  }
  {
    std::vector<uint8_t> s = random(7, long_n);
    plant_mirror(s, 15'000, past_widest / 2);
    cases.push_back({"mirror past the widest margin", s, 10});
  }
  {
    std::vector<uint8_t> s = random_stream(8, long_n, 2);
    plant_run(s, long_n - past_widest, past_widest, 1);
    cases.push_back({"run to the last digit past the widest margin", s, 2});
  }
  cases.push_back({"Fibonacci word", fibonacci_word(n), 2});
  std::vector<std::size_t> edges;
  for (std::size_t edge = 37 * block_bytes; edge < n; edge += 41 * block_bytes) edges.push_back(edge);
  for (generated_stream& stream : edge_streams(9, n, edges))
    cases.push_back({stream.name, std::move(stream.symbols), stream.base});

  for (const stream_case& c : cases) {
    for (const std::size_t line : {std::size_t{0}, std::size_t{50}}) {
      std::string digits = digit_text(c.symbols);
      if (line > 0) digits = with_gaps(digits, line, digits.size(), line, "\n");
      const std::string body = "1." + digits + "\n";
      const std::filesystem::path path = write(body);
      scan_options options = tiny_blocks(1);
      options.base = c.base;
      const std::string expected = streamed(body, options);
      const std::string context = c.name + (line > 0 ? " in lines" : "");
      ASSERT_EQ(expected.rfind("digits " + std::to_string(c.symbols.size()) + " ", 0), 0U) << context;
      for (const unsigned threads : {1U, 3U}) {
        options.threads = threads;
        EXPECT_EQ(in_place(path, options), expected) << context << " threads " << threads;
        EXPECT_EQ(scanned(path, options), expected) << context << " threads " << threads;
      }
    }
  }
}

// A run crossing most of the blocks gives the stream's table on one
// thread or three, on its own or beside a long mirror.
TEST_F(InPlaceScan, RunsAcrossManyBlocksAgreeWithTheStream) {
  std::vector<uint8_t> symbols = random_stream(11, 12'000, 10);
  plant_run(symbols, 2000, 8000, 3);
  std::vector<uint8_t> both = random_stream(12, 12'000, 10);
  plant_run(both, 500, 5000, 3);
  plant_mirror(both, 9000, 2500);
  for (const std::vector<uint8_t>* s : {&symbols, &both}) {
    const std::string body = "3." + digit_text(*s) + "\n";
    const std::filesystem::path path = write(body);
    for (const unsigned threads : {1U, 3U}) {
      const scan_options options = tiny_blocks(threads);
      const std::string expected = streamed(body, options);
      EXPECT_EQ(in_place(path, options), expected) << "threads " << threads;
      EXPECT_EQ(scanned(path, options), expected) << "threads " << threads;
    }
  }
}

// In raw mode every byte after the first two read is a symbol, whatever
// its value.
TEST_F(InPlaceScan, RawFilesTakeEveryByteAfterTheSecond) {
  struct raw_case {
    std::string name;
    std::string header;  // before the descriptor's offset
    std::string bytes;
    unsigned base;
    bool stays_in_place;  // else it reaches past the widest margin
  };
  (void)&raw_case::stays_in_place;
  const auto random_bytes = [](uint32_t seed, std::size_t n, const std::string& alphabet) {
    std::string bytes;
    for (const uint8_t s : random_stream(seed, n, static_cast<unsigned>(alphabet.size())))
      bytes += alphabet[s];
    return bytes;
  };
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  std::string long_ones = random_bytes(3, 20'000, every_byte);
  std::fill_n(long_ones.begin() + 4000, 1100, '\xFF');
  std::copy_n(long_ones.rbegin() + 5000, 700, long_ones.begin() + 15'000);  // a mirror centred at 15,000
  std::string past_widest = random_bytes(4, 20'000, "\r\n");
  std::fill_n(past_widest.begin() + 2000, 2 * widest_margin + 100, ' ');
  const raw_case cases[] = {
      {"every byte value", "", random_bytes(1, 20'000, every_byte), 10, true},
      {"a run and a mirror of bytes", "", long_ones, 10, true},
      {"CR and LF", "", random_bytes(2, 10'000, "\r\n"), 2, true},
      {"the least file taken in place", "", random_bytes(5, 8192, "3.14 \n"), 7, true},
      {"past a header", "header", random_bytes(6, 9000, std::string("01\0", 3)), 10, true},
      {"a run past the widest margin", "", past_widest, 7, false},
  };
  for (const raw_case& c : cases) {
    const std::filesystem::path path = write(c.header + c.bytes);
    scan_options options = tiny_blocks(1);
    options.raw = true;
    options.base = c.base;
    const std::string expected = streamed(c.bytes, options);
    ASSERT_EQ(expected.rfind("digits " + std::to_string(c.bytes.size() - 2) + " ", 0), 0U) << c.name;
    expect_every_way(path, options, c.header.size(), expected, c.name);
  }
}

// A limit ends the digits wherever it falls: inside a run or a mirror, at
// a block's edge, short of a bad byte (which is then never read) or past
// it, or past the file's end, with or without a pad; in raw mode too,
// where the limit says where the digits end.
TEST_F(InPlaceScan, LimitEndsTheDigitsWhereverItFalls) {
  std::vector<uint8_t> symbols = random_stream(11, 20'000, 10);
  plant_run(symbols, 8800, 400, 3);  // across the limit of 9000
  plant_mirror(symbols, 3200, 250);  // a limit of 3300 cuts it
  const std::string clean_text = "3." + digit_text(symbols) + "\n";
  const uint64_t bad = 15'000;
  std::string bad_text = clean_text;
  bad_text[2 + bad] = 'e';
  std::string raw_text = clean_text;
  for (std::size_t i = 0; i < raw_text.size(); i += 7) raw_text[i] = static_cast<char>(0xF0 + i % 3);
  enum class file { clean, with_bad, raw };
  const std::string* const texts[] = {&clean_text, &bad_text, &raw_text};
  const std::filesystem::path paths[] = {write(clean_text), write(bad_text), write(raw_text)};
  struct limit_case {
    uint64_t limit;
    std::optional<uint8_t> pad;
    file kind;
  };
  const uint64_t raw_digits = raw_text.size() - 2;
  const uint64_t least = 8192;  // the least the in-place scan once took
  const limit_case cases[] = {
      {0, std::nullopt, file::clean},
      {1, std::nullopt, file::clean},
      {2, std::nullopt, file::clean},
      {127, std::nullopt, file::clean},
      {3300, std::nullopt, file::clean},
      {9000, std::nullopt, file::clean},
      {bad, std::nullopt, file::with_bad},
      {bad + 1, std::nullopt, file::with_bad},
      {30'000, uint8_t{4}, file::clean},
      {30'000, std::nullopt, file::clean},
      {2, std::nullopt, file::raw},
      {least - 3, std::nullopt, file::raw},
      {least - 2, std::nullopt, file::raw},
      {3300, std::nullopt, file::raw},
      {9000, std::nullopt, file::raw},
      {9000, uint8_t{4}, file::raw},
      {raw_digits, std::nullopt, file::raw},
      {raw_digits, uint8_t{4}, file::raw},
      {raw_digits + 1, std::nullopt, file::raw},
      {raw_digits + 1, uint8_t{4}, file::raw},
  };
  for (const limit_case& c : cases) {
    const auto index = static_cast<std::size_t>(c.kind);
    for (const unsigned threads : {1U, 3U}) {
      scan_options options = tiny_blocks(threads);
      options.raw = c.kind == file::raw;
      options.limit = c.limit;
      options.pad = c.pad;
      EXPECT_EQ(scanned(paths[index], options), streamed(*texts[index], options))
          << "limit " << c.limit << " raw " << options.raw << " threads " << threads;
    }
  }
}

// A byte that is no digit, white space or integer part ends the scan with
// the error the stream gives, naming the first such byte, wherever it lies:
// inside a block or on its edge, among the first bytes or the last, past a
// header (offsets count from where the file is read).
TEST_F(InPlaceScan, BadBytesNamedAsTheStreamNamesThem) {
  using change = std::function<void(std::string&)>;
  struct error_case {
    std::string name;
    std::string header;  // before the descriptor's offset
    std::string integer_part;
    change put_bad;  // into the integer part, 20,000 digits and "\n"
    unsigned base;
    bool may_leave;  // a palindrome past the widest margin comes first
  };
  const auto put = [](std::size_t at, const std::string& bytes) -> change {
    return [at, bytes](std::string& text) { text.replace(at, bytes.size(), bytes); };
  };
  const std::size_t past_widest = 2 * widest_margin + 1000;
  const error_case cases[] = {
      {"a letter deep inside", "", "3.", put(10'000, "x"), 10, false},
      {"a NUL byte", "", "3.", put(12'345, std::string(1, '\0')), 10, false},
      {"a digit of a larger base", "", "3.", put(11'111, "9"), 7, false},
      {"a second point", "", "3.", put(9000, "."), 10, false},
      {"two letters", "", "3.",
       [](std::string& text) {
         text[7000] = 'a';
         text[14'000] = 'b';
       },
       10, false},
      {"a letter on a block's first byte", "", "3.", put(50 * block_bytes, "x"), 10, false},
      {"a letter on a block's last byte", "", "3.", put(60 * block_bytes - 1, "x"), 10, false},
      {"a letter in the last 4 KiB", "", "3.", put(19'900, "x"), 10, false},
      {"a letter just before the ending", "", "3.", put(20'001, "x"), 10, false},
      {"a letter in the integer part", "", "3.", put(1, "x"), 10, false},
      {"a sign and no point", "", "-", [](std::string&) {}, 10, false},
      {"a point at byte 64", "", "", put(64, "."), 10, false},
      {"a letter past a header", "header\n", "3.", put(10'000, "x"), 10, false},
      {"a letter after a run past the widest margin", "", "3.",
       [&](std::string& text) {
         text.replace(2000, past_widest, std::string(past_widest, '5'));
         text[18'000] = 'x';
       },
       10, true},
  };
  uint32_t seed = 20;
  for (const error_case& c : cases) {
    std::string body = c.integer_part + digit_text(random_stream(seed++, 20'000, c.base)) + "\n";
    c.put_bad(body);
    const std::filesystem::path path = write(c.header + body);
    scan_options options = tiny_blocks(1);
    options.base = c.base;
    const std::string expected = streamed(body, options);
    ASSERT_EQ(expected.rfind("scan_error in input 0: byte offset ", 0), 0U) << c.name << expected;
    expect_every_way(path, options, c.header.size(), expected, c.name);
  }
}

// A file of white space but for fewer than two digits, however long, and
// two digits far apart, give the stream's table.
TEST_F(InPlaceScan, FewDigitsAmongMuchWhiteSpace) {
  struct few_case {
    std::string name;
    std::string bytes;
  };
  const std::string wide(2 * widest_margin, ' ');
  const few_case cases[] = {
      {"no digit", "3." + std::string(9000, ' ')},
      {"one digit", "3." + std::string(9000, '\n') + "7"},
      {"two digits apart",
       std::string(4000, ' ') + "1" + std::string(200, '\n') + "1" + std::string(4000, ' ')},
      {"two digits together", std::string(4000, '\n') + "12" + std::string(4200, ' ')},
      {"two digits at the ends", "1" + wide + "1"},
      {"white space past the widest margin, then digits", wide + "12\r\n"},
      {"digits, then white space past the widest margin",
       "3." + digit_text(random_stream(50, 2000, 10)) + wide},
  };
  for (const few_case& c : cases) {
    const std::filesystem::path path = write(c.bytes);
    for (const unsigned threads : {1U, 3U}) {
      const scan_options options = tiny_blocks(threads);
      const std::string expected = streamed(c.bytes, options);
      ASSERT_EQ(expected.rfind("digits ", 0), 0U) << c.name << expected;
      EXPECT_EQ(in_place(path, options), expected) << c.name;
      EXPECT_EQ(scanned(path, options), expected) << c.name;
    }
  }
}

// Progress counts the bytes read from the file's start up to at most its
// size, never going back, whether the file is small, in lines, raw, or
// holds a run that a grown window scans.
TEST_F(InPlaceScan, ProgressNeverGoesBack) {
  struct progress_case {
    std::string name;
    std::string bytes;
    bool raw;
    std::size_t trailing;  // white space the last report may fall short by
  };
  // Blocks of 4096 bytes with first margins of 320.
  constexpr std::size_t block = 4096;
  const std::size_t past_widest = std::size_t{2} * 16 * (block + 320) + 1000;
  const std::string digits = digit_text(random_stream(30, 30'000, 10));
  const std::size_t stream_block = std::size_t{4} << 20;
  std::vector<uint8_t> long_symbols = random_stream(31, stream_block + stream_block / 4, 10);
  plant_run(long_symbols, stream_block + stream_block / 16, past_widest, 6);
  const progress_case cases[] = {
      {"in place", "3." + digits + "\r\n", false, 2},
      {"in place, in lines", with_gaps("3." + digits, 80, 30'002, 80, "\n"), false, 0},
      {"raw", "3." + digits, true, 0},
      {"small", digits.substr(0, 8191), false, 0},
      {"a run past the widest margin", "3." + digit_text(long_symbols) + "\n", false, 1},
  };
  for (const progress_case& c : cases) {
    const std::filesystem::path path = write(c.bytes);
    for (const unsigned threads : {1U, 3U}) {
      scan_options options;
      options.threads = threads;
      options.tuning = {block, 16};
      options.raw = c.raw;
      std::vector<pidromes::scan_progress> reports;
      options.progress = [&reports](const pidromes::scan_progress& p) { reports.push_back(p); };
      EXPECT_EQ(scanned(path, options).rfind("digits ", 0), 0U) << c.name;
      ASSERT_FALSE(reports.empty()) << c.name;
      for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].bytes_total, c.bytes.size()) << c.name;
        if (i > 0) {
          EXPECT_GE(reports[i].bytes_read, reports[i - 1].bytes_read)
              << c.name << " threads " << threads << " report " << i;
        }
      }
      EXPECT_LE(reports.back().bytes_read, c.bytes.size()) << c.name;
      EXPECT_GE(reports.back().bytes_read, c.bytes.size() - c.trailing) << c.name;
    }
  }
}

// A file that shrank after the scan learned its size is a read error, on
// any thread, not the end of the process nor a file of fewer digits: cut
// at a page's end or inside a page, where the rest of the page would read
// as zeros if the file were mapped.
TEST_F(InPlaceScan, FileShrunkUnderTheScanIsAnInputError) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::string body = "3." + digit_text(random_stream(40, 5 * page, 10));
  for (const std::size_t cut : {2 * page, 2 * page + 1000}) {
    for (const unsigned threads : {1U, 3U}) {
      const std::filesystem::path path = write(body);
      const open_file file(path);
      const pidromes::detail::byte_sequence sequence({{file.fd(), 0, body.size()}});
      const pidromes::detail::text_decoding decoding(10, false);
      pidromes::detail::range_settings settings;
      settings.threads = threads;
      settings.block_bytes = 128;
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut)), 0);
      EXPECT_THROW(
          (void)pidromes::detail::scan_range(sequence, decoding, 0, body.size(), std::move(settings)),
          scan_error)
          << "cut at " << cut << " threads " << threads;
    }
  }
}

// A second file that shrinks after the scan opened it, read raw after a
// first small one, is a read error placed in it, not zeros and success.
TEST_F(InPlaceScan, RawFileShrunkAfterAnotherIsAnInputError) {
  const std::filesystem::path small = write("3.14");
  // Long enough that the other threads can't have read every block before
  // the caller's first join cuts it, however the threads are scheduled.
  const std::string body = digit_text(random_stream(42, 2'000'000, 10));
  for (const unsigned threads : {1U, 3U}) {
    const std::filesystem::path path = write(body);
    const open_file first(small);
    const open_file second(path);
    scan_options options = tiny_blocks(threads);
    options.raw = true;
    const int fds[] = {first.fd(), second.fd()};
    bool cut = false;
    options.progress = [&](const pidromes::scan_progress&) {
      if (!cut) cut = ::truncate(path.c_str(), 5000) == 0;
    };
    try {
      (void)pidromes::scan_files(pidromes::input_set(fds, options), options);
      ADD_FAILURE() << "threads " << threads << ": no error";
    } catch (const scan_error& error) {
      EXPECT_EQ(error.input().value_or(SIZE_MAX), 1U) << threads;
      EXPECT_STREQ(error.what(), "reading failed: the file shrank while it was read") << threads;
    }
  }
}

}  // namespace

namespace {

// Digits as text or raw bytes, with mirrors and runs, cut into files at
// random places: the first file empty or a byte long among them, as raw
// mode's two skipped bytes may lie in several files.
struct split_input {
  std::string bytes;
  std::vector<std::size_t> cuts;  // the files' ends, ascending, the last bytes.size()
};

split_input random_split(uint32_t seed, bool raw) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> symbols = random_stream(seed, 3000 + generator() % 9000, 10);
  plant_mirror(symbols, 500 + generator() % 2000, 200 + generator() % 3000);
  plant_run(symbols, generator() % symbols.size(), generator() % 7000,
            static_cast<uint8_t>(generator() % 10));
  split_input input;
  input.bytes = (raw ? "" : "3.") + digit_text(symbols);
  if (!raw && generator() % 2 == 0) input.bytes = with_gaps(input.bytes, 2, input.bytes.size(), 61, "\n");
  const std::size_t first = generator() % 3 == 0 ? generator() % 2 : generator() % 300;
  input.cuts.push_back(first);
  for (std::size_t files = generator() % 5; files > 0; --files)
    input.cuts.push_back(generator() % input.bytes.size());
  std::sort(input.cuts.begin() + 1, input.cuts.end());
  for (std::size_t i = 1; i < input.cuts.size(); ++i)
    input.cuts[i] = std::max(input.cuts[i], input.cuts[i - 1]);
  input.cuts.push_back(input.bytes.size());
  return input;
}

}  // namespace

// Random digits with mirrors and runs cut into up to six files, scanned
// where they lie in blocks of the least size against the stream of the same
// bytes, as text and raw, with and without a limit, on one thread or three.
TEST_F(InPlaceScan, SeveralFilesAgreeWithTheStream) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    const bool raw = seed % 3 == 0;
    const split_input input = random_split(seed, raw);
    const std::vector<std::filesystem::path> paths = write_pieces(input.bytes, input.cuts);
    scan_options options = tiny_blocks(1 + seed % 3);
    options.raw = raw;
    if (seed % 4 == 1) options.limit = input.bytes.size() / 3;
    const std::string expected = streamed(input.bytes, options);
    ASSERT_EQ(expected.rfind("digits ", 0), 0U) << seed << expected;
    std::vector<open_file> files;
    std::vector<int> fds;
    for (const std::filesystem::path& path : paths) fds.push_back(files.emplace_back(path).fd());
    const std::string got =
        outcome_of([&] { return pidromes::scan_files(pidromes::input_set(fds, options), options); });
    EXPECT_EQ(got, expected) << "seed " << seed << " files " << paths.size() << " first "
                             << input.cuts.front() << " raw " << raw;
    if (!options.limit) {
      EXPECT_EQ(in_place(paths, options), expected) << "seed " << seed;
    }
  }
}

// The same files scanned in byte ranges, each on its own as a rank of a
// job scans it (counting from its first byte, moved into place by the
// digits before it, counted on their own), joined in order: the table of
// the whole, wherever the ranges end, inside mirrors and runs among them.
TEST_F(InPlaceScan, RangesJoinedGiveTheWholeTable) {
  for (uint32_t seed = 30; seed <= 45; ++seed) {
    const bool raw = seed % 4 == 0;
    const split_input input = random_split(seed, raw);
    const std::vector<std::filesystem::path> paths = write_pieces(input.bytes, input.cuts);
    std::vector<open_file> files;
    std::vector<int> fds;
    for (const std::filesystem::path& path : paths) fds.push_back(files.emplace_back(path).fd());
    scan_options options = tiny_blocks(1 + seed % 2);
    options.raw = raw;
    const std::string expected =
        outcome_of([&] { return pidromes::scan_files(pidromes::input_set(fds, options), options); });
    ASSERT_EQ(expected, streamed(input.bytes, options)) << seed;
    std::mt19937 generator(seed);
    const pidromes::input_set inputs(fds, options);
    std::vector<uint64_t> edges = {0};
    for (std::size_t r = 1 + generator() % 5; r > 0; --r)
      edges.push_back(inputs.start_least() + generator() % (input.bytes.size() - inputs.start_least()));
    std::sort(edges.begin(), edges.end());
    edges.push_back(input.bytes.size());
    std::optional<pidromes::partial_table> joined;
    uint64_t digits = 0;
    for (std::size_t r = 0; r + 1 < edges.size(); ++r) {
      pidromes::partial_table part =
          pidromes::scan_files_range(inputs, edges[r], edges[r + 1], edges[r], options);
      pidromes::digit_count count;
      pidromes::count_digits(inputs, edges[r], edges[r + 1], options, count);
      ASSERT_EQ(part.end_position() - part.first_position(), count.digits) << seed << " range " << r;
      part.move_to(digits);
      digits += count.digits;
      if (joined) {
        joined->append(std::move(part));
      } else {
        joined = std::move(part);
      }
    }
    EXPECT_EQ(table_of(joined->finish(digits, options.base)), expected) << "seed " << seed;
  }
}

// A bad byte deep in a chunk stops the count with the digits before it and the chunk's first byte:
// what a rank of a job weighs against the limit, which a bad byte past it must not end.
TEST_F(InPlaceScan, CountStopsAtABadByteWithTheDigitsBeforeIt) {
  std::string bytes = "3." + std::string(5000, '7');
  bytes[3000] = 'x';
  const std::vector<std::filesystem::path> paths = write_pieces(bytes, {200, bytes.size()});
  std::vector<open_file> files;
  std::vector<int> fds;
  for (const std::filesystem::path& path : paths) fds.push_back(files.emplace_back(path).fd());
  const scan_options options = tiny_blocks(1);
  const pidromes::input_set inputs(fds, options);
  pidromes::digit_count count;
  EXPECT_THROW(pidromes::count_digits(inputs, 128, bytes.size(), options, count), scan_error);
  EXPECT_EQ(count.digits, 3000U - 128U);
  EXPECT_EQ(count.stopped_at, 128U);
  pidromes::count_digits(inputs, 128, 3000, options, count);
  EXPECT_EQ(count.digits, 3000U - 128U);
}

// Only regular files divide into ranges: a pipe handed to the range scan or the count is the
// caller's mistake, not a failure of the input.
// A stop asked for ends the scan at the next block taken in, as a cancelled scan_error, from a
// file and from a pipe, on one thread and three; asked before the scan starts, it ends at the
// first.
TEST_F(InPlaceScan, CancelEndsTheScanAtTheNextBlock) {
  const std::string bytes = "3." + digit_text(random_stream(40, 400 * 4096, 10)) + "\n";
  const std::filesystem::path path = write(bytes);
  for (const bool piped : {false, true}) {
    for (const unsigned threads : {1U, 3U}) {
      for (const std::size_t stop_at : {0U, 3U}) {
        std::stop_source stop;
        scan_options options;
        options.threads = threads;
        options.tuning = {4096, 4096};
        options.cancel = stop.get_token();
        std::size_t reports = 0;
        options.progress = [&](const pidromes::scan_progress&) {
          if (++reports == stop_at) stop.request_stop();
        };
        if (stop_at == 0) stop.request_stop();
        const auto scan = [&options](int fd) {
          try {
            (void)pidromes::scan_file(fd, options);
            return std::string("no error");
          } catch (const scan_error& error) {
            return std::string(error.kind() == pidromes::error_kind::cancelled ? "cancelled: " : "other: ") +
                   error.what();
          }
        };
        std::string outcome;
        if (piped) {
          std::size_t sent = 0;
          outcome = through_pipe([&] { return std::exchange(sent, 1) == 0 ? bytes : std::string(); }, scan);
        } else {
          outcome = scan(open_file(path).fd());
        }
        const std::string context = std::string(piped ? "pipe" : "file") + " threads " +
                                    std::to_string(threads) + " stop at " + std::to_string(stop_at);
        EXPECT_EQ(outcome, "cancelled: the scan was cancelled") << context;
        EXPECT_EQ(reports, stop_at) << context;
      }
    }
  }
}

TEST(RangeContract, PipesDontDivide) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  {
    const pidromes::scan_options options;
    const pidromes::input_set inputs({&ends[0], 1}, options);
    EXPECT_FALSE(inputs.regular());
    EXPECT_THROW((void)pidromes::scan_files_range(inputs, 0, 1, 0, options), std::logic_error);
    pidromes::digit_count count;
    EXPECT_THROW(pidromes::count_digits(inputs, 0, 1, options, count), std::logic_error);
  }
  ::close(ends[0]);
  ::close(ends[1]);
}

// Any stretch decoded from a byte where decoding may start, across file
// edges, gives the digits the whole sequence gives there: the read-back a
// window reaching before its block relies on, against plain decoding.
TEST_F(InPlaceScan, StretchesDecodeAsTheWhole) {
  for (uint32_t seed = 50; seed <= 60; ++seed) {
    const bool raw = seed % 2 == 0;
    const split_input input = random_split(seed, raw);
    const std::vector<std::filesystem::path> paths = write_pieces(input.bytes, input.cuts);
    std::vector<open_file> files;
    std::vector<pidromes::detail::extent> extents;
    for (const std::filesystem::path& path : paths) {
      files.emplace_back(path);
      extents.push_back({files.back().fd(), 0, file_size(files.back().fd())});
    }
    const pidromes::detail::byte_sequence sequence(extents);
    const pidromes::detail::text_decoding decoding(10, raw);
    // Plain: one decoder over all the bytes, the digits before each byte noted.
    const auto all = std::span(reinterpret_cast<const uint8_t*>(input.bytes.data()), input.bytes.size());
    pidromes::digit_decoder plain(10, raw);
    std::vector<uint8_t> whole(all.size() + pidromes::digit_decoder::most_held);
    std::vector<std::size_t> before(all.size() + 1);
    std::size_t n = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      before[i] = n;
      n += plain.decode(all.subspan(i, 1), std::span(whole).subspan(n), SIZE_MAX);
    }
    before[all.size()] = n;
    std::mt19937 generator(seed);
    for (int probe = 0; probe < 200; ++probe) {
      const uint64_t least = decoding.settled_from();
      const uint64_t from = probe == 0 ? 0 : least + generator() % (all.size() - least);
      const uint64_t to = from + generator() % (all.size() - from + 1);
      std::vector<uint8_t> out(decoding.most_symbols(static_cast<std::size_t>(to - from)));
      sequence.read(from, {out.data(), static_cast<std::size_t>(to - from)});
      const std::unique_ptr<pidromes::detail::symbol_pieces> pieces = decoding.start(sequence, from);
      // In two pieces, as windows decode the bytes before, in and after a block.
      const std::size_t middle = static_cast<std::size_t>((to - from) / 2);
      std::size_t got = pieces->decode({out.data(), middle}, out, SIZE_MAX);
      got += pieces->decode({out.data() + middle, static_cast<std::size_t>(to - from) - middle},
                            std::span(out).subspan(got), SIZE_MAX);
      ASSERT_EQ(got, before[to] - before[from]) << seed << " from " << from << " to " << to;
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got),
                             whole.begin() + static_cast<std::ptrdiff_t>(before[from])))
          << seed << " from " << from << " to " << to;
    }
  }
}
