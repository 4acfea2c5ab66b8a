// Several regular files read in turn as one sequence of bytes, each rank
// reading the stretch it needs by its place in the sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The sizes of the files, taken once, and pread on their descriptors: any
// thread may read, and nothing moves a descriptor's offset. Copyable: it
// owns no descriptor (the caller keeps them open while it is used).
class byte_sequence {
 public:
  // Requires every descriptor to be a regular file's, open for reading.
  // Throws std::bad_alloc. O(files).
  explicit byte_sequence(std::span<const int> fds);

  std::size_t files() const { return fds_.size(); }
  uint64_t size() const { return starts_.back(); }  // the bytes of them all
  uint64_t file_start(std::size_t file) const { return starts_[file]; }
  uint64_t file_size(std::size_t file) const { return starts_[file + 1] - starts_[file]; }

  // The file that holds byte `at` of the sequence (the first non-empty one
  // from there), files() when at >= size(). O(log files).
  std::size_t file_of(uint64_t at) const;

  // Reads bytes [offset, offset + out.size()) of file `file`, all of them.
  // Throws pidromes::input_error (its file_index() is `file`) when reading
  // fails or the file ends before them (it shrank). O(out.size()).
  void read(std::size_t file, uint64_t offset, std::span<uint8_t> out) const;

 private:
  std::vector<int> fds_;
  std::vector<uint64_t> starts_;  // where each file starts, then where the last ends
};
