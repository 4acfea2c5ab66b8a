#include "scan_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <system_error>

scan_input::scan_input(const std::string& path) : fd_(0), owned_(path != "-") {
  if (!owned_) return;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "can't open it");
  // A directory opens for reading on Linux; say what it is rather than
  // report the read that would fail.
  struct stat info {};
  if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd_);
    throw std::system_error(EISDIR, std::generic_category(), "can't read it");
  }
}

scan_input::~scan_input() {
  if (owned_) ::close(fd_);
}

std::string inputs_name(std::span<const std::string> paths) {
  if (paths.size() > 3) {
    return input_name(paths.front()) + " ... " + input_name(paths.back()) + " (" +
           std::to_string(paths.size()) + " files)";
  }
  std::string name = input_name(paths.front());
  for (std::size_t i = 1; i < paths.size(); ++i) {
    name += i + 1 == paths.size() ? " and " : ", ";
    name += input_name(paths[i]);
  }
  return name;
}

std::optional<uint64_t> integer_part_point(int fd, unsigned base) noexcept {
  // The digit decoder's rule for the first input (digit_decoder.h), looked for again in a later one
  // only to explain why its point was refused there.
  std::array<char, 64> start{};
  const ssize_t got = ::pread(fd, start.data(), start.size(), 0);
  if (got <= 0) return std::nullopt;
  const auto end = start.begin() + got;
  auto at = std::find_if(start.begin(), end,
                         [](char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; });
  if (at != end && (*at == '+' || *at == '-')) ++at;
  const auto is_digit = [base](char c) {
    unsigned value = 36;
    std::from_chars(&c, &c + 1, value, 36);
    return value < base;
  };
  at = std::find_if_not(at, end, is_digit);
  if (at == end || *at != '.') return std::nullopt;
  return static_cast<uint64_t>(at - start.begin());
}
