// Which compiled variant of the vector kernels runs. Each kernel is compiled once per instruction
// set (Highway's foreach_target) and picked from a table by this choice, made by our own processor
// check: Highway's run-time dispatch lives in its shared library, whose loading alone costs every
// program start thousands of microseconds and hundreds of allocations.
#pragma once

#include <cstddef>

namespace pidromes::detail {

// Widest first; the order of every kernel's table (vector_kernel_table).
enum class vector_variant : unsigned { avx512dl, avx512, avx2, sse4, ssse3, plain };
inline constexpr std::size_t vector_variant_count = 6;

// The variant the kernels run now: the one forced by use_vector_code(), or else the widest built
// that this processor runs, found at the first call. Never throws. O(1) after the first call.
vector_variant vector_variant_in_use() noexcept;

}  // namespace pidromes::detail

// In a kernel's file, after the last pass of foreach_target (HWY_ONCE): the variant of FUNC_NAME in
// use, from the table of its variants indexed by vector_variant (null where the build holds none).
#define PIDROMES_VECTOR_KERNEL(FUNC_NAME)                                                            \
  [] {                                                                                               \
    static constexpr decltype(&HWY_STATIC_DISPATCH(FUNC_NAME)) variants[] = {                        \
        HWY_CHOOSE_AVX3_DL(FUNC_NAME), HWY_CHOOSE_AVX3(FUNC_NAME),  HWY_CHOOSE_AVX2(FUNC_NAME),      \
        HWY_CHOOSE_SSE4(FUNC_NAME),    HWY_CHOOSE_SSSE3(FUNC_NAME), HWY_CHOOSE_FALLBACK(FUNC_NAME)}; \
    return variants[static_cast<std::size_t>(::pidromes::detail::vector_variant_in_use())];          \
  }()
