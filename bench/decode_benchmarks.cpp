// Decoding the same 10^7 random digits from text and from .ycd words, in
// 4 MiB pieces of input as the readers hand them over: the digits per
// second (items/s) of each, side by side, in base 10 and 16; the words with
// each vector code this processor runs (ycd_decode/<code>/<base>).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "digit_decoder.h"
#include "pidromes/vector_code.h"
#include "ycd_words.h"

namespace {

// Every benchmark decodes these same 10^7 digits per base, so the text and .ycd rates compare like
// with like.
constexpr std::size_t digit_count = 10'000'000;
// 4 << 20 = 4,194,304 bytes, the size of each piece handed to a decoder.
constexpr std::size_t piece = std::size_t{4} << 20;

// Built once per base and cached: slot 1 holds base 16 and slot 0 every other base. The generator
// is seeded with the base, so each run sees the same digits.
const std::vector<uint8_t>& random_digits(unsigned base) {
  static std::vector<uint8_t> digits[2];
  std::vector<uint8_t>& d = digits[base == 16];
  if (d.empty()) {
    std::mt19937 generator(base);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(base) - 1);
    d.resize(digit_count);
    for (uint8_t& v : d) v = static_cast<uint8_t>(pick(generator));
  }
  return d;
}

void text_decode(benchmark::State& state) {
  const auto base = static_cast<unsigned>(state.range(0));
  // The text opens with "3." as digit files do; the count check below expects those two bytes to
  // yield no digits.
  std::vector<uint8_t> text = {'3', '.'};
  for (const uint8_t v : random_digits(base)) text.push_back(static_cast<uint8_t>("0123456789abcdef"[v]));
  // Room for a whole piece plus most_held, so whatever the decoder held back can come out beside a
  // full piece.
  std::vector<uint8_t> out(piece + pidromes::digit_decoder::most_held);
  for (auto _ : state) {
    // A fresh decoder on every iteration, so that each pass starts at the file's beginning again.
    pidromes::digit_decoder decoder(base, false);
    std::size_t decoded = 0;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      const std::span<const uint8_t> bytes(text.data() + at, std::min(piece, text.size() - at));
      decoded += decoder.decode(bytes, out, SIZE_MAX);
      benchmark::DoNotOptimize(out.data());
    }
    decoded += decoder.finish(out, SIZE_MAX);
    // A count other than 10^7 means the decoding went wrong, and the timing is thrown out.
    if (decoded != digit_count) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(digit_count));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void ycd_decode(benchmark::State& state, const std::string& code) {
  pidromes::use_vector_code(code);
  const auto base = static_cast<unsigned>(state.range(0));
  // 19 decimal digits fit a 64-bit word (10^19 < 2^64), and 16 hex digits fill one exactly.
  const std::size_t per_word = base == 10 ? 19 : 16;
  const std::vector<uint8_t>& digits = random_digits(base);
  // Words from byte 1 on, unaligned as after a header.
  std::vector<uint8_t> words(1);
  for (std::size_t at = 0; at < digits.size(); at += per_word) {
    uint64_t word = 0;
    for (std::size_t i = 0; i < per_word; ++i)
      word = word * base + (at + i < digits.size() ? digits[at + i] : 0);
    for (int b = 0; b < 8; ++b) words.push_back(static_cast<uint8_t>(word >> (8 * b)));
  }
  // Dropping the leading byte starts every word one byte past the vector's start.
  const std::span<const uint8_t> all = std::span<const uint8_t>(words).subspan(1);
  const std::size_t piece_words = piece / 8;
  std::vector<uint8_t> out(piece_words * per_word);
  for (auto _ : state) {
    std::size_t decoded = 0;
    for (std::size_t at = 0; at < all.size(); at += 8 * piece_words) {
      const std::span<const uint8_t> bytes = all.subspan(at, std::min(8 * piece_words, all.size() - at));
      // This is capped at the digits left, so the last word's padding is never counted.
      const std::size_t count = std::min(bytes.size() / 8 * per_word, digit_count - decoded);
      if (pidromes::detail::decode_ycd_words(bytes, base, out, count) != pidromes::detail::no_bad_word) {
        state.SkipWithError("bad word");
      }
      decoded += count;
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(digit_count));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(all.size()));
  // Puts back the first listed code so that later benchmarks do not run with this one.
  pidromes::use_vector_code(pidromes::vector_code_variants().front());
}

// Runs at static start-up and registers one benchmark for each vector code this processor offers.
const bool ycd_registered = [] {
  for (const std::string& code : pidromes::vector_code_variants()) {
    benchmark::RegisterBenchmark(("ycd_decode/" + code).c_str(), ycd_decode, code)
        ->Arg(10)
        ->Arg(16)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK(text_decode)->Arg(10)->Arg(16)->Unit(benchmark::kMillisecond);
