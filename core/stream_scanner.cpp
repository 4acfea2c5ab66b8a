// The stream in rounds: symbols gather until a round's worth is in memory,
// then its centres are cut into blocks scanned in parallel, in the
// background, while the symbols of the next round are copied in beside them.
// When a round ends its blocks' summaries are appended in order, and of its
// symbols only what later palindromes may still need moves on, into the
// room kept for it in front of the next round's.
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/internal/centre_scan.h"
#include "core/internal/scan_summary.h"
#include "core/stream_scan.h"
#include "core/symbol_storage.h"

namespace {

// Positions kept before the first key left for later, for the growth of the
// first centres and the look-back of Manacher's rule (see centre_scan.h).
constexpr uint64_t look_back = 256;

// A round's symbols: positions [base, base + size) of the stream at
// storage[first...]. The room before `first` takes the symbols carried over
// from the round before.
struct symbol_buffer {
  symbol_storage storage;
  std::size_t first = 0;
  uint64_t base = 0;

  std::size_t size() const { return storage.size() - first; }
  uint64_t end() const { return base + size(); }
  std::span<const uint8_t> symbols() const { return {storage.data() + first, size()}; }
};

// One round's blocks, scanned by threads of their own.
struct round_in_flight {
  std::vector<uint64_t> edges;  // block b covers keys [edges[b], edges[b + 1])
  std::vector<centre_scan_result> results;
  std::vector<std::exception_ptr> failures;
  std::vector<std::jthread> threads;
};

}  // namespace

struct stream_scanner::state {
  settings chosen;
  symbol_buffer scanned;   // the symbols of the round in flight, or of the last one
  symbol_buffer incoming;  // symbols fed since: they follow scanned's last
  uint64_t next_key = 1;   // every centre with a smaller key is in `total`, or in the round in flight
  uint64_t left_over = 0;  // symbols after the last round's stop, scanned again in the next
  std::unique_ptr<round_in_flight> flight;
  scan_summary total;

  uint64_t end() const { return scanned.end() + incoming.size(); }
  std::size_t room() const { return static_cast<std::size_t>(chosen.history_digits + 2 * look_back); }

  explicit state(const settings& s) : chosen(s) { empty_incoming(); }

  void start_round(bool at_end);
  void end_round();
  void take_incoming();
  // Leaves no incoming symbols, with the room for a round's carry in front.
  void empty_incoming() {
    incoming.storage.resize(room());
    incoming.first = room();
    incoming.base = scanned.end();
  }
};

// Scans the keys of `scanned` from next_key on, each block on a thread of its own.
void stream_scanner::state::start_round(bool at_end) {
  const uint64_t n = scanned.end();
  // The last window of two or three symbols has key 2n - 3; keys past it
  // have no palindrome.
  const uint64_t end_key = std::max(next_key, n >= 2 ? 2 * n - 2 : uint64_t{1});
  if (end_key == next_key) return;
  const uint64_t keys = end_key - next_key;
  const uint64_t blocks =
      std::clamp<uint64_t>(keys / (2 * chosen.min_block_digits), 1, std::max(1U, chosen.threads));
  auto round = std::make_unique<round_in_flight>();
  round->edges.resize(blocks + 1);
  for (uint64_t b = 0; b <= blocks; ++b) round->edges[b] = next_key + keys / blocks * b;
  round->edges[blocks] = end_key;
  round->results.resize(blocks);
  round->failures.resize(blocks);
  const symbol_window window{scanned.symbols(), scanned.base, at_end};
  round_in_flight* const r = round.get();
  for (uint64_t b = 0; b < blocks; ++b) {
    r->threads.emplace_back([r, window, b] {
      try {
        r->results[b] = scan_centres(window, r->edges[b], r->edges[b + 1]);
      } catch (...) {
        r->failures[b] = std::current_exception();
      }
    });
  }
  flight = std::move(round);
}

// Waits for the round in flight and appends its blocks' summaries, up to the
// first block that left keys undecided.
void stream_scanner::state::end_round() {
  if (!flight) return;
  const std::unique_ptr<round_in_flight> round = std::move(flight);
  round->threads.clear();  // joins
  for (std::size_t b = 0; b + 1 < round->edges.size(); ++b) {
    if (round->failures[b]) std::rethrow_exception(round->failures[b]);
    total.append(std::move(round->results[b].summary));
    next_key = round->results[b].stop_key;
    // Blocks after one that stopped early cover keys that come back next round.
    if (round->results[b].stop_key < round->edges[b + 1]) break;
  }
  const uint64_t n = scanned.end();
  left_over = n - std::min(n, next_key / 2);
}

// Makes the incoming symbols the next round's, with what the next round
// still needs of the last one carried in front of them.
void stream_scanner::state::take_incoming() {
  const uint64_t n = scanned.end();
  uint64_t keep_from = next_key / 2 > look_back ? next_key / 2 - look_back : 0;
  // The first centre left undecided touches the last symbol: its palindrome
  // starts at key - (n - 1), and grows leftwards from there as symbols come,
  // by one comparison with the symbol before it per step. history_digits of
  // such growth are kept for; a run of one digit stops growing at the
  // symbol before the run, which is one.
  const uint64_t undecided_start = next_key + 1 > n ? next_key + 1 - n : 0;
  keep_from = std::min(keep_from,
                       undecided_start > chosen.history_digits ? undecided_start - chosen.history_digits : 0);
  keep_from = std::max(keep_from, scanned.base);
  const auto carried = static_cast<std::size_t>(n - keep_from);
  const uint8_t* const carry = scanned.storage.data() + scanned.first + (keep_from - scanned.base);
  if (carried <= incoming.first) {
    std::copy(carry, carry + carried, incoming.storage.data() + incoming.first - carried);
    incoming.first -= carried;
  } else {
    // More than the room kept: a palindrome still growing past a round,
    // as in a long run of one digit. Its symbols all move, once per round;
    // rounds grow with it (see feed), so that stays a fraction of the work.
    symbol_storage joined(carried + incoming.size());
    std::copy(carry, carry + carried, joined.data());
    std::copy(incoming.symbols().begin(), incoming.symbols().end(), joined.data() + carried);
    incoming.storage = std::move(joined);
    incoming.first = 0;
  }
  incoming.base = keep_from;
  std::swap(scanned, incoming);
  empty_incoming();  // the old round's storage takes the next round's symbols
}

stream_scanner::stream_scanner(const settings& chosen) : state_(std::make_unique<state>(chosen)) {}

stream_scanner::~stream_scanner() = default;
stream_scanner::stream_scanner(stream_scanner&&) noexcept = default;
stream_scanner& stream_scanner::operator=(stream_scanner&&) noexcept = default;

void stream_scanner::feed(std::span<const uint8_t> symbols) {
  feed([symbols](symbol_storage& storage) { storage.insert(storage.end(), symbols.begin(), symbols.end()); });
}

void stream_scanner::feed(const std::function<void(symbol_storage&)>& append) {
  state& s = *state_;
  append(s.incoming.storage);
  // What a round leaves undecided is scanned again, so rounds grow with it
  // to keep that rescanning to a fraction of the work.
  if (s.incoming.size() >= std::max(s.chosen.round_digits, 2 * s.left_over)) {
    s.end_round();
    s.take_incoming();
    s.start_round(false);
  }
}

uint64_t stream_scanner::digits_fed() const { return state_->end(); }

scan_table stream_scanner::finish(unsigned base) {
  state& s = *state_;
  s.end_round();
  s.take_incoming();
  s.start_round(true);
  s.end_round();
  const uint64_t digits = s.scanned.end();
  scan_table table = s.total.finish(digits, base);
  state_ = std::make_unique<state>(s.chosen);
  return table;
}
