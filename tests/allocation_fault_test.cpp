// The engine with each of its allocations failing in turn: through
// decoding, feeding, rounds on their threads, finishing and the rows, every
// run gives the exact table or ends in std::bad_alloc, never a wrong row, a
// crash or (under AddressSanitizer) a leak. Every allocation of this test
// program passes through the operator new below.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "pidromes/scan_file.h"
#include "reference_palindromes.h"
#include "table_text.h"

namespace {

// Allocations left before the one that fails; negative: none fails.
std::atomic<int64_t> allocations_left{-1};
std::atomic<int64_t> allocations_made{0};

void* allocate(std::size_t size) {
  allocations_made.fetch_add(1, std::memory_order_relaxed);
  if (allocations_left.load(std::memory_order_relaxed) >= 0 && allocations_left.fetch_sub(1) == 0)
    throw std::bad_alloc();
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

// NOLINTBEGIN(misc-new-delete-overloads): the sized and unsized forms all free alike
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
// NOLINTEND(misc-new-delete-overloads)

namespace {

// "length count median first" up to the first length with none.
// A digit file with white space, a run long enough for the rows of long
// centres, and a mirrored stretch.
std::string digit_file_text(std::vector<int32_t>* digits) {
  *digits = random_digits(41, 1500, 4);
  std::fill(digits->begin() + 300, digits->begin() + 420, 2);
  std::copy(digits->begin() + 600, digits->begin() + 700, digits->rbegin() + 500);
  std::string text = "3.";
  for (std::size_t i = 0; i < digits->size(); ++i) {
    text += static_cast<char>('0' + (*digits)[i]);
    if (i % 70 == 69) text += "\r\n";
  }
  return text;
}

// scan_file with its reading thread, over a pipe, with blocks of `block` digits and `history`
// kept behind them.
std::vector<std::string> scan_through_pipe(const std::string& text, unsigned threads = 2,
                                           pidromes::scan_tuning tuning = {}) {
  int ends[2];
  if (::pipe(ends) != 0) return {"no pipe"};
  // Small enough for the pipe's buffer: written whole before the scan.
  const bool written = ::write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(ends[1]);
  struct closer {
    int fd;
    ~closer() { ::close(fd); }
  };
  const closer closing{ends[0]};
  if (!written) return {"short write"};
  pidromes::scan_options options;
  options.threads = threads;
  options.tuning = tuning;
  pidromes::table_rows rows = pidromes::scan_file(ends[0], options);
  return table_text(rows);
}

// scan_files over two regular files where they lie, blocks of `block`
// bytes on three threads, the second file opened at a byte past its start.
std::vector<std::string> scan_in_place(const std::string& text, std::size_t cut, uint64_t block) {
  std::FILE* first = std::tmpfile();
  std::FILE* second = std::tmpfile();
  struct closer {
    std::FILE* file;
    ~closer() {
      if (file != nullptr) std::fclose(file);
    }
  };
  const closer closing_first{first}, closing_second{second};
  if (first == nullptr || second == nullptr) return {"no file"};
  const std::string skipped = "skipped";
  if (std::fwrite(text.data(), 1, cut, first) != cut ||
      std::fwrite(skipped.data(), 1, skipped.size(), second) != skipped.size() ||
      std::fwrite(text.data() + cut, 1, text.size() - cut, second) != text.size() - cut ||
      std::fflush(first) != 0 || std::fflush(second) != 0)
    return {"short write"};
  const int fds[] = {fileno(first), fileno(second)};
  ::lseek(fds[0], 0, SEEK_SET);
  ::lseek(fds[1], static_cast<off_t>(skipped.size()), SEEK_SET);
  pidromes::scan_options options;
  options.threads = 3;
  options.tuning = {block, 16};
  pidromes::table_rows rows = pidromes::scan_files(pidromes::input_set(fds, options), options);
  return table_text(rows);
}

template <typename Run>
void fail_each_allocation_in_turn(const Run& run, const std::vector<std::string>& expected) {
  allocations_made = 0;
  ASSERT_EQ(run(), expected);
  const int64_t made = allocations_made.load();
  ASSERT_GT(made, 0);
  int64_t failed_runs = 0;
  // Threads may take their allocations in another order each time, so a
  // few more than were counted are tried.
  for (int64_t k = 0; k < made + 16; ++k) {
    allocations_left = k;
    try {
      const std::vector<std::string> rows = run();
      allocations_left = -1;
      ASSERT_EQ(rows, expected) << "allocation " << k << " failing";
    } catch (const std::bad_alloc&) {
      allocations_left = -1;
      ++failed_runs;
    }
  }
  allocations_left = -1;
  EXPECT_GT(failed_runs, made / 2) << "most allocations are needed, so most failures must show";
}

// Blocks so small that each part runs many times on several threads, and a history that lets
// bytes go while the scan runs.
TEST(AllocationFaults, PipeInTinyBlocks) {
  std::vector<int32_t> digits;
  const std::string text = digit_file_text(&digits);
  fail_each_allocation_in_turn(
      [&text] {
        return scan_through_pipe(text, 3, {12, 200});
      },
      reference_text(digits));
}

TEST(AllocationFaults, ScanFileWithItsReadingThread) {
  std::vector<int32_t> digits;
  const std::string text = digit_file_text(&digits);
  fail_each_allocation_in_turn([&text] { return scan_through_pipe(text); }, reference_text(digits));
}

// The range scan, its blocks on their threads, and a mirror past every
// margin that a grown window scans on the caller's thread.
TEST(AllocationFaults, ScanInPlaceWithItsBlocksAndGrownWindow) {
  std::vector<int32_t> digits;
  const std::string text = digit_file_text(&digits);
  fail_each_allocation_in_turn([&text] { return scan_in_place(text, 700, 128); }, reference_text(digits));
  // A mirror: few long centres, each reaching past every margin a thread tries.
  std::vector<int32_t> run = random_digits(42, 14'000, 10);
  std::copy(run.begin() + 500, run.begin() + 7000, run.rbegin() + 500);
  std::string run_text = "3.";
  for (const int32_t d : run) run_text += static_cast<char>('0' + d);
  fail_each_allocation_in_turn([&run_text] { return scan_in_place(run_text, 5000, 2048); },
                               reference_text(run));
}

}  // namespace
