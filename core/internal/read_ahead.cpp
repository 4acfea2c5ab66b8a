/*
 * Reads the ranges ahead on a thread of its own, started by the constructor: read_all() walks the
 * ranges in order and reads each into a buffer, reusing one from spare_ when it can, then queues
 * it in ready_ with the bytes or the failure. take() waits for the front of ready_, swaps it into
 * the caller's buffer and puts the caller's old storage in spare_. Every shared member is guarded
 * by mutex_, and changed_ wakes either side. The destructor sets stopping_ so the reader quits at
 * its next wait, then joins it.
 */
#include "read_ahead.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "pidromes/failure.h"

namespace pidromes::detail {

std::size_t read_at(int fd, uint64_t offset, std::span<uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // pread takes an explicit offset, so the descriptor's file position is never used; short reads
    // are retried from where they stopped, and only a zero return, the end of the file, leaves
    // done below out.size().
    const ssize_t got = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw input_error(std::string("reading failed: ") + std::strerror(errno));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

read_ahead::read_ahead(int fd, std::vector<byte_range> ranges, std::size_t depth, std::size_t room)
    : fd_(fd), ranges_(std::move(ranges)), depth_(depth), room_(room), thread_(&read_ahead::read_all, this) {}

read_ahead::~read_ahead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void read_ahead::take(symbol_storage& buffer) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !ready_.empty() || failure_; });
  // The predicate let the wait end with nothing ready only when failure_ is set.
  if (ready_.empty()) std::rethrow_exception(failure_);
  filled next = std::move(ready_.front());
  ready_.pop_front();
  if (next.failure) {
    failure_ = next.failure;  // the reading thread has stopped: later calls throw it again
    std::rethrow_exception(failure_);
  }
  std::swap(buffer, next.bytes);
  spare_.push_back(std::move(next.bytes));
  lock.unlock();
  changed_.notify_all();
}

void read_ahead::read_all() {
  for (const byte_range& range : ranges_) {
    filled next;
    {
      std::unique_lock lock(mutex_);
      // With depth 2, for example, the reader sleeps while two filled ranges wait, and wakes when
      // take() pops one or the destructor sets stopping_.
      changed_.wait(lock, [&] { return stopping_ || ready_.size() < depth_; });
      if (stopping_) return;
      if (!spare_.empty()) {
        next.bytes = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    try {
      next.bytes.resize(range.length + room_);
      if (read_at(fd_, range.offset, {next.bytes.data(), range.length}) < range.length)
        throw input_error("reading failed: the file shrank while it was read");
    } catch (...) {
      next.failure = std::current_exception();
    }
    // Read before the move below empties next.
    const bool failed = next.failure != nullptr;
    try {
      const std::lock_guard lock(mutex_);
      ready_.push_back(std::move(next));
    } catch (...) {
      // No room to hand the range over: the caller gets the failure once
      // it has taken the ranges before.
      {
        const std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
      }
      changed_.notify_all();
      return;
    }
    changed_.notify_all();
    if (failed) return;  // the caller stops at it
  }
}

}  // namespace pidromes::detail
