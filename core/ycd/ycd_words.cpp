// Words to digits the way fast integer-to-text converters do it: a few multiplications split a word
// into parts of 8 digits, and each part is split into its digits all at once, as the lanes of a
// register.
#include "ycd_words.h"

#include <emmintrin.h>

#include <bit>
#include <cstring>
#include <string>

#include "pidromes/failure.h"
#include "ycd_word_kernel.h"

namespace pidromes::detail {

namespace {

constexpr uint64_t ten_to_8 = 100'000'000;
constexpr uint64_t ten_to_16 = ten_to_8 * ten_to_8;
constexpr uint64_t ten_to_19 = ten_to_16 * 1000;

uint64_t load_word(const uint8_t* at) {
  uint64_t word = 0;
  std::memcpy(&word, at, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// Stores the 8 byte lanes of `lanes`, the lowest first.
void store_lanes(uint8_t* at, uint64_t lanes) {
  if constexpr (std::endian::native == std::endian::big) lanes = __builtin_bswap64(lanes);
  std::memcpy(at, &lanes, 8);
}

// SSE2 is in every x86-64 build, so these intrinsics need no run-time choice; they are the plain
// code's, not a variant's.
// NOLINTBEGIN(portability-simd-intrinsics)
// The 8 digits of n < 10^8 in the 16-bit lanes, the most significant in the lowest: its two 4-digit
// halves, each copied to four lanes (times 4), are divided at once by 1000, 100, 10 and 1 with a
// high multiply and a shift each (exact below 10^4), and each lane's quotient less ten times its
// left neighbour's is its digit.
__m128i eight_digit_lanes(uint32_t n) {
  const uint32_t high = n / 10000;
  const uint32_t low = n - high * 10000;
  const auto h = static_cast<int16_t>(high * 4);
  const auto l = static_cast<int16_t>(low * 4);
  const __m128i halves = _mm_set_epi16(l, l, l, l, h, h, h, h);
  const __m128i divided =
      _mm_mulhi_epu16(halves, _mm_set_epi16(-32768, 13108, 5243, 8389, -32768, 13108, 5243, 8389));
  const __m128i quotients = _mm_mulhi_epu16(
      divided, _mm_set_epi16(-32768, 1 << 13, 1 << 11, 1 << 7, -32768, 1 << 13, 1 << 11, 1 << 7));
  const __m128i tens = _mm_slli_epi64(_mm_mullo_epi16(quotients, _mm_set1_epi16(10)), 16);
  // The 16-bit lanes subtracted with the compilers' vector arithmetic: the same instruction as
  // _mm_sub_epi16.
  return reinterpret_cast<__m128i>(reinterpret_cast<__v8hi>(quotients) - reinterpret_cast<__v8hi>(tens));
}

// The 19 digits of v < 10^19 to out[0 .. 19).
void nineteen_digits(uint64_t v, uint8_t* out) {
  const uint64_t above = v / ten_to_8;
  const auto top = static_cast<uint32_t>(above / ten_to_8);  // 3 digits
  const auto middle = static_cast<uint32_t>(above - top * ten_to_8);
  const auto bottom = static_cast<uint32_t>(v - above * ten_to_8);
  out[0] = static_cast<uint8_t>(top / 100);
  out[1] = static_cast<uint8_t>(top / 10 % 10);
  out[2] = static_cast<uint8_t>(top % 10);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3),
                   _mm_packus_epi16(eight_digit_lanes(middle), eight_digit_lanes(bottom)));
}
// NOLINTEND(portability-simd-intrinsics)

// The 8 hex digits of h, the most significant in the lowest byte lane.
uint64_t eight_hex_digits(uint32_t h) {
  // Byte i of the swapped value, the i-th most significant of h, spread to 16-bit lane i; then its
  // high nibble to the lane's low byte, its low nibble to the high one.
  uint64_t lanes = __builtin_bswap32(h);
  lanes = (lanes | (lanes << 16)) & 0x0000FFFF0000FFFF;
  lanes = (lanes | (lanes << 8)) & 0x00FF00FF00FF00FF;
  return ((lanes >> 4) & 0x000F000F000F000F) | ((lanes & 0x000F000F000F000F) << 8);
}

void sixteen_hex_digits(uint64_t v, uint8_t* out) {
  store_lanes(out, eight_hex_digits(static_cast<uint32_t>(v >> 32)));
  store_lanes(out + 8, eight_hex_digits(static_cast<uint32_t>(v)));
}

}  // namespace

std::size_t decode_ycd_words(std::span<const uint8_t> words, unsigned base, std::span<uint8_t> out,
                             std::size_t digits) noexcept {
  const std::size_t per_word = base == 10 ? 19 : 16;
  const std::size_t whole = digits / per_word;
  const uint8_t* in = words.data();
  uint8_t* to = out.data();
  // Word i's digits to `at`; false for a bad word.
  const auto one = [&](std::size_t i, uint8_t* at) {
    const uint64_t v = load_word(in + 8 * i);
    if (base == 10 && v >= ten_to_19) return false;
    if (base == 10) nineteen_digits(v, at);
    if (base == 16) sixteen_hex_digits(v, at);
    return true;
  };
  // The vector pass stops before a register holding a bad word: found and named here, one word at a
  // time.
  for (std::size_t i = base == 10 ? decode_decimal_word_run(in, whole, to)
                                  : decode_hex_word_run(in, whole, to);
       i < whole; ++i) {
    if (!one(i, to + per_word * i)) return 8 * i;
  }
  if (digits % per_word != 0) {
    uint8_t all[19];
    if (!one(whole, all)) return 8 * whole;
    std::memcpy(to + per_word * whole, all, digits % per_word);
  }
  return no_bad_word;
}

void decode_ycd_words(std::span<const uint8_t> words, unsigned base, std::span<uint8_t> out,
                      std::size_t digits, std::size_t file, uint64_t file_offset) {
  const std::size_t bad = decode_ycd_words(words, base, out, digits);
  if (bad == no_bad_word) return;
  throw scan_error::bad_byte(file, file_offset + bad,
                             "the .ycd word " + std::to_string(load_word(words.data() + bad)) +
                                 " is no group of 19 decimal digits (it is 10^19 or more)");
}

}  // namespace pidromes::detail
