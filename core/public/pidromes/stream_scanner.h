// The engine: the palindrome table of a stream of symbols of any length, fed in pieces, scanned in
// rounds on several threads, with memory bounded by the longest palindrome rather than by the
// stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "pidromes/length_table.h"

namespace pidromes {

// Symbols are bytes of any value; only their equality matters. Threads: every member function is
// called from the owner's thread; the scanner's own threads (settings::threads - 1 of them, the
// owner's scanning with them, or one) touch only their round, and are joined before it goes. Not
// copyable: it owns the symbols kept and the tallies.
class stream_scanner {
 public:
  struct settings {
    unsigned threads = 1;  // threads per round, >= 1
    // Digits scanned per round and per block; tests make them tiny so that palindromes straddle
    // every edge.
    uint64_t round_digits = uint64_t{8} << 20;
    uint64_t min_block_digits = uint64_t{1} << 16;
    // Digits kept, beyond what the palindromes still undecided at the end of a round reach, for
    // their growth leftwards, and behind the newest digit. For a palindrome whose left half
    // scrolled out of them before its centre was read, commit() or finish() throws reach_error
    // naming its centre.
    uint64_t history_digits = uint64_t{1} << 20;
    // Keep every symbol instead, so that no palindrome is ever refused: memory then grows with the
    // stream, for streams known to be small. Room for `expected_digits` is reserved up front, so
    // that the symbols never move while they fit.
    bool keep_all = false;
    uint64_t expected_digits = 0;
    // Only the rows of lengths below this are wanted (at least 8): palindromes grow no longer, so
    // the rows from it on are not the stream's, and a run or a periodic stretch is held for no
    // length.
    uint64_t grown_below = UINT64_MAX;
  };

  // Throws std::bad_alloc.
  explicit stream_scanner(const settings& chosen);
  // Waits for the round in flight, if any; its failure, if any, is dropped.
  ~stream_scanner();
  stream_scanner(stream_scanner&&) noexcept;
  stream_scanner& operator=(stream_scanner&&) noexcept;

  // Room for the next `count` symbols of the stream, to be written in place and then handed over by
  // commit(). Valid until the next call of any member. Throws std::bad_alloc. Amortised O(1) per
  // symbol.
  std::span<uint8_t> reserve(std::size_t count);

  // Appends the first `count` symbols written into the last room reserved (count <= its size) to
  // the stream; once a round's worth has gathered, waits for the round in flight and starts the new
  // one in the background. Throws what a round threw (reach_error, std::bad_alloc) once it has
  // waited for it, or std::system_error when its threads can't start. Amortised O(count);
  // O(n log n) for long runs of n digits.
  void commit(std::size_t count);

  // reserve() and commit() for symbols already in memory.
  void feed(std::span<const uint8_t> symbols);

  // Ends the stream and scans what is left. Returns the rows of the table; `base` only sets their
  // expected counts. Throws like commit(). The scanner is left empty, ready for another stream.
  table_rows finish(unsigned base);

  uint64_t digits_fed() const;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace pidromes
