// Blocks are taken by the threads in turn and joined in order by the caller's thread, which scans
// blocks too: nothing is read twice but the margins, a block's widened windows, and the blocks a
// long palindrome crosses, which the caller scans once more as one. A source of unknown size (a
// pipe) ends where a block finds no byte; one that lets bytes go is told which bytes the scan
// still needs, and its blocks are taken no further ahead than memory allows.
#include "range_scan.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <utility>

#include "centre_scan.h"
#include "open_palindromes.h"
#include "pidromes/failure.h"
#include "scan_summary.h"
#include "summary_bytes.h"
#include "symbol_storage.h"
#include "table_parts.h"
#include "worker_pool.h"

namespace pidromes::detail {

namespace {

// Where a window not at the sequence's start counts its symbols from: not 0, so that the scan
// refuses the symbols before the window's first (a palindrome reaching them widens the window). Any
// such base will do, as keys are moved into place when the summaries are joined.
constexpr uint64_t window_base = uint64_t{1} << 60;
constexpr uint64_t no_cap = UINT64_MAX;
// A thread widens a block's margins this many times, fourfold, before it leaves the block to the
// caller's grown window.
constexpr int widenings = 2;

// What the scan of the blocks of a window left.
struct window_result {
  scan_summary summary;       // keys counted from `counted_from`, its blocks' first symbol
  uint64_t counted_from = 0;  // the position the window gave the first block's first symbol
  uint64_t digits = 0;        // of its blocks, up to the cap
  uint64_t reach = 0;         // symbols of the window from its blocks' first on
  bool capped = false;        // the cap ended the blocks' symbols: the scan ends with them
};

enum class outcome { decided, reaches_back, reaches_on };

// `bytes` rounded up to whole units of the decoding, so that blocks and margins cut the sequence
// where pieces may start.
uint64_t whole_units(uint64_t bytes, const symbol_decoding& decoding) {
  const uint64_t unit = decoding.unit();
  return (bytes + unit - 1) / unit * unit;
}

// A block as a thread left it: decided, failed, or left to the caller's grown window.
struct block_work {
  bool decided = false;
  window_result result;
  std::exception_ptr failure;
};

class range_scan {
 public:
  range_scan(const byte_source& sequence, const symbol_decoding& decoding, uint64_t first, uint64_t end,
             range_settings settings)
      : sequence_(sequence),
        decoding_(decoding),
        sized_(sequence.known_size().has_value()),
        first_(first),
        end_(sized_ ? std::min(end, *sequence.known_size()) : end),
        settings_(std::move(settings)),
        block_(whole_units(std::max<uint64_t>(settings_.block_bytes, decoding.settled_from()), decoding)),
        margin_(whole_units(std::max<uint64_t>(settings_.margin_bytes, 2 * centre_scan_look_back), decoding)),
        blocks_(sized_ ? (end_ - first + block_ - 1) / block_ : UINT64_MAX),
        position_(settings_.first_position),
        last_wanted_(blocks_) {
    if (settings_.resume) {
      position_ = settings_.resume->end_position();
      total_ = std::move(table_parts::summary(*settings_.resume));
    }
    if (!sized_) open_.emplace(position_, first_);
    due_ = std::chrono::steady_clock::now() + settings_.save_every;
  }

  partial_table run() {
    const unsigned threads = std::max(1U, settings_.threads);
    if (threads > 1 && blocks_ > 1)
      pool_.run(static_cast<unsigned>(std::min<uint64_t>(threads - 1, blocks_ - 1)), [this] { work(false); });
    try {
      work(true);
    } catch (...) {
      // Joining failed here: no thread starts another block, and none outlives what it uses.
      stop_taking(0);
      pool_.wait();
      throw;
    }
    // The caller joins no more until the others are done: they take what is left unbounded.
    {
      const std::lock_guard lock(mutex_);
      joining_over_ = true;
      room_.notify_all();
    }
    pool_.wait();
    if (lost_) std::rethrow_exception(lost_);
    join_ready();
    if (failure_) std::rethrow_exception(failure_);
    const bool ended = capped_ || !sized_ || end_ == *sequence_.known_size();
    return table_parts::partial(std::move(total_), settings_.first_position, position_, ended);
  }

 private:
  uint64_t block_first(uint64_t b) const { return first_ + b * block_; }
  uint64_t block_end(uint64_t b) const { return std::min(end_, first_ + (b + 1) * block_); }
  uint64_t cap() const {
    return settings_.limit ? *settings_.limit - std::min(*settings_.limit, position_) : no_cap;
  }

  // Lowers the blocks wanted to `count` at most, waking the threads that wait to take one.
  void stop_taking(uint64_t count) {
    const std::lock_guard lock(mutex_);
    if (count < last_wanted_) last_wanted_ = count;
    room_.notify_all();
  }

  // Whether block `b` holds a byte: past the end of a source of unknown size, none does.
  bool block_exists(uint64_t b) const {
    return b < blocks_ && (sized_ || b == 0 || sequence_.reach(block_first(b) + 1) > block_first(b));
  }

  // Takes blocks until none is wanted; the caller's thread joins what is ready after each. The
  // others wait before a block too far ahead of the last joined; the caller's never waits, as it
  // alone joins.
  void work(bool joins) {
    symbol_storage buffer;
    for (uint64_t b = next_++; b < last_wanted_; b = next_++) {
      if (!joins && settings_.blocks_ahead != UINT64_MAX) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] {
          return joining_over_ || b < joined_seen_ + settings_.blocks_ahead || b >= last_wanted_;
        });
        if (b >= last_wanted_) break;
      }
      block_work done;
      if (b >= covered_) {
        try {
          if (!block_exists(b)) {
            stop_taking(b);
            break;
          }
          uint64_t before = margin_, after = margin_;
          for (int widened = 0; widened <= widenings && !done.decided; ++widened) {
            const outcome got = scan_window(b, b, before, after, no_cap, buffer, done.result);
            done.decided = got == outcome::decided;
            (got == outcome::reaches_back ? before : after) *= 4;
          }
        } catch (...) {
          done.failure = std::current_exception();
        }
      }
      try {
        const std::lock_guard lock(mutex_);
        done_.emplace(b, std::move(done));
      } catch (...) {
        // No room to hand the block over: the scan ends with this failure.
        if (joins) throw;
        const std::lock_guard lock(mutex_);
        if (!lost_) lost_ = std::current_exception();
        last_wanted_ = 0;
        room_.notify_all();
        return;
      }
      if (joins) join_ready();
    }
  }

  // Joins the blocks done, in order, up to the first not yet done, and tells the progress made;
  // stops at a failure or the limit.
  void join_ready() {
    const uint64_t before = joined_;
    while (joined_ < last_wanted_ && !failure_) {
      block_work work;
      {
        const std::lock_guard lock(mutex_);
        done_.erase(done_.begin(), done_.lower_bound(joined_));  // what a grown window took
        const auto found = done_.find(joined_);
        if (found == done_.end()) break;
        work = std::move(found->second);
        done_.erase(found);
      }
      if (joined_ < covered_) {  // the caller's grown window took it
        ++joined_;
        continue;
      }
      const window_result& r = work.result;
      // A window that saw symbols past the limit, or failed on a byte that may lie past it, is
      // scanned again up to it.
      const bool near_limit = settings_.limit && (work.failure || (work.decided && r.reach >= cap()));
      try {
        if (work.failure && !settings_.limit) std::rethrow_exception(work.failure);
        if (!work.decided || near_limit) {
          grow_window(joined_);
        } else {
          join(std::move(work.result), joined_ + 1);
        }
      } catch (...) {
        failure_ = std::current_exception();
        stop_taking(0);
        break;
      }
      offer_state();
    }
    if (joined_ == before) return;
    if (!sized_) {
      sequence_.forget_before(first_kept(joined_, true));
      const std::lock_guard lock(mutex_);
      joined_seen_ = joined_;
      room_.notify_all();
    }
    if (settings_.progress) settings_.progress(sequence_.reach(block_end(joined_ - 1)) - first_);
  }

  // The first byte a window of block `b` may read from a source that lets bytes go, a unit where
  // decoding may start: what is kept behind the block, and, for the caller's grown window of the
  // block next to join, behind the long palindromes still open there too. What a thread's window
  // reads is a function of `b` alone, and it leaves to the grown window what it can't decide, so
  // that what is counted or refused depends on the input and the settings alone.
  uint64_t first_kept(uint64_t b, bool grown) const {
    if (sized_) return 0;
    const uint64_t first = grown ? std::min(block_first(b), open_->first_byte()) : block_first(b);
    const uint64_t keep = settings_.keep_behind;
    return first <= keep ? 0 : std::max(whole_units(first - keep, decoding_), decoding_.settled_from());
  }

  // Appends the summary of the blocks up to `next` (excluded).
  void join(window_result&& r, uint64_t next) {
    r.summary.shift_keys(2 * (position_ - r.counted_from));
    if (open_) open_->join(r.summary, position_ + r.digits, block_first(next));
    total_.append(std::move(r.summary));
    position_ += r.digits;
    joined_ = next;
    if (r.capped) {
      capped_ = true;
      stop_taking(0);
    }
  }

  // Scans the blocks from `b` on in one window, on the caller's thread, grown until every centre of
  // its blocks is decided: over more blocks while a palindrome reaches past them, four times the
  // bytes each time (so that the windows tried cost a third more than the last), and back while one
  // reaches before. The blocks it covers are not joined again.
  void grow_window(uint64_t b) {
    uint64_t e = b, before = margin_, after = margin_;
    window_result r;
    for (;;) {
      const outcome got = scan_window(b, e, before, after, cap(), grown_, r, position_);
      if (got == outcome::decided) break;
      if (got == outcome::reaches_back) {
        before *= 2;
      } else if (block_exists(e + 1)) {
        const uint64_t target = block_first(b) + 4 * (block_end(e) - block_first(b));
        uint64_t last = (target - first_) / block_;
        if (!sized_) {
          const uint64_t had = sequence_.reach(target);
          if (had < target) last = (had - first_ - 1) / block_;
        }
        e = std::max(e + 1, std::min(blocks_ - 1, last));
      } else {
        after *= 2;
      }
    }
    grown_ = symbol_storage();
    covered_ = std::max<uint64_t>(covered_, e + 1);
    join(std::move(r), e + 1);
  }

  // Hands out the state when one is due.
  void offer_state() {
    if (!settings_.save || capped_ || joined_ >= blocks_ ||
        block_first(joined_) - saved_byte_ < settings_.save_bytes || std::chrono::steady_clock::now() < due_)
      return;
    saved_byte_ = block_first(joined_);
    settings_.save(summary_to_bytes(total_, {settings_.first_position, position_, false}), saved_byte_,
                   position_);
    due_ = std::chrono::steady_clock::now() + settings_.save_every;
  }

  // The bytes of a window of blocks [b, e] with `before` and `after` more: [from, to), whether
  // `from` is the first byte kept rather than the one asked for, and whether the sequence ends at
  // `to`.
  struct window_bytes {
    uint64_t from = 0, to = 0;
    bool clamped = false, sequence_ends = false;
  };
  window_bytes bytes_of(uint64_t b, uint64_t e, uint64_t before, uint64_t after, bool grown) const {
    window_bytes w;
    const uint64_t first = block_first(b);
    w.from = first > before ? first - before : 0;
    if (w.from < decoding_.settled_from()) w.from = 0;
    const uint64_t kept = first_kept(b, grown);
    w.clamped = w.from < kept;
    if (w.clamped) w.from = kept;
    const uint64_t asked = block_end(e) + after;
    w.to = sequence_.reach(asked);
    w.sequence_ends = w.to < asked || sequence_.reach(w.to + 1) == w.to;
    return w;
  }

  // Reads the bytes `w` of the window of blocks [b, e] into `buffer` and decodes them there, at
  // most `most` symbols from block b's first; sets r.digits, r.capped and r.reach. Returns the
  // symbols decoded and, first, those before block b's first.
  std::pair<uint64_t, std::size_t> decode_window(const window_bytes& w, uint64_t b, uint64_t e, uint64_t most,
                                                 symbol_storage& buffer, window_result& r) const {
    const uint64_t first = block_first(b), blocks_end = std::min(block_end(e), w.to);
    const auto bytes = static_cast<std::size_t>(w.to - w.from);
    // One buffer for the bytes and the symbols: the bytes read where the symbols written never
    // overtake those not yet decoded, at its start when the decoding writes no more symbols than it
    // has read bytes, else at its end.
    const std::size_t room = std::max(bytes, decoding_.most_symbols(bytes));
    buffer.resize(room);
    uint8_t* const read = buffer.data() + (decoding_.decodes_in_place() ? 0 : room - bytes);
    sequence_.read(w.from, {read, bytes});
    const std::unique_ptr<symbol_pieces> pieces = decoding_.start(sequence_, w.from);
    std::size_t symbols = 0;
    const auto decode = [&](uint64_t a, uint64_t z, uint64_t wanted) -> uint64_t {
      const std::span<const uint8_t> part(read + (a - w.from), static_cast<std::size_t>(z - a));
      const std::size_t written =
          pieces->decode(part, {buffer.data() + symbols, buffer.size() - symbols},
                         static_cast<std::size_t>(std::min<uint64_t>(wanted, SIZE_MAX)));
      symbols += written;
      return written;
    };
    const uint64_t lead = decode(w.from, first, no_cap);
    r.digits = decode(first, blocks_end, most);
    r.capped = r.digits == most;
    uint64_t trailing = r.capped ? 0 : decode(blocks_end, w.to, most - r.digits);
    if (w.sequence_ends && r.digits + trailing < most) {
      // Digits held back in case an integer part followed: only a sequence shorter than the
      // decoder's look-ahead ends holding any, and they are its first block's.
      const std::size_t released =
          pieces->finish({buffer.data() + symbols, buffer.size() - symbols},
                         static_cast<std::size_t>(std::min<uint64_t>(most - r.digits - trailing, SIZE_MAX)));
      symbols += released;
      (first == 0 ? r.digits : trailing) += released;
    }
    r.reach = r.digits + trailing;
    return {lead, symbols};
  }

  // Scans the centres of blocks [b, e] in a window of their bytes with `before` and `after` more,
  // at most `cap` symbols from block b's first. `position`, where known, is that of block b's first
  // symbol: a window that starts at the first byte kept (first_kept) then refuses a palindrome
  // reaching back past it, naming the digits.
  outcome scan_window(uint64_t b, uint64_t e, uint64_t before, uint64_t after, uint64_t most,
                      symbol_storage& buffer, window_result& r,
                      std::optional<uint64_t> position = std::nullopt) const {
    const window_bytes w = bytes_of(b, e, before, after, position.has_value());
    const auto [lead, symbols] = decode_window(w, b, e, most, buffer, r);
    // The limit may fall past the blocks, in the window's last bytes: the stream ends there, and
    // the blocks after are scanned up to it.
    const bool at_end = r.capped || r.reach == most || w.sequence_ends;
    // Where the digits before the window can't be read again, the window counts from its real
    // position, so that a palindrome refused is named by its digits.
    const bool refuses = w.clamped && position.has_value();
    const uint64_t base = w.from == 0 ? 0 : refuses ? *position - std::min(*position, lead) : window_base;
    const symbol_window window{{buffer.data(), symbols}, base, at_end};
    const uint64_t first_key = 2 * (base + lead) + 1;
    const uint64_t end_key = 2 * (base + lead + r.digits) + 1;
    try {
      centre_scan_result result = scan_centres(window, first_key, end_key, settings_.grown_below);
      if (result.stop_key < end_key) return outcome::reaches_on;
      r.summary = std::move(result.summary);
      r.counted_from = base + lead;
      return outcome::decided;
    } catch (const past_window_error& error) {
      if (refuses) throw scan_error(error_kind::beyond_history, error.what(), sequence_.extent_of(w.from));
      return outcome::reaches_back;
    }
  }

  const byte_source& sequence_;
  const symbol_decoding& decoding_;
  const bool sized_;  // the source's size is known: it ends at end_ or later
  uint64_t first_, end_;
  range_settings settings_;
  uint64_t block_, margin_;
  uint64_t blocks_;
  std::mutex mutex_;                     // guards done_ and joined_seen_
  std::condition_variable room_;         // joined_seen_ or last_wanted_ changed
  std::map<uint64_t, block_work> done_;  // blocks scanned, not yet joined
  uint64_t joined_seen_ = 0;             // joined_, for the threads that wait for room
  bool joining_over_ = false;            // the caller's thread waits for the others
  std::exception_ptr lost_;              // why a thread could not hand a block over
  std::atomic<uint64_t> next_{0};        // the next block to take
  std::atomic<uint64_t> covered_{0};     // blocks before it were scanned in a grown window
  // The caller's thread's own, but for last_wanted_, which stops the others.
  uint64_t position_;
  std::atomic<uint64_t> last_wanted_;
  scan_summary total_;
  uint64_t joined_ = 0;
  bool capped_ = false;
  std::exception_ptr failure_;
  symbol_storage grown_;
  std::optional<open_palindromes> open_;  // for a source of unknown size
  std::chrono::steady_clock::time_point due_;
  uint64_t saved_byte_ = first_;  // where the last state handed out ended
  worker_pool pool_;              // last: its threads are joined before what they use goes
};

}  // namespace

partial_table scan_range(const byte_source& sequence, const symbol_decoding& decoding, uint64_t first,
                         uint64_t end, range_settings settings) {
  return range_scan(sequence, decoding, first, end, std::move(settings)).run();
}

}  // namespace pidromes::detail
