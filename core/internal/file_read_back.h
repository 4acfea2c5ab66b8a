// Reading the digits of regular files again by their position in the
// stream they make one after the other, for palindromes that reach back past what the stream kept: a
// sparse index of where blocks began in the file and how many digits came
// before them, so that white space anywhere still maps a digit to a byte.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pidromes/scan_state.h"

namespace pidromes::detail {

// Not copyable by accident: it is the one index of its file.
class file_read_back {
 public:
  // For the digits decoded, as digit_decoder(base, raw) decodes them with
  // next_file() between files, from the bytes of the regular files `fds`
  // in turn, the first from byte `start` on and the others from where they
  // are now; positions past the files' digits hold `pad`, if any. The files
  // must stay open while this is used; they are only read with pread, so
  // another thread may read them meanwhile. Requires 2 <= base <= 36 and
  // at least one file. Throws std::bad_alloc.
  file_read_back(std::span<const int> fds, uint64_t start, unsigned base, bool raw,
                 std::optional<uint8_t> pad);
  file_read_back(const file_read_back&) = delete;
  file_read_back& operator=(const file_read_back&) = delete;

  // Notes that the first `digits` digits come from the files before file
  // `file` and its bytes before `offset` (counted from where it started),
  // where the decoder of the stream was settled(). Requires offsets and digits no smaller than those noted
  // before. Throws std::bad_alloc. Amortised O(1); the index holds at most
  // 2 * dense_entries entries, older ones further apart, so that a read
  // reaching d digits back decodes d and a small fraction of d more.
  void note(std::size_t file, uint64_t offset, uint64_t digits);

  // Writes digits [from, from + out.size()) into `out`. Requires them to be
  // among the digits decoded so far (or padding). Throws input_error when
  // reading fails or the file no longer holds those digits (it changed),
  // std::bad_alloc. Decodes from the last noted point at or before `from`;
  // memory a chunk of the file.
  void read(uint64_t from, std::span<uint8_t> out) const;

  // The points noted and kept, ascending: what a later run notes again to
  // read back as this one would. Throws std::bad_alloc. O(entries kept).
  std::vector<read_back_mark> marks() const;

 private:
  using entry = read_back_mark;
  // Entries past the newest this many are thinned by halves.
  static constexpr std::size_t dense_entries = 64;

  std::vector<int> fds_;
  std::vector<uint64_t> starts_;  // where each file's digits begin
  unsigned base_;
  bool raw_;
  std::optional<uint8_t> pad_;
  std::vector<entry> entries_;  // ascending; the file's start is implied before the first
};

}  // namespace pidromes::detail
