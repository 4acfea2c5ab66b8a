// Palindromes longer than a pipe keeps: a pipe that keeps only a little
// history counts them exactly or refuses them, never a wrong row; scan_file
// on regular files, which are read again, against a pipe keeping every
// digit, and the refusal of what can't be read again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "generated_streams.h"
#include "pidromes/failure.h"
#include "pidromes/scan_file.h"
#include "pipe_writer.h"
#include "reference_palindromes.h"
#include "table_text.h"

namespace {

using pidromes::scan_error;
// A digit file as pidromes-scan reads it: an integer part, then the digits
// with white space of every kind between them at random.
std::string digit_text(const std::vector<uint8_t>& symbols, const std::string& integer_part, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string text = integer_part;
  const char* const white[] = {" ", "\n", "\r\n", "\t", "  \n"};
  for (const uint8_t s : symbols) {
    text += static_cast<char>(s < 10 ? '0' + s : 'a' + s - 10);
    if (generator() % 7 == 0) text += white[generator() % 5];
  }
  return text;
}

// A temporary file holding `bytes`, closed when it goes.
struct temporary_file {
  explicit temporary_file(const std::string& bytes) : file(std::tmpfile()) {
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    EXPECT_EQ(std::fflush(file), 0);
  }
  ~temporary_file() { std::fclose(file); }
  temporary_file(const temporary_file&) = delete;
  temporary_file& operator=(const temporary_file&) = delete;
  int fd() const { return fileno(file); }
  std::FILE* file;
};

// Writes `text` into a pipe in pieces of `piece` bytes with `pause` after each, while `scan`
// reads it (through_pipe).
template <typename Scan>
auto in_pieces_through_pipe(const std::string& text, std::size_t piece, std::chrono::microseconds pause,
                            const Scan& scan) {
  std::size_t at = 0;
  const auto next = [&] {
    if (at > 0 && at < text.size() && pause.count() > 0) std::this_thread::sleep_for(pause);
    const std::string taken = text.substr(at, piece);
    at += taken.size();
    return taken;
  };
  return through_pipe(next, scan);
}

std::vector<std::string> piped_rows(const std::string& text, const pidromes::scan_options& options) {
  return in_pieces_through_pipe(text, 65536, std::chrono::microseconds(0),
                                [&](int fd) { return table_text(pidromes::scan_file(fd, options)); });
}

struct tiny_pipe {
  unsigned threads;
  pidromes::scan_tuning tuning;
};

// Blocks of the least bytes (128) with margins of 320, or more; histories shorter than the widest
// margin and longer.
const tiny_pipe tiny_pipes[] = {{1, {8, 8}}, {2, {16, 16}}, {3, {41, 1}}, {2, {200, 6000}}};

// Streams whose long palindromes straddle block ends are either counted exactly or refused with
// beyond_history: never a wrong row.
TEST(ReadBack, ThroughAPipeRefusedOrExact) {
  constexpr std::size_t n = 6'000;
  uint32_t seed = 40;
  int refused = 0, counted = 0;
  for (const tiny_pipe& tiny : tiny_pipes) {
    for (const generated_stream& stream : edge_streams(seed++, n, {2'000, 4'000})) {
      pidromes::scan_options options;
      options.threads = tiny.threads;
      options.tuning = tiny.tuning;
      options.base = stream.base;
      try {
        EXPECT_EQ(piped_rows(digit_text(stream.symbols, "", seed), options), reference_text(stream.symbols))
            << stream.name;
        ++counted;
      } catch (const scan_error& error) {
        ASSERT_EQ(error.kind(), pidromes::error_kind::beyond_history) << error.what();
        ++refused;
      }
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(counted, 0);
}

std::vector<std::string> file_rows(int fd, const pidromes::scan_options& options) {
  EXPECT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  return table_text(pidromes::scan_file(fd, options));
}

// A regular file with white space, more blocks than one and palindromes far
// longer than the history, counted as a scan keeping every digit counts it;
// the same bytes through a pipe are refused, naming the centre.
TEST(ScanFile, RegularFileReadBackRatherThanRefused) {
  std::vector<uint8_t> digits = random_stream(21, 6'000'000, 10);
  // Past the first block of the file, and longer than anything one read of
  // the pipe brings, however far the writer gets ahead of the reader.
  plant_mirror(digits, 4'000'000, 1'500'000);
  plant_mirror(digits, 1'000'000, 20'000);
  plant_run(digits, 3'000'000, 50'000, 4);
  const std::string text = digit_text(digits, "3.", 3);
  const temporary_file file(text);
  pidromes::scan_options options;
  options.threads = 2;
  options.tuning = {1 << 13, 1 << 12};
  options.keep_every_digit = true;
  const std::vector<std::string> expected = piped_rows(text, options);

  options.keep_every_digit = false;
  EXPECT_EQ(file_rows(file.fd(), options), expected);
  options.keep_every_digit = true;
  EXPECT_EQ(file_rows(file.fd(), options), expected);

  options.keep_every_digit = false;
  try {
    // In small pieces with a pause after each, however fast the reader is.
    (void)in_pieces_through_pipe(text, 16384, std::chrono::microseconds(200),
                                 [&](int fd) { return pidromes::scan_file(fd, options); });
    ADD_FAILURE() << "a palindrome past the history kept was counted through a pipe";
  } catch (const scan_error& error) {
    ASSERT_EQ(error.kind(), pidromes::error_kind::beyond_history) << error.what();
    // Which mirror is met first depends on the history kept; the message
    // names its centre exactly, and a digit its left half reaches.
    const std::string message = error.what();
    bool named = false;
    for (const uint64_t centre : {uint64_t{1'000'000}, uint64_t{4'000'000}}) {
      const std::string prefix = "a palindrome centred between digits " + std::to_string(centre) + " and " +
                                 std::to_string(centre + 1) + " reaches back to digit ";
      if (message.rfind(prefix, 0) != 0) continue;
      named = true;
      const uint64_t reached = std::stoull(message.substr(prefix.size()));
      EXPECT_GT(reached, centre - (centre == 1'000'000 ? 20'000 : 1'500'000)) << message;
      EXPECT_LE(reached, centre) << message;
      EXPECT_NE(message.find(" or further, past the digits kept in memory, and this input can't be read "
                             "again: give the digits as a regular file to count it"),
                std::string::npos)
          << message;
    }
    EXPECT_TRUE(named) << message;
  }
}

}  // namespace
