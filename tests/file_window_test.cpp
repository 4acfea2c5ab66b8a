// Mapped blocks of a regular file: their bytes are the file's, and a file
// that shrank under its mapping gives input_error where reading it would
// otherwise end the process by SIGBUS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "file_window.h"
#include "pidromes/failure.h"

namespace {

struct temporary {
  std::FILE* file = std::tmpfile();
  ~temporary() { std::fclose(file); }
  temporary() = default;
  temporary(const temporary&) = delete;
  temporary& operator=(const temporary&) = delete;
  int fd() const { return fileno(file); }
};

TEST(FileWindow, MapsTheBytesAskedFor) {
  const temporary file;
  std::string text;
  for (int i = 0; i < 20'000; ++i) text += static_cast<char>('0' + i % 7);
  ASSERT_EQ(::write(file.fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  for (const auto& [offset, length] :
       {std::pair<uint64_t, std::size_t>{0, 20'000}, {1, 10}, {4095, 2}, {4096, 5000}, {12'345, 7'655}}) {
    const pidromes::detail::file_window window(file.fd(), offset, length);
    const std::span<const uint8_t> bytes = window.bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text.substr(offset, length)) << offset;
  }
  EXPECT_TRUE(pidromes::detail::file_window(file.fd(), 100, 0).bytes().empty());
}

TEST(FileWindow, ShrunkFileIsAnInputErrorNotASignal) {
  const temporary file;
  const std::string text(std::size_t{3} * 4096, '5');
  ASSERT_EQ(::write(file.fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  const pidromes::detail::file_window window(file.fd(), 0, text.size());
  ASSERT_EQ(::ftruncate(file.fd(), 10), 0);  // pages past the first now have nothing behind them
  const std::span<const uint8_t> bytes = window.bytes();
  std::size_t fives = 0;
  const auto read_all = [&] {
    for (const uint8_t byte : bytes) fives += byte == '5' ? 1 : 0;
    return fives;
  };
  EXPECT_THROW((void)pidromes::detail::read_mapped(read_all), pidromes::input_error);
  // Inside the file's first page all is still there, and the guard is gone
  // once read_mapped returns.
  EXPECT_EQ(pidromes::detail::read_mapped([&] { return std::size_t{bytes[5]}; }), std::size_t{'5'});
}

}  // namespace
