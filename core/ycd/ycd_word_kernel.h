// The vector pass of decoding .ycd words: several words a register.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pidromes::detail {

// Decodes the first words at `words` (any alignment) to out[19 * i ..) as decode_ycd_words does, a
// register of words at a time, and returns how many: a multiple of the words a register holds, at
// most `count`, stopping before a register holding a word of 10^19 or more (0 without vectors wider
// than 128 bits, where the plain code is as fast). Requires room for 19 * count digits at `out`,
// and out + 11 * count <= words if they overlap. O(count), in the widest vectors the processor has.
std::size_t decode_decimal_word_run(const uint8_t* words, std::size_t count, uint8_t* out) noexcept;

// The same for words of base 16, 16 digits each (every value is one), at
// out[16 * i .. 16 * i + 16); it stops only where too few words are left for a register, and
// out + 8 * count <= words if they overlap.
std::size_t decode_hex_word_run(const uint8_t* words, std::size_t count, uint8_t* out) noexcept;

}  // namespace pidromes::detail
