// The stream in rounds: symbols gather until a round's worth is in memory, then its centres are cut
// into blocks scanned in parallel, in the background, while the symbols of the next round come in
// beside them. When a round ends its blocks' summaries are appended in order, and of its symbols
// only what later palindromes may still need moves on, into the room kept for it in front of the
// next round's. A palindrome that reaches past what was kept is refused.
#include "pidromes/stream_scanner.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>
#include <vector>

#include "centre_scan.h"
#include "scan_summary.h"
#include "symbol_storage.h"
#include "table_parts.h"
#include "worker_pool.h"

namespace pidromes {

namespace {

using detail::scan_summary;
using detail::symbol_storage;

// Positions kept before the first key left for later, for the growth of the first centres and the
// look-back of Manacher's rule.
constexpr uint64_t look_back = 256;
static_assert(look_back >= detail::centre_scan_look_back, "a round must keep what its first centres read");

// A round's symbols: positions [base, base + size) of the stream at storage[first, end_index). The
// room before `first` takes the symbols carried over from the round before; what follows end_index,
// if anything, is not the round's.
struct symbol_buffer {
  symbol_storage storage;
  std::size_t first = 0;
  uint64_t base = 0;
  std::size_t end_index = SIZE_MAX;

  std::size_t size() const { return std::min(storage.size(), end_index) - first; }
  uint64_t end() const { return base + size(); }
  std::span<const uint8_t> symbols() const { return {storage.data() + first, size()}; }
};

struct block_in_flight {
  uint64_t first_key = 0, end_key = 0;
  detail::centre_scan_result result;
  std::exception_ptr failure;
};

// Blocks per thread in a round: threads take the next block left as they finish one, so that a
// thread slowed down (by the reading, or by another program) holds the others up for a small block
// at most at the round's end. Not more: four made a run of one digit, whose every centre each block
// records whole, a third slower on two threads, and random digits no faster.
constexpr uint64_t blocks_per_thread = 2;

// One round's blocks, scanned by the threads of the scanner's pool, which is waited for before the
// round goes.
struct round_in_flight {
  uint64_t grown_below = UINT64_MAX;
  detail::symbol_window window;
  std::vector<block_in_flight> blocks;
  std::atomic<std::size_t> next_block{0};
};

// Scans the blocks of `work` that no thread has taken yet, one at a time.
void scan_blocks(round_in_flight& work) {
  for (std::size_t b = work.next_block++; b < work.blocks.size(); b = work.next_block++) {
    block_in_flight& block = work.blocks[b];
    try {
      block.result = detail::scan_centres(work.window, block.first_key, block.end_key, work.grown_below);
    } catch (...) {
      block.failure = std::current_exception();
    }
  }
}

}  // namespace

struct stream_scanner::state {
  settings chosen;
  symbol_buffer scanned;          // the symbols of the round in flight, or of the last one
  symbol_buffer incoming;         // symbols fed since: they follow scanned's last
  std::size_t reserved_from = 0;  // where the room handed out by reserve() starts in incoming.storage
  uint64_t next_key = 1;          // every centre with a smaller key is in `total`, or in the round in flight
  uint64_t left_over = 0;         // symbols after the last round's stop, scanned again in the next
  scan_summary total;
  detail::worker_pool pool;
  std::unique_ptr<round_in_flight> flight;  // what the pool works on, if anything

  explicit state(const settings& s) : chosen(s) {
    if (chosen.keep_all) {
      // Symbols fed go straight behind the round's, in the one storage kept: room for all of them
      // up front, so that a round never sees it move.
      scanned.storage.reserve(static_cast<std::size_t>(chosen.expected_digits));
      scanned.end_index = 0;
    }
    empty_incoming();
  }
  // Whatever the order of the members, no thread outlives what it reads.
  ~state() {
    pool.wait();
    flight.reset();
  }

  symbol_storage& fed() { return chosen.keep_all ? scanned.storage : incoming.storage; }
  std::size_t incoming_size() const {
    return chosen.keep_all ? scanned.storage.size() - scanned.end_index : incoming.size();
  }
  uint64_t end() const { return scanned.end() + incoming_size(); }

  void start_round(bool at_end);
  void end_round();
  void take_incoming(std::size_t most);
  // Leaves no incoming symbols, with the room for a round's carry in front.
  void empty_incoming() {
    incoming.first = chosen.keep_all ? 0 : static_cast<std::size_t>(chosen.history_digits + 2 * look_back);
    incoming.storage.resize(incoming.first);
    incoming.base = scanned.end();
  }
};

// Scans the keys of `scanned` from next_key on, in blocks that the pool's threads take in turn.
void stream_scanner::state::start_round(bool at_end) {
  const uint64_t n = scanned.end();
  // The last window of two or three symbols has key 2n - 3; keys past it have no palindrome. A
  // round before the end leaves that one, which touches the last symbol and so can't be decided
  // yet, to the next.
  const uint64_t last_key = n >= 2 ? 2 * n - (at_end ? 2 : 3) : uint64_t{1};
  const uint64_t end_key = std::max(next_key, last_key);
  if (end_key == next_key) return;
  const uint64_t keys = end_key - next_key;
  const unsigned threads = std::max(1U, chosen.threads);
  const uint64_t blocks = std::clamp<uint64_t>(keys / (2 * chosen.min_block_digits), 1,
                                               threads > 1 ? threads * blocks_per_thread : 1);
  auto round = std::make_unique<round_in_flight>();
  round->grown_below = chosen.grown_below;
  round->blocks.resize(blocks);
  for (uint64_t b = 0; b < blocks; ++b) {
    round->blocks[b].first_key = next_key + keys / blocks * b;
    round->blocks[b].end_key = b + 1 < blocks ? next_key + keys / blocks * (b + 1) : end_key;
  }
  round->window = detail::symbol_window{scanned.symbols(), scanned.base, at_end};
  round_in_flight& work = *round;
  // With several threads the owner's is one of them: it scans what is left of the round once it has
  // read the next, rather than wait beside it.
  const unsigned pooled = threads > 1 ? threads - 1 : 1;
  pool.run(static_cast<unsigned>(std::min<uint64_t>(pooled, blocks)), [&work] { scan_blocks(work); });
  flight = std::move(round);
}

// Waits for the round in flight and appends its blocks' summaries, up to the first block that left
// keys undecided; throws the first block's failure.
void stream_scanner::state::end_round() {
  if (flight) {
    if (chosen.threads > 1) scan_blocks(*flight);
    pool.wait();
    const std::unique_ptr<round_in_flight> round = std::move(flight);
    for (block_in_flight& block : round->blocks) {
      if (block.failure) std::rethrow_exception(block.failure);
      total.append(std::move(block.result.summary));
      next_key = block.result.stop_key;
      // Blocks after one that stopped early cover keys that come back next round.
      if (block.result.stop_key < block.end_key) break;
    }
  }
  const uint64_t n = scanned.end();
  left_over = n - std::min(n, next_key / 2);
}

// Makes the first `most` incoming symbols the next round's, with what the next round still needs of
// the last one carried in front of them; the rest stay incoming. Rounds of a set size, whatever
// pieces the input came in, make a palindrome kept or refused the same on every run.
void stream_scanner::state::take_incoming(std::size_t most) {
  if (chosen.keep_all) {
    scanned.end_index = scanned.storage.size();  // every symbol stays where it is
    return;
  }
  const std::size_t fresh = incoming.size();
  const uint64_t n = scanned.end();
  uint64_t keep_from = next_key / 2 > look_back ? next_key / 2 - look_back : 0;
  // The first centre left undecided touches the last symbol: its palindrome starts at
  // key - (n - 1), and grows leftwards from there as symbols come, by one comparison with the
  // symbol before it per step. history_digits of such growth are kept for; a run of one digit stops
  // growing at the symbol before the run, which is one.
  const uint64_t undecided_start = next_key + 1 > n ? next_key + 1 - n : 0;
  const uint64_t history = chosen.history_digits;
  keep_from = std::min(keep_from, undecided_start > history ? undecided_start - history : 0);
  // Nothing older than the round's symbols is had: a palindrome growing leftwards past them is
  // refused when its round meets it.
  keep_from = std::max(keep_from, scanned.base);
  const auto carried = static_cast<std::size_t>(n - keep_from);
  const uint8_t* const carry = scanned.storage.data() + scanned.first + (keep_from - scanned.base);
  uint8_t* destination = nullptr;
  if (carried <= incoming.first) {
    incoming.first -= carried;
    destination = incoming.storage.data() + incoming.first;
  } else {
    // More than the room kept: a palindrome growing past a round, as in a long run of one digit.
    // Its symbols all move once per round; rounds grow with it to keep that a share of the work.
    symbol_storage joined(carried + incoming.size());
    std::copy(incoming.symbols().begin(), incoming.symbols().end(), joined.data() + carried);
    incoming.storage = std::move(joined);
    incoming.first = 0;
    destination = incoming.storage.data();
  }
  std::copy(carry, carry + carried, destination);
  incoming.base = keep_from;
  const std::size_t round_end = incoming.first + carried + std::min(most, fresh);
  std::swap(scanned, incoming);
  empty_incoming();  // the old round's storage takes the next round's symbols
  if (round_end < scanned.storage.size()) {
    const std::span<const uint8_t> later(scanned.storage.data() + round_end,
                                         scanned.storage.size() - round_end);
    incoming.storage.insert(incoming.storage.end(), later.begin(), later.end());
    scanned.storage.resize(round_end);
  }
}

stream_scanner::stream_scanner(const settings& chosen) : state_(std::make_unique<state>(chosen)) {}

stream_scanner::~stream_scanner() = default;
stream_scanner::stream_scanner(stream_scanner&&) noexcept = default;
stream_scanner& stream_scanner::operator=(stream_scanner&&) noexcept = default;

std::span<uint8_t> stream_scanner::reserve(std::size_t count) {
  state& s = *state_;
  symbol_storage& storage = s.fed();
  // Kept whole, the storage may only move once no round reads it.
  if (s.chosen.keep_all && storage.size() + count > storage.capacity()) s.end_round();
  s.reserved_from = storage.size();
  storage.resize(s.reserved_from + count);
  return {storage.data() + s.reserved_from, count};
}

void stream_scanner::commit(std::size_t count) {
  state& s = *state_;
  s.fed().resize(s.reserved_from + count);
  // What a round leaves undecided is scanned again, so rounds grow with it to keep that rescanning
  // to a fraction of the work.
  for (uint64_t round = 0; s.incoming_size() >= (round = std::max(s.chosen.round_digits, 2 * s.left_over));) {
    s.end_round();
    s.take_incoming(static_cast<std::size_t>(round));
    s.start_round(false);
  }
}

void stream_scanner::feed(std::span<const uint8_t> symbols) {
  const std::span<uint8_t> room = reserve(symbols.size());
  std::copy(symbols.begin(), symbols.end(), room.begin());
  commit(symbols.size());
}

uint64_t stream_scanner::digits_fed() const { return state_->end(); }

table_rows stream_scanner::finish(unsigned base) {
  state& s = *state_;
  s.end_round();
  s.take_incoming(SIZE_MAX);
  s.start_round(true);
  s.end_round();
  const uint64_t digits = s.end();
  scan_summary total = std::move(s.total);
  const settings chosen = s.chosen;
  state_.reset();  // the symbols kept go before room is had for the next stream's
  state_ = std::make_unique<state>(chosen);
  return detail::table_parts::rows(total.finish(digits, base));
}

}  // namespace pidromes
