// The digit streams pidromes-scan reads: named files or standard input.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

// An open input descriptor; closes it (but never standard input) when
// destroyed. Not copyable: it owns the descriptor; moving hands it over.
class scan_input {
 public:
  // Opens `path` for reading; "-" is standard input. Throws
  // std::system_error when it can't be opened or is a directory.
  explicit scan_input(const std::string& path);
  ~scan_input();
  scan_input(scan_input&& other) noexcept : fd_(other.fd_), owned_(std::exchange(other.owned_, false)) {}

  int fd() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

// How messages and reports name the input: the path, or "standard input" for "-".
inline std::string input_name(const std::string& path) { return path == "-" ? "standard input" : path; }

// How the report's title names all its inputs: as input_name() does one, and
// several in order as "a, b and c", or for more than three "a ... z (N
// files)", so that a long list of pieces still makes a short line. Requires
// !paths.empty(). Throws std::bad_alloc. O(length of the names).
std::string inputs_name(std::span<const std::string> paths);

// Where the point of an integer part lies, when the file open at `fd` starts as a digit file of
// base `base` with one does: after any spaces, tabs and line ends, an optional sign and digits of
// the base, then '.', all within its first 64 bytes. Reads them with pread, leaving the
// descriptor's offset as it is: nothing for an input that can't be read that way (a pipe) or can't
// be read. Requires 2 <= base <= 36. Throws nothing. One system call.
std::optional<uint64_t> integer_part_point(int fd, unsigned base) noexcept;
