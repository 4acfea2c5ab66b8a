// Reading the next byte ranges of a file on a thread of its own while the
// caller works on the one before: with one scanning thread, the kernel's
// copy of the bytes then costs it nothing.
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

struct byte_range {
  uint64_t offset = 0;
  std::size_t length = 0;
};

// Reads `ranges` of `fd` in order, at most `depth` of them ahead of the
// caller. Threads: the reading thread only reads `fd` into buffers of its
// own; every member is called from the owner's thread. Not copyable: owns
// the thread and the buffers.
class read_ahead {
 public:
  // Starts reading; `fd` must stay open until the reader is destroyed, and
  // `room` bytes follow each range in its buffer. Throws std::system_error
  // when the thread can't be started, std::bad_alloc.
  read_ahead(int fd, std::vector<byte_range> ranges, std::size_t depth, std::size_t room);
  // Stops the reading thread and joins it.
  ~read_ahead();
  read_ahead(const read_ahead&) = delete;
  read_ahead& operator=(const read_ahead&) = delete;

  // Swaps the bytes of the next range into `buffer` (sized to the range
  // plus the room), handing its old storage to the reading thread to fill
  // again. Requires a range left. Waits for the reading thread. Throws
  // input_error when reading failed or the file ended inside the range,
  // std::bad_alloc when the reading thread ran out of memory; once it has
  // thrown, every later call throws the same (the reading thread stops at
  // a failure).
  void take(symbol_storage& buffer);

 private:
  struct filled {
    symbol_storage bytes;
    std::exception_ptr failure;
  };
  void read_all();

  int fd_;
  std::vector<byte_range> ranges_;
  std::size_t depth_;
  std::size_t room_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<filled> ready_;
  std::vector<symbol_storage> spare_;
  std::exception_ptr failure_;  // the reading thread's last word, once it has one
  bool stopping_ = false;
  std::thread thread_;  // last: started once everything it uses is set up
};

// Reads the bytes of `fd` from `offset` into `out`, as many as there are up
// to its end. Returns how many. Throws input_error when reading fails.
std::size_t read_at(int fd, uint64_t offset, std::span<uint8_t> out);

}  // namespace pidromes::detail
