// The vector pass of decoding .ycd words: several words a register.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pidromes::detail {

// Writes the 19 digits of each of the first words at `words` (8-byte
// little-endian, any alignment) to out[19 * i .. 19 * i + 19), as
// decode_ycd_words does, a register of words at a time, and returns how
// many it wrote: a multiple of the words a register holds, at most
// `count`, stopping before the first register holding a word of 10^19 or
// more. The caller decodes the rest one by one (all of them where the
// processor has no vectors wider than 128 bits: there the plain code is as
// fast). Requires room for 19 * count digits at `out`, and out + 11 *
// count <= words if they overlap: digits are written over words already
// read only. O(count), in the widest vectors the processor has.
std::size_t decode_decimal_word_run(const uint8_t* words, std::size_t count, uint8_t* out) noexcept;

// The same for words of base 16, 16 digits each (every value is one), at
// out[16 * i .. 16 * i + 16); it stops only where too few words are left
// for a register, and out + 8 * count <= words if they overlap.
std::size_t decode_hex_word_run(const uint8_t* words, std::size_t count, uint8_t* out) noexcept;

}  // namespace pidromes::detail
