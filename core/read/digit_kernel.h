// The vector pass of decoding: stretches of digits up to base 10 and white space, converted a
// vector of bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pidromes::detail {

struct digit_pass {
  std::size_t used = 0;     // bytes taken, a whole number of vectors
  std::size_t written = 0;  // values written
};

// Converts the leading bytes of `bytes` that are digits '0' .. '0' + digit_limit - 1 or white space
// (space, tab, CR, LF) into digit values at `out`, dropping the white space, one vector of bytes at
// a time. Stops once `wanted` values are written (it may write up to a vector more), before the
// first vector holding any other byte, and before the last bytes that fill no whole vector: the
// caller decodes the rest one by one. Requires 1 <= digit_limit <= 10 and room for bytes.size()
// values at `out`, which may be bytes.data() itself: what a vector writes lies within the bytes of
// that vector or before them. O(bytes), in the widest vectors the processor has (vector_code.h).
digit_pass decode_digit_run(std::span<const uint8_t> bytes, uint8_t* out, uint8_t digit_limit,
                            std::size_t wanted);

}  // namespace pidromes::detail
