// Part of a regular file mapped into memory: the reading thread maps the
// next blocks of a file in the page cache instead of copying them, which
// would cost as much as everything else done with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace pidromes::detail {

// A read-only mapping, unmapped when it goes. Not copyable.
class file_window {
 public:
  file_window() = default;
  // Maps the `length` bytes of `fd` from `offset` on (any offset), with
  // their pages mapped in at once, so that reading them later faults no
  // more. Throws input_error naming the reason when the file can't be
  // mapped. O(length / page size).
  file_window(int fd, uint64_t offset, std::size_t length);
  ~file_window();
  file_window(file_window&& other) noexcept;
  file_window& operator=(file_window&& other) noexcept;
  file_window(const file_window&) = delete;
  file_window& operator=(const file_window&) = delete;

  std::span<const uint8_t> bytes() const { return {start_, length_}; }

 private:
  void release() noexcept;

  void* mapping_ = nullptr;
  std::size_t mapped_ = 0;
  const uint8_t* start_ = nullptr;
  std::size_t length_ = 0;
};

// Returns read(), which reads the bytes of a file_window. A file that
// shrinks after it was mapped leaves pages with nothing behind them, and
// reading one raises SIGBUS: inside read() on this thread that becomes
// input_error instead of the end of the process. read() must own nothing
// that needs destroying when it is cut short, beyond what its caller
// throws away on input_error. O(1) beside read().
std::size_t read_mapped(const std::function<std::size_t()>& read);

}  // namespace pidromes::detail
