// Palindromes longer than a stream keeps: a stream that keeps only a
// little history counts them exactly or refuses them, never a wrong row;
// scan_file on regular files, which are read again, against a scan keeping
// every digit, and the refusal of what can't be read again.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "generated_streams.h"
#include "pidromes/digit_decoder.h"
#include "pidromes/failure.h"
#include "pidromes/scan_file.h"
#include "pidromes/stream_scanner.h"
#include "reference_palindromes.h"
#include "table_text.h"

namespace {

using pidromes::reach_error;
using pidromes::stream_scanner;

struct tiny_stream {
  unsigned threads;
  uint64_t round_digits, min_block_digits, history_digits;
};

const tiny_stream tiny_streams[] = {{1, 60, 4, 8}, {2, 128, 8, 16}, {3, 333, 16, 1}, {2, 97, 1, 50}};

// Streams whose long palindromes straddle round ends are either counted
// exactly or refused with reach_error: never a wrong row.
TEST(ReadBack, WithoutItRefusedOrExact) {
  constexpr std::size_t n = 1500;
  uint32_t seed = 40;
  int refused = 0;
  for (const tiny_stream& tiny : tiny_streams) {
    for (const generated_stream& stream :
         edge_streams(seed++, n, {tiny.round_digits, 3 * tiny.round_digits})) {
      stream_scanner::settings settings;
      settings.threads = tiny.threads;
      settings.round_digits = tiny.round_digits;
      settings.min_block_digits = tiny.min_block_digits;
      settings.history_digits = tiny.history_digits;
      stream_scanner scanner(settings);
      try {
        for (std::size_t at = 0; at < stream.symbols.size(); at += 50) {
          scanner.feed(
              std::span<const uint8_t>(stream.symbols).subspan(at, std::min<std::size_t>(50, n - at)));
        }
        EXPECT_EQ(table_text(scanner.finish(10)), reference_text(stream.symbols)) << stream.name;
      } catch (const reach_error&) {
        ++refused;
      }
    }
  }
  EXPECT_GT(refused, 0);
}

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

std::vector<std::string> file_rows(int fd, const pidromes::scan_options& options) {
  EXPECT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  return table_text(pidromes::scan_files({&fd, 1}, options));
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
  stream_scanner::settings keep_all;
  keep_all.keep_all = true;
  stream_scanner whole(keep_all);
  whole.feed(digits);
  const std::vector<std::string> expected = table_text(whole.finish(10));

  pidromes::scan_options options;
  options.threads = 2;
  options.tuning = {1 << 13, 1 << 12};
  EXPECT_EQ(file_rows(file.fd(), options), expected);
  options.keep_every_digit = true;
  EXPECT_EQ(file_rows(file.fd(), options), expected);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::thread writer([&] {
    // A reader that stops early must not end the test process with SIGPIPE.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    // In small pieces with a pause after each, so that the pipe's rounds
    // are short however fast the reader is, and the long mirror can't fit
    // in one round.
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = ::write(ends[1], text.data() + at, std::min<std::size_t>(16384, text.size() - at));
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::close(ends[1]);
  });
  options.keep_every_digit = false;
  try {
    (void)pidromes::scan_files({&ends[0], 1}, options);
    ADD_FAILURE() << "a palindrome past the history kept was counted through a pipe";
  } catch (const reach_error& error) {
    // Which mirror is met first depends on where the pipe's rounds end; the
    // message names its centre exactly, and a digit its left half reaches.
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
  ::close(ends[0]);  // the writer ends on a broken pipe, if it had not ended
  writer.join();
}

}  // namespace
