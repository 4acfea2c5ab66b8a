// The stream in rounds: symbols gather until a round's worth is in memory,
// then its centres are cut into blocks scanned in parallel, the blocks'
// summaries are appended in order, and all but what later palindromes may
// still need is let go.
#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <utility>
#include <thread>
#include <vector>

#include "core/internal/centre_scan.h"
#include "core/internal/scan_summary.h"
#include "core/stream_scan.h"

namespace {

// Growing the symbols must not zero them first: they are overwritten at once.
template <typename T>
struct uninitialised_allocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = uninitialised_allocator<U>;
  };
  template <typename U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

// Below this a copy is not worth a thread.
constexpr std::size_t parallel_copy_bytes = std::size_t{1} << 20;

// Positions kept before the first key left for later, for the growth of the
// first centres and the look-back of Manacher's rule (see centre_scan.h).
constexpr uint64_t look_back = 256;

}  // namespace

struct stream_scanner::state {
  settings chosen;
  std::vector<uint8_t, uninitialised_allocator<uint8_t>> symbols;  // positions [base, base + size)
  uint64_t base = 0;
  uint64_t next_key = 1;  // every centre with a smaller key is in `total`
  uint64_t left_over = 0;  // symbols after the last round's stop, scanned again in the next
  scan_summary total;

  uint64_t end() const { return base + symbols.size(); }

  void scan_round(bool at_end);
  void let_go();
};

void stream_scanner::state::scan_round(bool at_end) {
  const uint64_t n = end();
  // The last window of two or three symbols has key 2n - 3; keys past it
  // have no palindrome.
  const uint64_t end_key = std::max(next_key, n >= 2 ? 2 * n - 2 : uint64_t{1});
  if (end_key == next_key) return;
  const symbol_window window{std::span<const uint8_t>(symbols.data(), symbols.size()), base, at_end};
  const uint64_t keys = end_key - next_key;
  const uint64_t blocks =
      std::clamp<uint64_t>(keys / (2 * chosen.min_block_digits), 1, std::max(1U, chosen.threads));
  std::vector<uint64_t> edges(blocks + 1);
  for (uint64_t b = 0; b <= blocks; ++b) edges[b] = next_key + keys / blocks * b;
  edges[blocks] = end_key;

  std::vector<centre_scan_result> results(blocks);
  std::vector<std::exception_ptr> failures(blocks);
  auto scan_block = [&](uint64_t b) {
    try {
      results[b] = scan_centres(window, edges[b], edges[b + 1]);
    } catch (...) {
      failures[b] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (uint64_t b = 1; b < blocks; ++b) helpers.emplace_back(scan_block, b);
    scan_block(0);
  }
  for (uint64_t b = 0; b < blocks; ++b) {
    if (failures[b]) std::rethrow_exception(failures[b]);
    total.append(std::move(results[b].summary));
    next_key = results[b].stop_key;
    // Blocks after one that stopped early cover keys that come back next round.
    if (results[b].stop_key < edges[b + 1]) break;
  }
  left_over = n - std::min(n, next_key / 2);
}

void stream_scanner::state::let_go() {
  const uint64_t n = end();
  uint64_t keep_from = next_key / 2 > look_back ? next_key / 2 - look_back : 0;
  keep_from = std::min(keep_from, n > chosen.history_digits ? n - chosen.history_digits : 0);
  // A centre left undecided touches the last symbol; its palindrome starts
  // at key - (n - 1), and it may grow leftwards from there.
  keep_from = std::min(keep_from, next_key + 1 > n ? next_key + 1 - n : 0);
  if (keep_from <= base) return;
  symbols.erase(symbols.begin(), symbols.begin() + static_cast<std::ptrdiff_t>(keep_from - base));
  base = keep_from;
}

stream_scanner::stream_scanner(const settings& chosen) : state_(std::make_unique<state>()) {
  state_->chosen = chosen;
}

stream_scanner::~stream_scanner() = default;
stream_scanner::stream_scanner(stream_scanner&&) noexcept = default;
stream_scanner& stream_scanner::operator=(stream_scanner&&) noexcept = default;

void stream_scanner::feed(std::span<const uint8_t> symbols) {
  state& s = *state_;
  // The copy is a pass over every symbol on the one thread that also waits
  // for each round: shared out, it keeps the other cores from idling.
  const std::size_t old_size = s.symbols.size();
  s.symbols.resize(old_size + symbols.size());
  uint8_t* const to = s.symbols.data() + old_size;
  const std::size_t parts = symbols.size() >= parallel_copy_bytes ? std::max(1U, s.chosen.threads) : 1;
  auto copy_part = [&](std::size_t part) {
    const std::size_t from = symbols.size() * part / parts;
    const std::size_t until = symbols.size() * (part + 1) / parts;
    std::copy(symbols.begin() + static_cast<std::ptrdiff_t>(from),
              symbols.begin() + static_cast<std::ptrdiff_t>(until), to + from);
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t part = 1; part < parts; ++part) helpers.emplace_back(copy_part, part);
    copy_part(0);
  }
  const uint64_t unscanned = s.end() - std::min(s.end(), s.next_key / 2);
  // What a round leaves undecided is scanned again, so rounds grow with it
  // to keep that rescanning to a fraction of the work.
  if (unscanned >= std::max(s.chosen.round_digits, 2 * s.left_over)) {
    s.scan_round(false);
    s.let_go();
  }
}

uint64_t stream_scanner::digits_fed() const { return state_->end(); }

scan_table stream_scanner::finish(unsigned base) {
  state& s = *state_;
  s.scan_round(true);
  const uint64_t digits = s.end();
  scan_table table = s.total.finish(digits, base);
  const settings chosen = s.chosen;
  *state_ = state{};
  state_->chosen = chosen;
  return table;
}
