// Choosing among the engine's vector code: the processor's own feature bits (CPUID, and XGETBV for
// what the system saves of the wide registers) tell which variants it runs, the widest of them is
// used unless one is forced.
#include "pidromes/vector_code.h"

#include <cpuid.h>
#include <hwy/targets.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "pidromes/failure.h"
#include "vector_variant.h"

namespace pidromes {

namespace {

using detail::vector_variant;

struct variant_facts {
  vector_variant variant;
  const char* name;
  int64_t target;  // Highway's bit for it, to tell whether the build holds it
};

constexpr int64_t plain_target = (HWY_TARGETS & HWY_EMU128) != 0 ? HWY_EMU128 : HWY_SCALAR;

constexpr std::array<variant_facts, detail::vector_variant_count> variants{{
    {vector_variant::avx512dl, "avx512dl", HWY_AVX3_DL},
    {vector_variant::avx512, "avx512", HWY_AVX3},
    {vector_variant::avx2, "avx2", HWY_AVX2},
    {vector_variant::sse4, "sse4", HWY_SSE4},
    {vector_variant::ssse3, "ssse3", HWY_SSSE3},
    {vector_variant::plain, plain_target == HWY_EMU128 ? "emu128" : "scalar", plain_target},
}};

bool built(const variant_facts& v) { return (HWY_TARGETS & v.target) != 0; }

bool bits(uint32_t word, std::initializer_list<int> places) {
  return std::ranges::all_of(places, [word](int place) { return ((word >> place) & 1U) != 0; });
}

// Which variants the processor runs, by vector_variant: the features each one's code is compiled
// for (Highway's target strings), as the processor reports them. Highway asks AVX-512 with the Ice
// Lake additions for the 512-bit VNNI, as this does.
std::array<bool, detail::vector_variant_count> processor_runs() {
  // Words of a leaf the processor lacks stay 0.
  uint32_t a = 0, other = 0, c1 = 0, d = 0, b7 = 0, c7 = 0;
  if (__get_cpuid_count(1, 0, &a, &other, &c1, &d) == 0) return {false, false, false, false, false, true};
  const bool ssse3 = bits(d, {25, 26}) && bits(c1, {0, 9});
  const bool sse4 = ssse3 && bits(c1, {19, 20, 1, 25});
  // The system must save the AVX registers (and, for AVX-512, the masks and upper halves) on a
  // switch: XCR0, readable once OSXSAVE is set.
  uint64_t saved = 0;
  if (bits(c1, {27})) {
    uint32_t lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    saved = (uint64_t{hi} << 32) | lo;
  }
  __get_cpuid_count(7, 0, &a, &b7, &c7, &other);
  const bool avx2 = sse4 && (saved & 0x6) == 0x6 && bits(c1, {28, 12, 29}) && bits(b7, {3, 5, 8});
  const bool avx512 = avx2 && (saved & 0xe6) == 0xe6 && bits(b7, {16, 17, 30, 31});
  const bool avx512dl = avx512 && bits(c7, {1, 6, 9, 10, 11, 12, 14});
  return {avx512dl, avx512, avx2, sse4, ssse3, true};
}

bool runs(const variant_facts& v) {
  // Asked once: the processor doesn't change under a running program.
  static const std::array<bool, detail::vector_variant_count> processor = processor_runs();
  return built(v) && processor[static_cast<std::size_t>(v.variant)];
}

// The names of the variants that `keep` holds for, widest first.
std::vector<std::string> names_where(bool (*keep)(const variant_facts&)) {
  std::vector<std::string> names;
  for (const variant_facts& v : variants)
    if (keep(v)) names.emplace_back(v.name);
  return names;
}

constexpr unsigned unchosen = ~0U;
std::atomic<unsigned> chosen{unchosen};

}  // namespace

namespace detail {

vector_variant vector_variant_in_use() noexcept {
  unsigned now = chosen.load(std::memory_order_relaxed);
  if (now == unchosen) {
    const auto widest = std::ranges::find_if(variants, runs);
    now = static_cast<unsigned>(widest == variants.end() ? vector_variant::plain : widest->variant);
    unsigned expected = unchosen;
    // A variant forced meanwhile wins over the default.
    if (!chosen.compare_exchange_strong(expected, now, std::memory_order_relaxed)) now = expected;
  }
  return static_cast<vector_variant>(now);
}

}  // namespace detail

std::vector<std::string> vector_code_built() { return names_where(built); }

std::vector<std::string> vector_code_variants() { return names_where(runs); }

std::string vector_code_in_use() {
  return variants[static_cast<std::size_t>(detail::vector_variant_in_use())].name;
}

void use_vector_code(std::string_view name) {
  std::string known;
  for (const variant_facts& v : variants) {
    if (!runs(v)) continue;
    if (v.name == name) {
      chosen.store(static_cast<unsigned>(v.variant), std::memory_order_relaxed);
      return;
    }
    known += (known.empty() ? "" : ", ") + std::string(v.name);
  }
  throw scan_error(error_kind::options_conflict,
                   "no vector code \"" + std::string(name) + "\" runs here; choose one of " + known);
}

void use_vector_code_from_environment() {
  const char* const value = std::getenv(vector_code_variable);
  if (value != nullptr && *value != '\0') use_vector_code(value);
}

}  // namespace pidromes
