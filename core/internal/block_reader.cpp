// The reading thread: fresh storage for every block would fault in every page of the input anew, so
// blocks go round between it and the caller.
#include "block_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "pidromes/failure.h"

namespace pidromes::detail {

block_reader::block_reader(int fd) : fd_(fd) {
  // A pipe of the kernel's default 64 KiB wakes the writer and this reader for every 64 KiB; a
  // larger one, where the system allows it, lets each run longer. Nothing changes where it is
  // refused or fd is no pipe.
  [[maybe_unused]] const int grown = ::fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(), "can't make a pipe");
  try {
    thread_ = std::thread([this] {
      try {
        read_blocks();
      } catch (...) {
        const std::lock_guard lock(mutex_);
        thread_failure_ = std::current_exception();
        changed_.notify_all();
      }
    });
  } catch (...) {
    ::close(wake_[0]);
    ::close(wake_[1]);
    throw;
  }
}

block_reader::~block_reader() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  const char wake = 0;
  [[maybe_unused]] const ssize_t written = ::write(wake_[1], &wake, 1);
  thread_.join();
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::span<const uint8_t> block_reader::next() {
  if (ended_) return {};
  std::unique_lock lock(mutex_);
  if (current_.capacity() > 0) spare_.push_back(std::move(current_));
  changed_.notify_all();
  changed_.wait(lock, [&] { return !ready_.empty() || thread_failure_; });
  block taken{{}, thread_failure_};
  if (!ready_.empty()) {
    taken = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
  }
  ended_ = taken.failure || taken.bytes.empty();
  if (taken.failure) std::rethrow_exception(taken.failure);
  current_ = std::move(taken.bytes);
  return current_;
}

// Waits until `fd_` has something to read (or is at its end), or the owner is stopping, or, with
// `wait` false, returns at once. Returns whether `fd_` can be read without waiting.
bool block_reader::readable(bool wait) {
  pollfd watched[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  int ready = 0;
  do ready = ::poll(watched, 2, wait ? -1 : 0);
  while (ready < 0 && errno == EINTR);
  return ready < 0 || (watched[1].revents == 0 && watched[0].revents != 0);  // read() says what failed
}

// Reads what `fd_` has now, waiting for the first bytes only: a pipe's writer may wait for what was
// read before it writes more (or, opened for update, be this very process). Returns the bytes read,
// 0 at the end of the input or when the owner is stopping.
std::size_t block_reader::read_block(std::span<uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size() && readable(got == 0)) {
    const ssize_t n = ::read(fd_, buffer.data() + got, buffer.size() - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw input_error(std::string("reading failed: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  return got;
}

void block_reader::read_blocks() {
  for (bool last = false; !last;) {
    block filled;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return ready_.size() < blocks_ahead || stopping_; });
      if (stopping_) return;
      if (!spare_.empty()) {
        filled.bytes = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    try {
      filled.bytes.resize(block_bytes);
      filled.bytes.resize(read_block(filled.bytes));
      last = filled.bytes.empty();
    } catch (...) {
      filled.failure = std::current_exception();
      last = true;
    }
    const std::lock_guard lock(mutex_);
    if (stopping_) return;
    ready_.push_back(std::move(filled));
    changed_.notify_all();
  }
}

}  // namespace pidromes::detail
