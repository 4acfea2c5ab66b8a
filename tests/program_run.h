// Runs a program as a child process in a chosen folder and captures what it
// writes and how it ends.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

struct program_output {
  int exit_status = -1;  // 0..255, or 128 + signal number when killed
  std::string out;
  std::string err;
};

enum class stdout_target { captured, closed, dev_full };

// Runs argv[0] with arguments argv[1..] in `folder`; standard input is
// /dev/null. A non-zero `address_space_limit` (bytes) is set as the child's
// RLIMIT_AS, like `ulimit -v`.
program_output run_program(const std::vector<std::string>& argv, const std::string& folder,
                           stdout_target target = stdout_target::captured,
                           std::size_t address_space_limit = 0);

// How the child's standard streams are connected, for the runs that need more than the above.
struct child_setup {
  stdout_target target = stdout_target::captured;
  std::size_t address_space_limit = 0;   // as for run_program above
  std::string stdin_path = "/dev/null";  // opened for reading as standard input
  // Standard error is a pseudo-terminal in raw mode (so isatty(2) holds);
  // what the child writes to it is captured byte for byte all the same.
  bool stderr_terminal = false;
  // "NAME=value" settings added to the environment the child inherits.
  std::vector<std::string> environment;
};

// Runs argv[0] like run_program above, with its streams as `setup` says.
program_output run_program(const std::vector<std::string>& argv, const std::string& folder,
                           const child_setup& setup);

// A fresh folder under the temporary directory, readable by everybody; removed by remove_folder.
std::string make_folder();
void remove_folder(const std::string& folder);
void write_file(const std::string& path, const std::string& bytes);

// A named pipe at `path` that a thread of the test feeds with `bytes` once a
// reader opens it, as a decompressor would. The writer gives up when the
// reader leaves early or when the feeder is destroyed without one ever coming.
class fifo_feeder {
 public:
  // With a non-zero `paced_piece`, writes pieces of that many bytes with a
  // short pause after each, so that the reader takes them in small blocks
  // however fast it reads.
  fifo_feeder(const std::string& path, std::string bytes, std::size_t paced_piece = 0);
  ~fifo_feeder();
  fifo_feeder(const fifo_feeder&) = delete;
  fifo_feeder& operator=(const fifo_feeder&) = delete;

 private:
  void feed(const std::string& path);
  std::string bytes_;
  std::size_t paced_piece_;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

// A pseudo-terminal to be standard input. It already holds `ends` ends of
// file (^D), each of which ends one read, so that a program that reads it
// all the same gets an empty table rather than waiting forever.
class terminal_input {
 public:
  explicit terminal_input(int ends = 1) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
    path_ = ptsname(master_);
    held_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
    const char end_of_file = 4;
    if (held_ < 0) std::abort();
    for (int i = 0; i < ends; ++i) {
      if (write(master_, &end_of_file, 1) != 1) std::abort();
    }
  }
  ~terminal_input() {
    close(held_);
    close(master_);
  }
  terminal_input(const terminal_input&) = delete;
  terminal_input& operator=(const terminal_input&) = delete;
  const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  int held_ = -1;
  std::string path_;
};

// A fresh folder for each test, where digit files are written and programs run.
class program_folder_test : public ::testing::Test {
 protected:
  void SetUp() override { folder = make_folder(); }
  void TearDown() override { remove_folder(folder); }
  void digit_file(const std::string& name, const std::string& bytes) {
    write_file(folder + "/" + name, bytes);
  }
  program_output run(const std::string& program, stdout_target target = stdout_target::captured) {
    return run_program({program}, folder, target);
  }
  std::string folder;
};
