// The first pass of a distributed scan: each rank decodes its stretch of
// bytes, without scanning, to learn how many digits it holds and where the
// first bad byte is.
#pragma once

#include <cstdint>
#include <exception>

#include "byte_sequence.h"

struct range_count {
  // Digits decoded from the bytes counted: all of them, or when decoding
  // stopped, those a decoder of the whole sequence writes before refusing
  // the bad byte (so that it is refused exactly when fewer than a --limit
  // would want come before it; for a failed read, those before the chunk).
  uint64_t digits = 0;
  uint64_t stopped_at = 0;     // the chunk the failure lies in starts there (a byte of the sequence)
  std::exception_ptr failure;  // pidromes::input_error or std::bad_alloc; null: none
};

// Decodes bytes [first, end) of `bytes` (first is 0 or >= settled_from),
// ending the decoding when end is the sequence's end. Catches what stops it
// into the result. O(end - first), a few times a chunk more on a bad byte.
range_count count_digits(const byte_sequence& bytes, uint64_t first, uint64_t end, unsigned base, bool raw);
