// The reading thread reads straight into the chunks, outside the lock: the bytes it fills lie past
// had_, which no reader touches, and a chunk it fills is never let go (forgotten bytes lie before
// had_). Readers copy out of chunks they hold a share of, so a chunk let go meanwhile stays whole.
#include "piped_bytes.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "digit_decoder.h"
#include "pidromes/failure.h"
#include "ycd_header.h"

namespace pidromes::detail {

namespace {

// Enough of an input's first bytes to tell a .ycd file by its first line.
constexpr std::size_t sniffed_bytes = 64;

}  // namespace

piped_bytes::piped_bytes(std::span<const int> fds, const settings& chosen)
    : inputs_(fds.size()),
      fds_(fds.begin(), fds.end()),
      chosen_(chosen),
      chunk_bytes(std::max<std::size_t>(chosen.chunk_bytes, 1)) {
  // A pipe of the kernel's default 64 KiB wakes the writer and this reader for every 64 KiB; a
  // larger one, where the system allows it, lets each run longer. Nothing changes where it is
  // refused or the input is no pipe.
  for (const int fd : fds_) [[maybe_unused]] const int grown = ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(), "can't make a pipe");
  try {
    thread_ = std::thread([this] {
      try {
        read_all();
      } catch (...) {
        const std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
        ended_ = true;
        changed_.notify_all();
      }
    });
  } catch (...) {
    ::close(wake_[0]);
    ::close(wake_[1]);
    throw;
  }
}

piped_bytes::~piped_bytes() {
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

uint64_t piped_bytes::reach(uint64_t end) const {
  std::unique_lock lock(mutex_);
  if (end > wanted_) {
    wanted_ = end;
    changed_.notify_all();
  }
  changed_.wait(lock, [&] { return had_ >= end || ended_; });
  if (had_ < end && failure_) std::rethrow_exception(failure_);
  return std::min(end, had_);
}

void piped_bytes::read(uint64_t at, std::span<uint8_t> out) const {
  std::vector<chunk> held;
  uint64_t first = 0;
  {
    const std::lock_guard lock(mutex_);
    first = first_chunk_;
    if (at < forgotten_ || at + out.size() > had_)
      throw std::logic_error("piped_bytes::read: bytes not held");
    for (uint64_t c = at / chunk_bytes; c * chunk_bytes < at + out.size(); ++c)
      held.push_back(chunks_[static_cast<std::size_t>(c - first)]);
  }
  for (std::size_t i = 0; !out.empty(); ++i) {
    const auto offset = static_cast<std::size_t>(at % chunk_bytes);
    const std::size_t length = std::min(out.size(), chunk_bytes - offset);
    std::copy_n(held[i].get() + offset, length, out.data());
    out = out.subspan(length);
    at += length;
  }
}

void piped_bytes::forget_before(uint64_t at) const {
  const std::lock_guard lock(mutex_);
  if (at <= forgotten_) return;
  forgotten_ = at;
  // The chunk that takes the next bytes stays.
  while (chunks_.size() > 1 && (first_chunk_ + 1) * chunk_bytes <= at) {
    if (chunks_.front().use_count() == 1) spare_.push_back(std::move(chunks_.front()));
    chunks_.pop_front();
    ++first_chunk_;
  }
  changed_.notify_all();
}

uint64_t piped_bytes::extent_start(std::size_t index) const { return index == 0 ? 0 : extent_end(index - 1); }

uint64_t piped_bytes::extent_end(std::size_t index) const {
  const std::lock_guard lock(mutex_);
  return index < ends_.size() ? ends_[index] : UINT64_MAX;
}

std::size_t piped_bytes::extent_of(uint64_t at) const {
  const std::lock_guard lock(mutex_);
  const auto found = std::upper_bound(ends_.begin(), ends_.end(), at);
  return std::min(static_cast<std::size_t>(found - ends_.begin()), extents() - 1);
}

// Each input in turn, then the tail; ends with ended_ set, unless the owner stops it first.
void piped_bytes::read_all() {
  for (std::size_t input = 0; input < inputs_ && counted_ < chosen_.stop_after; ++input) {
    if (!read_input(input)) return;
    const std::lock_guard lock(mutex_);
    ends_.push_back(had_);
    changed_.notify_all();
  }
  for (uint64_t left = chosen_.tail_bytes; left > 0;) {
    uint8_t* const room = room_for_more();
    if (room == nullptr) return;
    const auto length = static_cast<std::size_t>(std::min<uint64_t>(left, chunk_bytes - had_ % chunk_bytes));
    std::fill_n(room, length, chosen_.tail_fill);
    left -= length;
    const std::lock_guard lock(mutex_);
    had_ += length;
    changed_.notify_all();
  }
  const std::lock_guard lock(mutex_);
  if (chosen_.tail_bytes > 0) ends_.push_back(had_);
  ended_ = true;
  changed_.notify_all();
}

// Reads input `input` to its end; false when the owner stopped it first. Its first bytes are told
// apart from a .ycd file's before any is handed out, where a .ycd file is refused.
bool piped_bytes::read_input(std::size_t input) {
  const int fd = fds_[input];
  std::array<uint8_t, sniffed_bytes> first{};
  std::size_t sniffed = 0;
  input_ended_ = false;
  if (chosen_.refuse_ycd) {
    for (std::size_t got = 1; sniffed < first.size() && got > 0; sniffed += got)
      got = read_some(fd, std::span(first).subspan(sniffed), input);
    refuse_if_ycd(input, std::span(first).first(sniffed));
  }
  for (std::span<const uint8_t> pending = std::span(first).first(sniffed);;) {
    if (pending.empty() && (input_ended_ || counted_ == chosen_.stop_after)) return true;
    uint8_t* const room = room_for_more();
    if (room == nullptr) return false;
    const std::size_t space = chunk_bytes - static_cast<std::size_t>(had_ % chunk_bytes);
    std::size_t got = std::min(space, pending.size());
    std::copy_n(pending.begin(), got, room);
    pending = pending.subspan(got);
    if (got == 0) got = read_some(fd, {room, space}, input);
    got = before_stop({room, got});
    const std::lock_guard lock(mutex_);
    if (stopping_) return false;
    if (got == 0) return true;
    had_ += got;
    changed_.notify_all();
  }
}

// How many of `bytes`, just read, come before the stop: all of them, unless settings::stop_after is
// reached among them.
std::size_t piped_bytes::before_stop(std::span<const uint8_t> bytes) {
  if (chosen_.stop_after == UINT64_MAX) return bytes.size();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (counted_ == chosen_.stop_after) return i;
    if (chosen_.count_white ||
        std::ranges::find(digit_decoder::white_space, bytes[i]) == digit_decoder::white_space.end())
      ++counted_;
  }
  return bytes.size();
}

void piped_bytes::refuse_if_ycd(std::size_t input, std::span<const uint8_t> first) {
  if (looks_like_ycd(first)) {
    throw scan_error(
        error_kind::bad_input,
        "a .ycd file given with other inputs: a set is read from regular files, a pipe holds one file alone",
        input);
  }
}

// Waits until more bytes are wanted (by a reader, or to keep read_ahead ahead of the bytes let go)
// and returns where they go: the free end of the last chunk, or a new one. nullptr once the owner
// stops.
uint8_t* piped_bytes::room_for_more() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopping_ || had_ < std::max(wanted_, forgotten_ + chosen_.read_ahead); });
  if (stopping_) return nullptr;
  if (had_ == (first_chunk_ + chunks_.size()) * chunk_bytes) {
    if (!spare_.empty()) {
      chunks_.push_back(std::move(spare_.back()));
      spare_.pop_back();
    } else {
      chunks_.push_back(std::make_shared_for_overwrite<uint8_t[]>(chunk_bytes));
    }
  }
  return chunks_.back().get() + had_ % chunk_bytes;
}

// Reads what `fd` has now into `into`, waiting for the first bytes only: a pipe's writer may wait
// for what was read before it writes more (or, opened for update, be this very process). Returns
// the bytes read, 0 at the end of the input (then input_ended_ is set) or when the owner is stopping.
std::size_t piped_bytes::read_some(int fd, std::span<uint8_t> into, std::size_t input) {
  std::size_t got = 0;
  while (got < into.size()) {
    pollfd watched[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int ready = 0;
    do ready = ::poll(watched, 2, got == 0 ? -1 : 0);
    while (ready < 0 && errno == EINTR);
    // A failed poll leaves read() to say what is wrong.
    if (ready >= 0 && (watched[1].revents != 0 || watched[0].revents == 0)) break;
    const ssize_t n = ::read(fd, into.data() + got, into.size() - got);
    if (n == 0) {
      input_ended_ = true;
      break;
    }
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw scan_error::read_failure(input, errno);
    }
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace pidromes::detail
