// The digit stream pidromes-scan reads: a named file or standard input.
#pragma once

#include <string>

// An open input descriptor; closes it (but never standard input) when
// destroyed. Not copyable: it owns the descriptor.
class scan_input {
 public:
  // Opens `path` for reading; "-" is standard input. Throws
  // std::system_error when it can't be opened or is a directory.
  explicit scan_input(const std::string& path);
  ~scan_input();
  scan_input(const scan_input&) = delete;
  scan_input& operator=(const scan_input&) = delete;

  int fd() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

// How messages and reports name the input: the path, or "standard input" for "-".
std::string input_name(const std::string& path);
