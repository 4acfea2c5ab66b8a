// Inputs that can be read only once (pipes, terminals, standard input) as a byte_source: a reading
// thread of its own fills chunks ahead of the scan, and the chunks behind what the scan may still
// read are let go, so that memory follows the history kept rather than the input's length.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "byte_sequence.h"

namespace pidromes::detail {

class piped_bytes final : public byte_source {
 public:
  struct settings {
    // Bytes read ahead of the first byte still held, before any reader asks for them.
    uint64_t read_ahead = uint64_t{16} << 20;
    // Bytes are held and let go in chunks of this many: up to one chunk more than asked is held.
    std::size_t chunk_bytes = std::size_t{1} << 20;
    // After the last input, this many bytes of value `tail_fill`, as one more extent (a pad).
    uint64_t tail_bytes = 0;
    uint8_t tail_fill = 0;
    // Refuses (scan_error placed in it) an input that starts as a .ycd file, for a sequence of
    // several inputs, where a pipe can't carry a set.
    bool refuse_ycd = false;
    // The inputs end once this many bytes have come that are not white space
    // (digit_decoder::white_space), or, with count_white, this many bytes: what a limit needs, so that an
    // input that never ends, or a named pipe this process holds open itself, is read no further.
    uint64_t stop_after = UINT64_MAX;
    bool count_white = false;
  };

  // Starts reading fds[0], then each of the others to its end in turn, each from where it stands;
  // they must stay open until this is destroyed. Throws std::system_error when the thread or its
  // wake-up pipe can't be had, std::bad_alloc. Requires !fds.empty().
  piped_bytes(std::span<const int> fds, const settings& chosen);
  // Stops the reading thread, even one waiting on a pipe that never ends, and joins it.
  ~piped_bytes() override;
  piped_bytes(const piped_bytes&) = delete;
  piped_bytes& operator=(const piped_bytes&) = delete;

  std::optional<uint64_t> known_size() const override { return std::nullopt; }
  // Asks the reading thread for the bytes before `end` and waits for them; rethrows what ended its
  // reading (scan_error placed in the input, std::bad_alloc) when they lie past where it failed.
  uint64_t reach(uint64_t end) const override;
  // Requires reach(at + out.size()) to have returned at + out.size(), and no byte of them
  // forgotten; throws std::logic_error otherwise.
  void read(uint64_t at, std::span<uint8_t> out) const override;
  void forget_before(uint64_t at) const override;
  std::size_t extents() const override { return inputs_ + (chosen_.tail_bytes > 0 ? 1 : 0); }
  uint64_t extent_start(std::size_t index) const override;
  uint64_t extent_end(std::size_t index) const override;
  std::size_t extent_of(uint64_t at) const override;

 private:
  using chunk = std::shared_ptr<uint8_t[]>;

  void read_all();
  bool read_input(std::size_t input);
  std::size_t before_stop(std::span<const uint8_t> bytes);
  std::size_t read_some(int fd, std::span<uint8_t> into, std::size_t input);
  uint8_t* room_for_more();
  void refuse_if_ycd(std::size_t input, std::span<const uint8_t> first);

  const std::size_t inputs_;
  const std::vector<int> fds_;
  const settings chosen_;
  const std::size_t chunk_bytes;
  int wake_[2] = {-1, -1};  // written once to wake a reading thread waiting in poll()
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  // Chunks of chunk_bytes each, the first holding byte first_chunk_ * chunk_bytes.
  mutable std::deque<chunk> chunks_;
  // Let go, to be filled again without faulting in fresh pages: never more than the most chunks
  // held at once.
  mutable std::vector<chunk> spare_;
  mutable uint64_t first_chunk_ = 0;
  uint64_t had_ = 0;                // bytes read so far
  mutable uint64_t wanted_ = 0;     // bytes some reader waits for
  mutable uint64_t forgotten_ = 0;  // bytes before it are never read again
  std::vector<uint64_t> ends_;      // of the inputs read to their end
  std::exception_ptr failure_;      // what ended the reading
  bool ended_ = false;              // every input read, or a failure
  uint64_t counted_ = 0;            // toward settings::stop_after
  // The input being read gave its end: read no more of it. A terminal gives one end per Ctrl-D, and
  // would wait for another.
  bool input_ended_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: started once everything it uses is set up
};

}  // namespace pidromes::detail

namespace pidromes::detail {

// Bytes [skip, skip + size) of another source, as a source of one extent (the caller's input 0):
// the words of a .ycd file read from a pipe, past its header. Refers to `under`, which must outlive
// it.
class byte_window final : public byte_source {
 public:
  // `short_end(had)` is called, and must throw, when `under` ends after only `had` of the window's
  // bytes.
  byte_window(const byte_source& under, uint64_t skip, uint64_t size, std::function<void(uint64_t)> short_end)
      : under_(under), skip_(skip), size_(size), short_end_(std::move(short_end)) {}

  std::optional<uint64_t> known_size() const override { return std::nullopt; }
  uint64_t reach(uint64_t end) const override {
    const uint64_t wanted = std::min(end, size_);
    const uint64_t got = under_.reach(skip_ + wanted);
    const uint64_t had = got > skip_ ? got - skip_ : 0;
    if (had < wanted) short_end_(had);
    return had;
  }
  void read(uint64_t at, std::span<uint8_t> out) const override { under_.read(skip_ + at, out); }
  void forget_before(uint64_t at) const override { under_.forget_before(skip_ + at); }
  std::size_t extents() const override { return 1; }
  uint64_t extent_start(std::size_t /*index*/) const override { return 0; }
  uint64_t extent_end(std::size_t /*index*/) const override { return size_; }
  std::size_t extent_of(uint64_t /*at*/) const override { return 0; }

 private:
  const byte_source& under_;
  uint64_t skip_, size_;
  std::function<void(uint64_t)> short_end_;
};

}  // namespace pidromes::detail
