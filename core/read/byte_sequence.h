// Inputs read as one sequence of bytes, and the symbols decoded from any stretch of it: what the
// range scan reads, whatever holds the digits and whether the inputs can be read again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pidromes::detail {

// Bytes one after the other, from the caller's inputs (its extents) in turn. Any thread may call
// any member.
class byte_source {
 public:
  virtual ~byte_source() = default;

  // The bytes in all, where known before they are read (regular files). O(1).
  virtual std::optional<uint64_t> known_size() const = 0;

  // min(end, the bytes in all): waits until the bytes before `end` are had or the inputs end.
  // Throws scan_error, placed in its input, when reading failed before `end`. O(1) once read.
  virtual uint64_t reach(uint64_t end) const = 0;

  // Reads bytes [at, at + out.size()), which reach() has said are had, none of them forgotten.
  // Throws scan_error, placed in its input, when reading fails. O(out.size()).
  virtual void read(uint64_t at, std::span<uint8_t> out) const = 0;

  // The bytes before `at` won't be read again: a source read only once may let them go. O(1).
  virtual void forget_before(uint64_t /*at*/) const {}

  // The inputs are the extents, each the caller's input of its number. extent_start and
  // extent_end are known for every byte had (UINT64_MAX for the end of an input not yet read to
  // its end); extent_of(at) is the first extent whose end lies past `at`, or the last one.
  virtual std::size_t extents() const = 0;
  virtual uint64_t extent_start(std::size_t index) const = 0;
  virtual uint64_t extent_end(std::size_t index) const = 0;
  virtual std::size_t extent_of(uint64_t at) const = 0;
};

// Bytes [first, end) of the file open on `fd`; with fd < 0, end - first bytes of value `fill` that
// no file holds. `file` is the caller's number for the file (scan_error::input), or no_file
// for the extent's own.
inline constexpr std::size_t no_file = SIZE_MAX;
struct extent {
  int fd = -1;
  uint64_t first = 0, end = 0;
  uint8_t fill = 0;
  std::size_t file = no_file;
};

// The extents of regular files one after the other, their sizes fixed when it is made. Copyable;
// owns no descriptor (the caller keeps them open while it is used). Nothing moves a descriptor's
// offset.
class byte_sequence final : public byte_source {
 public:
  // Throws std::bad_alloc. O(extents).
  explicit byte_sequence(std::vector<extent> extents);

  uint64_t size() const { return starts_.back(); }
  std::optional<uint64_t> known_size() const override { return size(); }
  uint64_t reach(uint64_t end) const override { return end < size() ? end : size(); }
  std::size_t extents() const override { return extents_.size(); }
  uint64_t extent_start(std::size_t index) const override { return starts_[index]; }
  uint64_t extent_end(std::size_t index) const override { return starts_[index + 1]; }
  // O(log extents).
  std::size_t extent_of(uint64_t at) const override;

  // Reads bytes [at, at + out.size()) of the sequence, all within size(). Throws scan_error whose
  // input() is the extent's file when reading fails or a file ends before them (it shrank).
  // O(out.size()).
  void read(uint64_t at, std::span<uint8_t> out) const override;

 private:
  std::vector<extent> extents_;
  std::vector<uint64_t> starts_;  // where each extent starts, then where the last ends
};

// Turns a stretch of the sequence into symbols, piece after piece: one per stretch decoded, made by
// a symbol_decoding.
class symbol_pieces {
 public:
  virtual ~symbol_pieces() = default;
  // Decodes the next bytes (those following the last piece), writing at most `wanted` symbols to
  // `out` (out.size() >= most_symbols(bytes.size())) and returning how many; `out` may start where
  // `bytes` does if the decoding decodes_in_place(). Throws scan_error for a byte that is no
  // digit, placed in its file.
  virtual std::size_t decode(std::span<const uint8_t> bytes, std::span<uint8_t> out, std::size_t wanted) = 0;
  // Ends the sequence: writes what was held back, at most `wanted`.
  virtual std::size_t finish(std::span<uint8_t> out, std::size_t wanted) = 0;
  // Symbols the last decode wrote before the byte it refused: those of the bytes before it that a
  // decoder with no limit writes.
  virtual std::size_t written_before_failure() const = 0;
};

// How bytes become symbols: the one thing an encoding of digits adds.
class symbol_decoding {
 public:
  virtual ~symbol_decoding() = default;
  // Symbols a piece of `bytes` bytes may write at most, those held back before it included.
  virtual std::size_t most_symbols(std::size_t bytes) const = 0;
  // Whether a piece's symbols may be written over its own bytes: never more of them than of the
  // bytes read so far. If not, they may be written over its bytes lying at the end of room for
  // most_symbols(): the symbols written never reach a byte not yet read.
  virtual bool decodes_in_place() const = 0;
  // Pieces start and end at multiples of this many bytes of the sequence (or at its end): the size
  // of the units the bytes hold digits in.
  virtual uint64_t unit() const = 0;
  // The symbols a unit's bytes hold (the last unit's may hold fewer).
  virtual uint64_t unit_symbols() const = 0;
  // The least byte past 0 where decoding may start knowing nothing before.
  virtual uint64_t settled_from() const = 0;
  // Pieces decoding `sequence` from byte `from` (0 or >= settled_from()). Throws std::bad_alloc.
  virtual std::unique_ptr<symbol_pieces> start(const byte_source& sequence, uint64_t from) const = 0;
};

// Digit files as digit_decoder reads them (base 2..36, raw or not), the files one stream: an
// integer part only at the sequence's start, raw mode's two skipped bytes its first two, a bad byte
// placed in its file.
class text_decoding : public symbol_decoding {
 public:
  text_decoding(unsigned base, bool raw) : base_(base), raw_(raw) {}
  std::size_t most_symbols(std::size_t bytes) const override;
  bool decodes_in_place() const override { return true; }
  uint64_t unit() const override { return 1; }
  uint64_t unit_symbols() const override { return 1; }
  uint64_t settled_from() const override;
  std::unique_ptr<symbol_pieces> start(const byte_source& sequence, uint64_t from) const override;

 private:
  unsigned base_;
  bool raw_;
};

}  // namespace pidromes::detail
