// Turning the bytes of a digit file into symbols for the scan, block by block
// as they are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/symbol_storage.h"

// Decodes a digit file: by default the digits of one number in base 2..36
// (0-9 then a-z, case ignored) with white space anywhere and the integer part
// skipped; in raw mode every byte after the first two, as it is.
class digit_decoder {
 public:
  // Requires 2 <= base <= 36.
  digit_decoder(unsigned base, bool raw);

  // Appends the symbols of the next `bytes` of the file to `out`: a digit's
  // value, or in raw mode the byte itself. Throws input_error naming the byte
  // offset and the character at the first byte that is not a digit of the
  // base, white space or part of the skipped integer part; `out` then ends
  // with the symbols before it, so that a caller that needs no more than
  // those can go on. The first bytes
  // may be held back until it is clear whether they are an integer part; at
  // most 64, released by a later call or by finish(). O(bytes), vectorised
  // where a stretch holds digits only.
  void decode(std::span<const uint8_t> bytes, symbol_storage& out);

  // Ends the file: appends whatever was held back. Throws like decode.
  void finish(symbol_storage& out);

 private:
  void decode_body(std::span<const uint8_t> bytes, uint64_t first_offset, symbol_storage& out) const;
  void release_prefix(symbol_storage& out);

  unsigned base_;
  bool raw_;
  bool in_prefix_ = true;  // still deciding whether an integer part leads the file
  std::vector<uint8_t> prefix_;
  uint64_t offset_ = 0;    // bytes passed to decode so far, for the offsets in messages
  uint8_t value_of_[256];  // digit value, or skip_byte / bad_byte
};
