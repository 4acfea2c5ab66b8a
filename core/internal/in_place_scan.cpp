// Blocks are taken by the threads in turn and their summaries appended in
// order by the caller's thread, which scans blocks too: nothing is read
// twice but the margins, and a block whose palindromes outgrow its margins
// is mapped again with wider ones.
#include "in_place_scan.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "centre_scan.h"
#include "digit_kernel.h"
#include "file_window.h"
#include "pidromes/failure.h"
#include "pidromes/partial_table.h"
#include "scan_summary.h"
#include "symbol_storage.h"
#include "worker_pool.h"

namespace pidromes::detail {

namespace {

constexpr std::size_t probe_bytes = 4096;
constexpr std::size_t integer_part_limit = 64;  // the decoder's most_held
constexpr uint64_t raw_skip = 2;

bool is_white(uint8_t byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; }

std::vector<uint8_t> read_at(int fd, uint64_t offset, std::size_t length) {
  std::vector<uint8_t> bytes(length);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(fd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw input_error(std::string("reading failed: ") + std::strerror(errno));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// One block of positions [first, end) and what scanning it left.
struct block_work {
  uint64_t first = 0, end = 0;
  scan_summary summary;
  bool done = false;
};

class in_place_scan {
 public:
  in_place_scan(int fd, const plain_layout& layout, const scan_options& options, uint64_t start,
                uint64_t size)
      : fd_(fd),
        first_byte_(layout.first_byte),
        digits_(std::min(layout.digits, options.limit.value_or(UINT64_MAX))),
        base_(options.base),
        raw_(options.raw),
        options_(options),
        start_(start),
        bytes_total_(size) {
    block_digits_ = std::max<uint64_t>(options.round_digits / 8, 64);
    first_margin_ = std::max<uint64_t>(options.history_digits / 16, 2 * centre_scan_look_back);
    widest_margin_ = 16 * (block_digits_ + first_margin_);
    const uint64_t count = (digits_ + block_digits_ - 1) / block_digits_;
    blocks_.resize(static_cast<std::size_t>(count));
    for (uint64_t b = 0; b < count; ++b) {
      blocks_[b].first = b * block_digits_;
      blocks_[b].end = std::min(digits_, (b + 1) * block_digits_);
    }
  }

  std::optional<table_rows> run() {
    const unsigned threads = scan_threads(options_);
    if (threads > 1 && blocks_.size() > 1)
      pool_.run(static_cast<unsigned>(std::min<std::size_t>(threads - 1, blocks_.size() - 1)),
                [this] { work(nullptr); });
    scan_summary total;
    uint64_t appended = 0;
    work([&] { append_ready(total, appended); });
    pool_.wait();
    if (failure_) std::rethrow_exception(failure_);
    if (given_up_) return std::nullopt;
    append_ready(total, appended);
    partial_table whole(std::make_unique<scan_summary>(std::move(total)), 0, digits_, true);
    return whole.finish(digits_, base_);
  }

 private:
  // Takes blocks until none is left or the scan stops; `after_each`, on the
  // caller's thread, appends what is ready.
  template <class After>
  void work(After after_each) {
    symbol_storage buffer;
    for (std::size_t b = next_++; b < blocks_.size() && !stopping_; b = next_++) {
      try {
        std::optional<scan_summary> summary = scan_block(blocks_[b], buffer);
        const std::lock_guard lock(mutex_);
        if (!summary) {
          given_up_ = true;
          stopping_ = true;
        } else {
          blocks_[b].summary = std::move(*summary);
          blocks_[b].done = true;
        }
      } catch (...) {
        const std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        stopping_ = true;
      }
      if constexpr (!std::is_same_v<After, std::nullptr_t>) after_each();
    }
  }

  // Appends the blocks finished in order after the last appended, and
  // tells the progress made.
  void append_ready(scan_summary& total, uint64_t& appended) {
    const std::size_t before = appended;
    for (;;) {
      scan_summary ready;
      {
        const std::lock_guard lock(mutex_);
        if (appended == blocks_.size() || !blocks_[appended].done) break;
        ready = std::move(blocks_[appended].summary);
      }
      total.append(std::move(ready));
      ++appended;
    }
    if (appended > before && options_.progress && !stopping_) {
      scan_progress progress;
      progress.bytes_total = bytes_total_;
      progress.bytes_read = first_byte_ - start_ + blocks_[appended - 1].end;
      options_.progress(progress);
    }
  }

  // The summary of one block, or nothing when the file isn't plain digits
  // there or a palindrome reaches too far.
  std::optional<scan_summary> scan_block(const block_work& block, symbol_storage& buffer) {
    const uint64_t first_key = 2 * block.first + 1;
    const uint64_t end_key =
        block.end < digits_ ? 2 * block.end + 1 : std::max(first_key, digits_ >= 2 ? 2 * digits_ - 2 : 1);
    uint64_t before = first_margin_, after = first_margin_;
    for (;;) {
      const uint64_t from = block.first > before ? block.first - before : 0;
      const uint64_t to = std::min(digits_, block.end + after);
      if (!load(from, to, buffer)) return std::nullopt;
      const symbol_window window{{buffer.data(), static_cast<std::size_t>(to - from)}, from, to == digits_};
      try {
        centre_scan_result result = scan_centres(window, first_key, end_key);
        if (result.stop_key >= end_key) return std::move(result.summary);
        after *= 4;
        if (after > widest_margin_) return std::nullopt;
      } catch (const past_window_error&) {
        before *= 4;
        if (before > widest_margin_) return std::nullopt;
      }
    }
  }

  // Puts the symbols of positions [from, to) into `buffer`. Returns false
  // when a byte among them is not a digit of the base.
  bool load(uint64_t from, uint64_t to, symbol_storage& buffer) const {
    const auto count = static_cast<std::size_t>(to - from);
    buffer.resize(count);
    const file_window mapped(fd_, first_byte_ + from, count);
    const std::span<const uint8_t> bytes = mapped.bytes();
    return read_mapped([&]() -> std::size_t {
             if (raw_) {
               std::memcpy(buffer.data(), bytes.data(), count);
               return 1;
             }
             // White space would be dropped, leaving fewer symbols than bytes.
             const digit_pass pass =
                 decode_digit_run(bytes, buffer.data(), static_cast<uint8_t>(base_), count);
             if (pass.written != pass.used) return 0;
             for (std::size_t i = pass.used; i < count; ++i) {
               const auto value = static_cast<uint8_t>(bytes[i] - '0');
               if (value >= base_) return 0;
               buffer[i] = value;
             }
             return 1;
           }) != 0;
  }

  int fd_;
  uint64_t first_byte_;
  uint64_t digits_;
  unsigned base_;
  bool raw_;
  const scan_options& options_;
  uint64_t start_;
  std::optional<uint64_t> bytes_total_;
  uint64_t block_digits_ = 0, first_margin_ = 0, widest_margin_ = 0;
  std::vector<block_work> blocks_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  bool given_up_ = false;
  std::exception_ptr failure_;
  worker_pool pool_;  // last: its threads are joined before what they use goes
};

}  // namespace

std::optional<plain_layout> find_plain_layout(int fd, uint64_t start, uint64_t size,
                                              const scan_options& options) {
  if (size <= start || options.base > 10) return std::nullopt;
  const uint64_t length = size - start;
  if (options.raw) {
    if (length <= raw_skip) return std::nullopt;
    return plain_layout{start + raw_skip, length - raw_skip};
  }
  if (length < 2 * probe_bytes) return std::nullopt;
  const auto digit = [&](uint8_t byte) { return static_cast<uint8_t>(byte - '0') < options.base; };
  const std::vector<uint8_t> head = read_at(fd, start, probe_bytes);
  const std::vector<uint8_t> tail = read_at(fd, size - probe_bytes, probe_bytes);
  if (head.size() != probe_bytes || tail.size() != probe_bytes) return std::nullopt;
  // The integer part: a sign, digits, then '.' among the first bytes.
  uint64_t first = 0;
  for (std::size_t i = 0; i < integer_part_limit; ++i) {
    if (head[i] == '.') {
      first = i + 1;
      break;
    }
    if (!digit(head[i]) && !(i == 0 && (head[i] == '+' || head[i] == '-'))) return std::nullopt;
  }
  if (first == 0 && !digit(head[0])) return std::nullopt;  // a sign with no point is refused by the decoder
  if (!std::all_of(head.begin() + static_cast<std::ptrdiff_t>(first), head.end(), digit)) return std::nullopt;
  // White space may end the file, after the last digit.
  std::size_t kept = tail.size();
  while (kept > 0 && is_white(tail[kept - 1])) --kept;
  if (kept == 0 || !std::all_of(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(kept), digit))
    return std::nullopt;
  const uint64_t end = size - probe_bytes + kept;
  return plain_layout{start + first, end - (start + first)};
}

std::optional<table_rows> scan_in_place(int fd, const plain_layout& layout, const scan_options& options,
                                        uint64_t start, uint64_t size) {
  return in_place_scan(fd, layout, options, start, size).run();
}

}  // namespace pidromes::detail
