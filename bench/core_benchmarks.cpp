// The engine in memory at 1M, 10M and 50M symbols of random decimals, and on
// one run of a single digit: the cost per symbol (items/s) should stay flat
// as the stream grows.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "pidromes/stream_scanner.h"

namespace {

const std::vector<uint8_t>& random_decimals(std::size_t n) {
  static std::vector<uint8_t> digits;
  if (digits.size() < n) {
    std::mt19937 generator(2024);
    std::uniform_int_distribution<int> pick(0, 9);
    digits.resize(n);
    for (uint8_t& d : digits) d = static_cast<uint8_t>(pick(generator));
  }
  return digits;
}

// Feeds `symbols` in 4 MiB pieces and reads every row of the table.
void scan_every_length(benchmark::State& state, std::span<const uint8_t> symbols, unsigned threads) {
  for (auto _ : state) {
    pidromes::stream_scanner::settings settings;
    settings.threads = threads;
    pidromes::stream_scanner scanner(settings);
    constexpr std::size_t piece = std::size_t{4} << 20;
    for (std::size_t at = 0; at < symbols.size(); at += piece) {
      scanner.feed(symbols.subspan(at, std::min(piece, symbols.size() - at)));
    }
    pidromes::table_rows rows = scanner.finish(10);
    for (pidromes::length_record row = rows.next(); row.count > 0; row = rows.next()) {
      benchmark::DoNotOptimize(row);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(symbols.size()));
}

void random_scan(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  scan_every_length(state, std::span<const uint8_t>(random_decimals(n)).first(n),
                    static_cast<unsigned>(state.range(1)));
}

// A row for every length up to n, from the long centres.
void one_run_scan(benchmark::State& state) {
  const std::vector<uint8_t> run(static_cast<std::size_t>(state.range(0)), 7);
  scan_every_length(state, run, static_cast<unsigned>(state.range(1)));
}

}  // namespace

BENCHMARK(random_scan)
    ->ArgsProduct({{1'000'000, 10'000'000, 50'000'000}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(one_run_scan)
    ->ArgsProduct({{1'000'000, 10'000'000}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
