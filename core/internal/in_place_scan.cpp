// Blocks are taken by the threads in turn and their summaries appended in
// order by the caller's thread, which scans blocks too: nothing is read
// twice but the margins, and the windows widened for long palindromes (an
// eighth of the file at most, by default).
#include "in_place_scan.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "centre_scan.h"
#include "pidromes/digit_decoder.h"
#include "pidromes/failure.h"
#include "pidromes/partial_table.h"
#include "read_ahead.h"
#include "scan_summary.h"
#include "symbol_storage.h"
#include "worker_pool.h"

namespace pidromes::detail {

namespace {

// Where a window not at the file's start counts its symbols from: not 0,
// so that the scan refuses the symbols before the window's first (a
// palindrome reaching them widens the window). Any such base will do, as
// keys are moved into place when the summaries are joined.
constexpr uint64_t window_base = uint64_t{1} << 60;

// One block: bytes [first, end) of the file, counted from where it is read.
struct block_work {
  uint64_t first = 0, end = 0;
  enum class outcome { waiting, scanned, failed, given_up };
  outcome state = outcome::waiting;
  scan_summary summary;       // keys counted from position `counted_from` of its window
  uint64_t counted_from = 0;  // the position its window gives the block's first digit
  uint64_t digits = 0;
  std::exception_ptr failure;
};

class in_place_scan {
 public:
  in_place_scan(int fd, const scan_options& options, uint64_t start, uint64_t end, uint64_t file_size,
                std::optional<uint64_t> widening)
      : fd_(fd), options_(options), start_(start), size_(end - start), bytes_total_(file_size) {
    // A block at least this large holds any integer part whole.
    const uint64_t block = std::max<uint64_t>(options.round_digits / 8, 2 * digit_decoder::most_held);
    first_margin_ = std::max<uint64_t>(options.history_digits / 16, 2 * centre_scan_look_back);
    widest_margin_ = 16 * (block + first_margin_);
    widened_budget_ = widening.value_or(size_ / 8);
    const uint64_t count = (size_ + block - 1) / block;
    blocks_.resize(static_cast<std::size_t>(count));
    for (uint64_t b = 0; b < count; ++b) {
      blocks_[b].first = b * block;
      blocks_[b].end = std::min(size_, (b + 1) * block);
    }
    last_wanted_ = blocks_.size();
  }

  std::optional<table_rows> run() {
    const unsigned threads = scan_threads(options_);
    if (threads > 1 && blocks_.size() > 1)
      pool_.run(static_cast<unsigned>(std::min<std::size_t>(threads - 1, blocks_.size() - 1)),
                [this] { work(nullptr); });
    // One thread alone scans the blocks in order, and a thread of its own
    // reads their first windows meanwhile.
    if (threads == 1 && blocks_.size() > 1) {
      std::vector<byte_range> ranges;
      for (const block_work& block : blocks_) {
        const auto [from, to] = window_of(block, first_margin_, first_margin_);
        ranges.push_back({start_ + from, static_cast<std::size_t>(to - from)});
      }
      ahead_.emplace(fd_, std::move(ranges), 2, digit_decoder::most_held);
    }
    try {
      work([this] { append_ready(); });
    } catch (...) {
      // Joining failed on this thread (memory, or the progress callback):
      // no thread starts another block, and none outlives what it uses.
      {
        const std::lock_guard lock(mutex_);
        last_wanted_ = 0;
      }
      pool_.wait();
      throw;
    }
    pool_.wait();
    ahead_.reset();
    append_ready();
    if (failure_) std::rethrow_exception(failure_);
    if (given_up_ || digits_ < 2) return std::nullopt;
    partial_table whole(std::make_unique<scan_summary>(std::move(total_)), 0, digits_, true);
    return whole.finish(digits_, options_.base);
  }

 private:
  // Takes blocks until none is wanted; `after_each`, on the caller's
  // thread, appends what is ready.
  template <class After>
  void work(After after_each) {
    symbol_storage buffer;
    for (std::size_t b = next_++; b < last_wanted_; b = next_++) {
      block_work& block = blocks_[b];
      block_work::outcome state = block_work::outcome::scanned;
      std::exception_ptr failure;
      try {
        if (!scan_block(block, buffer)) state = block_work::outcome::given_up;
      } catch (...) {
        failure = std::current_exception();
        state = block_work::outcome::failed;
      }
      {
        const std::lock_guard lock(mutex_);
        block.failure = failure;
        block.state = state;
        // No block after this one counts: the scan ends here.
        if (state != block_work::outcome::scanned) last_wanted_ = std::min<std::size_t>(last_wanted_, b + 1);
      }
      if constexpr (!std::is_same_v<After, std::nullptr_t>) after_each();
    }
  }

  // Appends the blocks scanned, in order, up to the first not yet done,
  // and tells the progress made; stops at a block that failed or gave up.
  void append_ready() {
    const std::size_t before = appended_;
    while (appended_ < blocks_.size() && !failure_ && !given_up_) {
      block_work& block = blocks_[appended_];
      {
        const std::lock_guard lock(mutex_);
        if (block.state == block_work::outcome::waiting) break;
      }
      if (block.state == block_work::outcome::failed) {
        failure_ = block.failure;
        break;
      }
      if (block.state == block_work::outcome::given_up) {
        given_up_ = true;
        break;
      }
      block.summary.shift_keys(2 * (digits_ - block.counted_from));
      total_.append(std::move(block.summary));
      digits_ += block.digits;
      ++appended_;
    }
    if (appended_ > before && options_.progress) {
      scan_progress progress;
      progress.bytes_total = bytes_total_;
      progress.bytes_read = blocks_[appended_ - 1].end;
      options_.progress(progress);
    }
  }

  // The bytes [from, to) a block is scanned in with margins `before` and
  // `after`: a window starts at the file's start or past any integer part.
  std::pair<uint64_t, uint64_t> window_of(const block_work& block, uint64_t before, uint64_t after) const {
    uint64_t from = block.first > before ? block.first - before : 0;
    if (from < 2 * digit_decoder::most_held) from = 0;
    return {from, std::min(size_, block.end + after)};
  }

  // Scans one block into it. Returns false when a palindrome reaches too far.
  bool scan_block(block_work& block, symbol_storage& buffer) {
    uint64_t before = first_margin_, after = first_margin_;
    for (bool first_window = true;; first_window = false) {
      const std::pair<uint64_t, uint64_t> bytes_in = window_of(block, before, after);
      const uint64_t from = bytes_in.first;
      const uint64_t to = bytes_in.second;
      const auto bytes = static_cast<std::size_t>(to - from);
      // Windows widened again and again are a run or a long mirror: the
      // stream, which grows such palindromes once, reads that file faster
      // than blocks that each read most of it.
      if (!first_window && (widened_ += bytes) > widened_budget_) return false;
      if (first_window && ahead_) {
        ahead_->take(buffer);
      } else {
        buffer.resize(bytes + digit_decoder::most_held);
        if (read_at(fd_, start_ + from, {buffer.data(), bytes}) < bytes)
          throw input_error("reading failed: the file shrank while it was read");
      }
      // Decoded where they lie: a decoder never writes past what it has read.
      digit_decoder decoder = from == 0 ? digit_decoder(options_.base, options_.raw)
                                        : digit_decoder(options_.base, options_.raw, from);
      std::size_t symbols = 0;
      const auto decode = [&](uint64_t first, uint64_t end) {
        const std::span<const uint8_t> part(buffer.data() + (first - from),
                                            static_cast<std::size_t>(end - first));
        const std::span<uint8_t> out(buffer.data() + symbols, buffer.size() - symbols);
        const std::size_t written = decoder.decode(part, out, std::numeric_limits<std::size_t>::max());
        symbols += written;
        return written;
      };
      const uint64_t lead = decode(from, block.first);
      uint64_t digits = decode(block.first, block.end);
      decode(block.end, to);
      const bool at_end = to == size_;
      if (at_end) {
        // Digits held back in case an integer part followed: only a file
        // shorter than the decoder's look-ahead ends holding any, and they
        // are the first block's.
        const std::size_t released = decoder.finish({buffer.data() + symbols, buffer.size() - symbols},
                                                    std::numeric_limits<std::size_t>::max());
        symbols += released;
        if (block.first == 0) digits += released;
      }
      const uint64_t base = from == 0 ? 0 : window_base;
      const symbol_window symbols_in{{buffer.data(), symbols}, base, at_end};
      const uint64_t first_key = 2 * (base + lead) + 1;
      const uint64_t end_key = 2 * (base + lead + digits) + 1;
      try {
        centre_scan_result result = scan_centres(symbols_in, first_key, end_key, options_.grown_below);
        if (result.stop_key >= end_key) {
          block.summary = std::move(result.summary);
          block.counted_from = base + lead;
          block.digits = digits;
          return true;
        }
        after *= 4;
        if (after > widest_margin_) return false;
      } catch (const past_window_error&) {
        before *= 4;
        if (before > widest_margin_) return false;
      }
    }
  }

  int fd_;
  const scan_options& options_;
  uint64_t start_;
  uint64_t size_;  // from start_ on
  uint64_t bytes_total_;
  uint64_t first_margin_ = 0, widest_margin_ = 0;
  uint64_t widened_budget_ = 0;       // bytes that widened windows may read in all
  std::atomic<uint64_t> widened_{0};  // read so far
  std::vector<block_work> blocks_;
  std::atomic<std::size_t> next_{0};
  std::mutex mutex_;  // guards the blocks' states and last_wanted_ once threads run
  std::atomic<std::size_t> last_wanted_{0};
  // The caller's thread's own.
  scan_summary total_;
  std::size_t appended_ = 0;
  uint64_t digits_ = 0;
  std::exception_ptr failure_;
  bool given_up_ = false;
  std::optional<read_ahead> ahead_;  // with one thread
  worker_pool pool_;                 // last: its threads are joined before what they use goes
};

}  // namespace

std::optional<table_rows> scan_in_place(int fd, const scan_options& options, uint64_t start, uint64_t end,
                                        uint64_t file_size, std::optional<uint64_t> widening) {
  return in_place_scan(fd, options, start, end, file_size, widening).run();
}

}  // namespace pidromes::detail
