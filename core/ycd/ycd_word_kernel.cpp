// Compiled once per instruction set, like the digit kernel. A decimal word v < 10^19 is split into
// three parts below 10^8 with 32 x 32-bit multiplications only (vectors have no 64-bit high
// multiply): the top 32 bits give a quotient by 10^8 short by less than 63, which a remainder below
// 2^33 corrects. Each part is then cut into digits in the lanes of its 64-bit lane. A hex word's
// bytes are put most significant first and widened, each to its two digits.
#include "ycd_word_kernel.h"

#include "vector_variant.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ycd_word_kernel.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <array>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace pidromes::detail {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET <= HWY_AVX2
using d64_t = hn::ScalableTag<uint64_t>;
using d32_t = hn::Repartition<uint32_t, d64_t>;
using d16_t = hn::Repartition<uint16_t, d64_t>;
using d8_t = hn::Repartition<uint8_t, d64_t>;
using v64_t = hn::Vec<d64_t>;

// `v` as it is, hidden from the compiler: made once, before the loop, and kept in a register, where
// the compiler would make a constant afresh in each pass, or turn a multiplication by a small one
// into several shifts and additions, slower in vectors.
template <class V>
V opaque(V v) {
  asm("" : "+x"(v.raw));
  return v;
}

template <class D>
hn::Vec<D> constant(D d, hn::TFromD<D> value) {
  return opaque(hn::Set(d, value));
}

struct word_constants {
  d32_t d32;
  d16_t d16;
  v64_t above_words = constant(d64_t(), 10'000'000'000'000'000'000ULL - 1);
  hn::Vec<d32_t> ten_to_8 = constant(d32, 100'000'000);
  hn::Vec<d32_t> ten_to_4 = constant(d32, 10'000);
  // Reciprocals: of 10^8 over 2^32 (2^58 / 10^8, rounded down), and of 5^8 (2^44 / 5^8 and
  // 2^48 / 5^8 rounded up) and 10^4 (2^45 / 10^4) each exact for the values they meet.
  hn::Vec<d32_t> over_ten_to_8 = constant(d32, 2882303761U);
  hn::Vec<d32_t> over_five_to_8_44 = constant(d32, 45035997U);
  hn::Vec<d32_t> over_five_to_8_48 = constant(d32, 720575941U);
  hn::Vec<d32_t> over_ten_to_4 = constant(d32, 3518437209U);
  hn::Vec<d16_t> over_100 = constant(d16, 5243);  // 2^19 / 100, rounded up
  hn::Vec<d16_t> over_10 = constant(d16, 6554);   // 2^16 / 10, rounded up
  // q + 2^16 (x - 100 q) = 2^16 x - (100 * 2^16 - 1) q, and so for 10 and 2^8.
  hn::Vec<d32_t> pair_join = constant(d32, 100 * 65536 - 1);
  hn::Vec<d16_t> digit_join = constant(d16, 10 * 256 - 1);
};

// The low 32 bits of each 64-bit lane of `a` times those of `factor`: the full 64-bit products.
v64_t times(v64_t a, hn::Vec<d32_t> factor) { return hn::MulEven(hn::BitCast(d32_t(), a), factor); }

// In each 64-bit lane of `n` (a value < 10^8 in the low 32 bits, the high ones anything), the two
// 4-digit halves of its value, the leading one in the low 32 bits.
v64_t four_digit_halves(v64_t n, const word_constants& c) {
  const v64_t high = hn::ShiftRight<45>(times(n, c.over_ten_to_4));
  const v64_t low = hn::Sub(n, times(high, c.ten_to_4));
  // The shift drops whatever n held above bit 31.
  return hn::Or(high, hn::ShiftLeft<32>(low));
}

// Each 32-bit lane of `x` (values < 10^4) to its 4 digits, one a byte, the most significant in the
// lowest.
v64_t four_digit_bytes(v64_t x, const word_constants& c) {
  const d16_t d16;
  const d32_t d32;
  // x / 100 in each 32-bit lane's low 16 bits (its high 16 bits, 0, stay 0), the remainder moved to
  // the high ones.
  const auto hundreds = hn::ShiftRight<3>(hn::MulHigh(hn::BitCast(d16, x), c.over_100));
  const auto pairs = hn::BitCast(
      d16, hn::Sub(hn::ShiftLeft<16>(hn::BitCast(d32, x)), hn::Mul(hn::BitCast(d32, hundreds), c.pair_join)));
  // Each 16-bit lane (< 100) / 10 in its low byte, the remainder in the high one.
  const auto tens = hn::MulHigh(pairs, c.over_10);
  return hn::BitCast(d64_t(), hn::Sub(hn::ShiftLeft<8>(pairs), hn::Mul(tens, c.digit_join)));
}

#if HWY_TARGET == HWY_AVX3_DL
// With byte permutes across the register (VBMI), the 152 digits of 8 words are put in order in
// three registers at once: from the middle and low parts' 128 bytes by one permute, then the top
// digits put in by another.
struct word_layout {
  std::array<uint8_t, 192> from_parts{};  // per output byte: index into middle, then low
  std::array<uint8_t, 192> from_top{};    // per output byte: index into the top's lanes
  std::array<uint64_t, 3> top_bytes{};    // per 64 output bytes: the top's, as a mask
};

constexpr word_layout make_word_layout() {
  word_layout layout;
  for (std::size_t at = 0; at < 152; ++at) {
    const std::size_t word = at / 19, digit = at % 19;
    if (digit < 3) {
      // After the top's leading 0 of its 4 digits.
      layout.from_top[at] = static_cast<uint8_t>(8 * word + 1 + digit);
      layout.top_bytes[at / 64] |= uint64_t{1} << (at % 64);
    } else if (digit < 11) {
      layout.from_parts[at] = static_cast<uint8_t>(8 * word + digit - 3);
    } else {
      layout.from_parts[at] = static_cast<uint8_t>(64 + 8 * word + digit - 11);
    }
  }
  return layout;
}

constexpr word_layout eight_words = make_word_layout();

// NOLINTBEGIN(portability-simd-intrinsics)
void store_words(v64_t top_digits, v64_t middle_digits, v64_t low_digits, uint8_t* out) {
  for (std::size_t chunk = 0; chunk < 3; ++chunk) {
    const __m512i parts = _mm512_permutex2var_epi8(
        middle_digits.raw, _mm512_loadu_si512(eight_words.from_parts.data() + 64 * chunk), low_digits.raw);
    const __m512i all = _mm512_mask_permutexvar_epi8(
        parts, eight_words.top_bytes[chunk], _mm512_loadu_si512(eight_words.from_top.data() + 64 * chunk),
        top_digits.raw);
    if (chunk < 2) {
      _mm512_storeu_si512(out + 64 * chunk, all);
    } else {
      _mm512_mask_storeu_epi8(out + 128, (uint64_t{1} << 24) - 1, all);
    }
  }
}
// NOLINTEND(portability-simd-intrinsics)
#else
// Each word's middle and low 8 digits, 16 bytes together, stored after its top 3: the lanes of two
// registers interleaved, word i's 16 bytes lie in half i % 2, at 16 * (i / 2).
void store_words(v64_t top_digits, v64_t middle_digits, v64_t low_digits, uint8_t* out) {
  const d64_t d64;
  const d8_t d8;
  constexpr std::size_t most = hn::MaxLanes(d64);
  const std::size_t lanes = hn::Lanes(d64);
  alignas(64) uint8_t pieces[2 * 8 * most];
  alignas(64) uint64_t tops[most];
  hn::Store(hn::BitCast(d8, hn::InterleaveLower(d64, middle_digits, low_digits)), d8, pieces);
  hn::Store(hn::BitCast(d8, hn::InterleaveUpper(d64, middle_digits, low_digits)), d8, pieces + 8 * lanes);
  // The top's digits after its leading 0.
  hn::Store(hn::ShiftRight<8>(top_digits), d64, tops);
  for (std::size_t i = 0; i < lanes; ++i, out += 19) {
    // The top's 4th byte is overwritten by the next 16.
    std::memcpy(out, &tops[i], 4);
    std::memcpy(out + 3, pieces + (i % 2) * 8 * lanes + 16 * (i / 2), 16);
  }
}
#endif

struct word_parts {
  v64_t top;          // < 1000
  v64_t middle, low;  // < 10^8 in the low 32 bits, anything above them in low
};

// Each word v < 10^19 of `v` as top * 10^16 + middle * 10^8 + low.
word_parts split_words(v64_t v, const word_constants& c) {
  // q: v / 10^8 from its top 32 bits, exact or short by less than 63. The remainder r, below 2^33,
  // is right modulo 2^40: 10^8 is a multiple of 2^8, so the bits of q from bit 32 up add nothing
  // there.
  const v64_t q_short = hn::ShiftRight<26>(times(hn::ShiftRight<32>(v), c.over_ten_to_8));
  const v64_t r = hn::Sub(v, times(q_short, c.ten_to_8));
  // r / 10^8 = (r / 2^8) / 5^8, exact for r / 2^8 < 2^25; the multiply takes bits 8 .. 39 of r, the
  // right ones.
  const v64_t short_by = hn::ShiftRight<44>(times(hn::ShiftRight<8>(r), c.over_five_to_8_44));
  const v64_t q = hn::Add(q_short, short_by);
  // q < 10^11: its top 3 digits likewise, exact for q / 2^8 < 2^29.
  const v64_t top = hn::ShiftRight<48>(times(hn::ShiftRight<8>(q), c.over_five_to_8_48));
  return {top, hn::Sub(q, times(top, c.ten_to_8)), hn::Sub(r, times(short_by, c.ten_to_8))};
}

v64_t eight_digit_bytes(v64_t n, const word_constants& c) {
  return four_digit_bytes(four_digit_halves(n, c), c);
}

std::size_t decode_decimal_word_run_here(const uint8_t* words, std::size_t count, uint8_t* out) {
  const d64_t d64;
  const d8_t d8;
  const std::size_t lanes = hn::Lanes(d64);
  const word_constants c;
  const auto load = [&](std::size_t word) { return hn::BitCast(d64, hn::LoadU(d8, words + 8 * word)); };
  std::size_t done = 0;
  // Two registers of words a pass: their tops, 3 digits each, made digits in one register.
  for (; done + 2 * lanes <= count; done += 2 * lanes) {
    const v64_t first = load(done);
    const v64_t second = load(done + lanes);
    if (!hn::AllFalse(d64, hn::Or(hn::Gt(first, c.above_words), hn::Gt(second, c.above_words)))) break;
    const word_parts a = split_words(first, c);
    const word_parts b = split_words(second, c);
    // Each top as 4 digits "0ddd", a's in the low 32 bits, b's in the high.
    const v64_t tops = four_digit_bytes(hn::Or(a.top, hn::ShiftLeft<32>(b.top)), c);
    store_words(tops, eight_digit_bytes(a.middle, c), eight_digit_bytes(a.low, c), out + 19 * done);
    store_words(hn::ShiftRight<32>(tops), eight_digit_bytes(b.middle, c), eight_digit_bytes(b.low, c),
                out + 19 * (done + lanes));
  }
  for (; done + lanes <= count; done += lanes) {
    const v64_t v = load(done);
    if (!hn::AllFalse(d64, hn::Gt(v, c.above_words))) break;
    const word_parts p = split_words(v, c);
    store_words(four_digit_bytes(p.top, c), eight_digit_bytes(p.middle, c), eight_digit_bytes(p.low, c),
                out + 19 * done);
  }
  return done;
}

// Each word's bytes, most significant first: byte i of a 128-bit block from byte i ^ 7 of it.
constexpr std::array<uint8_t, 64> reversed_word_bytes() {
  std::array<uint8_t, 64> from{};
  for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<uint8_t>((i & 15) ^ 7);
  return from;
}
alignas(64) constexpr std::array<uint8_t, 64> word_byte_reversal = reversed_word_bytes();

std::size_t decode_hex_word_run_here(const uint8_t* words, std::size_t count, uint8_t* out) {
  const d8_t d8;
  const hn::Half<d8_t> half8;
  const d16_t d16;
  const std::size_t lanes = hn::Lanes(d64_t());
  const auto reverse = hn::Load(d8, word_byte_reversal.data());
  const auto low_nibbles = hn::Set(d16, uint16_t{0x0F});
  // A byte b in a 16-bit lane to its two digits, b / 16 in the low byte.
  const auto two_digits = [&](hn::Vec<d16_t> b) {
    return hn::Or(hn::ShiftRight<4>(b), hn::ShiftLeft<8>(hn::And(b, low_nibbles)));
  };
  std::size_t done = 0;
  for (; done + lanes <= count; done += lanes) {
    const auto bytes = hn::TableLookupBytes(hn::LoadU(d8, words + 8 * done), reverse);
    // The first half's words, then the second's, their bytes widened in order.
    hn::StoreU(hn::BitCast(d8, two_digits(hn::PromoteTo(d16, hn::LowerHalf(half8, bytes)))), d8,
               out + 16 * done);
    hn::StoreU(hn::BitCast(d8, two_digits(hn::PromoteTo(d16, hn::UpperHalf(half8, bytes)))), d8,
               out + 16 * done + 8 * lanes);
  }
  return done;
}
#else
// No vectors wider than 128 bits: the plain code decodes every word.
std::size_t decode_decimal_word_run_here(const uint8_t*, std::size_t, uint8_t*) { return 0; }
std::size_t decode_hex_word_run_here(const uint8_t*, std::size_t, uint8_t*) { return 0; }
#endif

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace pidromes::detail
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pidromes::detail {

std::size_t decode_decimal_word_run(const uint8_t* words, std::size_t count, uint8_t* out) noexcept {
  return PIDROMES_VECTOR_KERNEL(decode_decimal_word_run_here)(words, count, out);
}

std::size_t decode_hex_word_run(const uint8_t* words, std::size_t count, uint8_t* out) noexcept {
  return PIDROMES_VECTOR_KERNEL(decode_hex_word_run_here)(words, count, out);
}

}  // namespace pidromes::detail
#endif
