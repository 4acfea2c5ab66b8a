// Reading ahead: a thread of its own reads the input in blocks while the caller works on the blocks
// before.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "symbol_storage.h"

namespace pidromes::detail {

// Reads one descriptor that can be read only once (a pipe, a terminal) to its end, at most
// blocks_ahead blocks ahead of the caller. Threads: the reading thread only reads the descriptor
// and fills blocks; every member is called from the owner's thread. Not copyable: owns the thread
// and the blocks.
class block_reader {
 public:
  static constexpr std::size_t block_bytes = std::size_t{4} << 20;
  static constexpr std::size_t blocks_ahead = 2;

  // Starts reading `fd`, which must stay open until the reader is destroyed. Throws
  // std::system_error when the thread or its wake-up pipe can't be had.
  explicit block_reader(int fd);
  // Stops the reading thread, even one waiting on a pipe that never ends, and joins it: nothing
  // reads `fd` once the reader is gone.
  ~block_reader();

  // The next block of input, as much as had come (at most block_bytes), valid until the next call;
  // empty at its end. Throws input_error when reading failed, std::bad_alloc when the reading
  // thread ran out of memory. Waits for the reading thread.
  std::span<const uint8_t> next();

 private:
  struct block {
    symbol_storage bytes;
    std::exception_ptr failure;
  };
  void read_blocks();
  bool readable(bool wait);
  std::size_t read_block(std::span<uint8_t> buffer);

  int fd_;
  int wake_[2] = {-1, -1};  // a pipe written once to wake a reading thread waiting in poll()
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<block> ready_;
  std::vector<symbol_storage> spare_;  // blocks handed back, to be filled again
  symbol_storage current_;             // the block the caller holds
  std::exception_ptr thread_failure_;  // what ended the reading thread outside a block
  bool stopping_ = false;
  bool ended_ = false;  // the caller has seen the end, or a failure
  std::thread thread_;  // last: started once everything it uses is set up
};

}  // namespace pidromes::detail
