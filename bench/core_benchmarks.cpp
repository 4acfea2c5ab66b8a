// The engine over a file in memory of 1M, 10M and 50M random decimals, and
// over one run of a single digit: the cost per digit (items/s) should stay
// flat as the input grows.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <stdexcept>
#include <string>

#include "pidromes/scan_file.h"

namespace {

// A file in memory holding `text`, closed when it goes.
class memory_file {
 public:
  explicit memory_file(const std::string& text) : fd_(::memfd_create("core_benchmarks", MFD_CLOEXEC)) {
    if (fd_ < 0 || ::write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("can't make a file in memory");
  }
  ~memory_file() { ::close(fd_); }
  memory_file(const memory_file&) = delete;
  memory_file& operator=(const memory_file&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string random_decimals(std::size_t n) {
  std::mt19937 generator(2024);
  std::uniform_int_distribution<int> pick(0, 9);
  std::string digits(n, '0');
  for (char& d : digits) d = static_cast<char>('0' + pick(generator));
  return digits;
}

// Scans `digits` from the start of a file in memory and reads every row of the table.
void scan_every_length(benchmark::State& state, const std::string& digits, unsigned threads) {
  const memory_file file(digits);
  pidromes::scan_options options;
  options.threads = threads;
  for (auto _ : state) {
    ::lseek(file.fd(), 0, SEEK_SET);
    pidromes::table_rows rows = pidromes::scan_file(file.fd(), options);
    for (pidromes::length_record row = rows.next(); row.count > 0; row = rows.next()) {
      benchmark::DoNotOptimize(row);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(digits.size()));
}

void random_scan(benchmark::State& state) {
  scan_every_length(state, random_decimals(static_cast<std::size_t>(state.range(0))),
                    static_cast<unsigned>(state.range(1)));
}

// A row for every length up to n, from the long centres.
void one_run_scan(benchmark::State& state) {
  scan_every_length(state, std::string(static_cast<std::size_t>(state.range(0)), '7'),
                    static_cast<unsigned>(state.range(1)));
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
