// Turning the bytes of a digit file into symbols for the scan, block by block as they are read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pidromes {

// Decodes a digit file: by default the digits of one number in base 2..36 (0-9 then a-z, case
// ignored) with white space anywhere and the integer part (after any white space, an optional sign
// and digits of the base, then '.', within the first 64 bytes) skipped; in raw mode every byte after the
// first two, as it is. Several files may be decoded as one stream, with next_file() between them.
class digit_decoder {
 public:
  // Bytes held back at the start at most, until it is clear whether they are an integer part: a
  // decode may release them with its own.
  static constexpr std::size_t most_held = 64;

  // The bytes skipped as white space wherever they stand.
  static constexpr std::array<uint8_t, 4> white_space = {' ', '\t', '\r', '\n'};

  // Requires 2 <= base <= 36.
  digit_decoder(unsigned base, bool raw);

  // Takes up a stream of several files at byte `offset` of the file numbered `file` (from 0): from
  // there it decodes as the decoder that read the stream from its start did, once past any integer
  // part with nothing held back; a refused byte is placed at its offset in that file, and raw mode
  // skips nothing past the first file. Requires 2 <= base <= 36.
  digit_decoder(unsigned base, bool raw, std::size_t file, uint64_t offset);

  // Writes the symbols of the next `bytes` of the file to `out`: a digit's value, or in raw mode
  // the byte itself, at most `wanted` of them (the rest of the bytes is not looked at). Returns how
  // many were written. Requires out.size() >= bytes.size() + most_held; `out` may start where
  // `bytes` does, or before: no symbol is written past the byte it came from, nor a held byte's
  // past the bytes taken. Throws scan_error naming the offset (in its file) and character of the
  // first byte looked at that is no digit, white space or part of the integer part, and the base
  // that would read it, if any. O(bytes), vectorised.
  std::size_t decode(std::span<const uint8_t> bytes, std::span<uint8_t> out, std::size_t wanted);

  // Ends the file: writes what was held back (at most most_held, and `wanted`), returning how many.
  // Throws like decode.
  std::size_t finish(std::span<uint8_t> out, std::size_t wanted);

  // Starts the next of several files decoded as if joined end to end (an undecided integer part
  // goes on into it; raw mode skips the stream's first two bytes only), but for failures: their
  // byte offsets restart at 0 in each file, and input() counts the files before the one
  // holding the byte. Call between decodes, never after finish(). Throws std::bad_alloc. O(1)
  // amortised.
  void next_file();

  // After decode() or finish() threw for a bad byte: the symbols written before it, all of which a
  // caller asking for no more may take, as nothing past what is asked for is refused. O(1).
  std::size_t written_before_failure() const { return refused_after_; }

 private:
  std::size_t decode_body(std::span<const uint8_t> bytes, uint64_t first_offset, uint8_t* out,
                          std::size_t wanted) const;
  std::size_t release_prefix(uint8_t* out, std::size_t wanted);
  // Throws scan_error for `byte` at `offset`, suggesting the base that would read it when it is a
  // digit of a larger one.
  [[noreturn]] void refuse(uint64_t offset, uint8_t byte) const;
  // Throws scan_error saying `what` of the byte at stream offset `offset`.
  [[noreturn]] void refuse(uint64_t offset, const std::string& what) const;
  // Throws scan_error for the first held byte before the point just found that is no digit of the
  // base: the integer part is in the digits' base, so no other base is suggested.
  void check_integer_part() const;

  unsigned base_;
  bool raw_;
  bool in_prefix_ = true;  // still deciding whether an integer part leads the file
  std::vector<uint8_t> prefix_;
  std::size_t leading_white_ = 0;  // white space bytes that prefix_ starts with
  uint64_t offset_ = 0;            // bytes passed to decode so far, for the offsets in messages
  uint8_t value_of_[256];          // digit value, or skip_byte / bad_byte
  // offset_ where each file after the first started: a held integer part may hold bytes of several
  // files, so a refused byte's file is looked up.
  std::vector<uint64_t> file_starts_;
  mutable std::size_t refused_after_ = 0;  // see written_before_failure()
};

}  // namespace pidromes
