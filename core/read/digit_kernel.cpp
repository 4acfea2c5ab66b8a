// Compiled once per instruction set, like the centre scan. A vector of digits only is stored as it
// is; one with white space among the digits is compressed; anything else is left to the caller,
// which names the byte.
#include "digit_kernel.h"

#include "vector_variant.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "digit_kernel.cpp"
#include <hwy/cache_control.h>
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pidromes::detail {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

constexpr std::size_t prefetch_distance = 4096;

digit_pass decode_digit_run_here(const uint8_t* bytes, std::size_t size, uint8_t* out, uint8_t digit_limit,
                                 std::size_t wanted) {
  const hn::ScalableTag<uint8_t> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto zero = hn::Set(d, uint8_t{'0'});
  const auto top = hn::Set(d, static_cast<uint8_t>(digit_limit - 1));
  const auto space = hn::Set(d, uint8_t{' '});
  const auto tab = hn::Set(d, uint8_t{'\t'});
  const auto cr = hn::Set(d, uint8_t{'\r'});
  const auto lf = hn::Set(d, uint8_t{'\n'});
  digit_pass pass;
  for (; pass.used + lanes <= size && pass.written < wanted; pass.used += lanes) {
    // The processor's own prefetching stops at each page's end, and a buffer's next page may lie
    // anywhere in memory: ask for the bytes a page ahead.
    hwy::Prefetch(bytes + pass.used + prefetch_distance);
    const auto byte = hn::LoadU(d, bytes + pass.used);
    const auto value = hn::Sub(byte, zero);
    // Unsigned: bytes below '0' wrap round to large values.
    const auto digit = hn::Eq(hn::Min(value, top), value);
    if (hn::AllTrue(d, digit)) {
      hn::StoreU(value, d, out + pass.written);
      pass.written += lanes;
      continue;
    }
    const auto white =
        hn::Or(hn::Or(hn::Eq(byte, space), hn::Eq(byte, lf)), hn::Or(hn::Eq(byte, cr), hn::Eq(byte, tab)));
    if (!hn::AllTrue(d, hn::Or(digit, white))) break;
    pass.written += hn::CompressStore(value, digit, d, out + pass.written);
  }
  return pass;
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace pidromes::detail
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pidromes::detail {

digit_pass decode_digit_run(std::span<const uint8_t> bytes, uint8_t* out, uint8_t digit_limit,
                            std::size_t wanted) {
  return PIDROMES_VECTOR_KERNEL(decode_digit_run_here)(bytes.data(), bytes.size(), out, digit_limit, wanted);
}

}  // namespace pidromes::detail
#endif
