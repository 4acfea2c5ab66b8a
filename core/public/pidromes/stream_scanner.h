// The engine: the palindrome table of a stream of symbols of any length,
// fed in pieces, scanned in rounds on several threads, with memory bounded
// by the longest palindrome rather than by the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "pidromes/length_table.h"
#include "pidromes/partial_table.h"

namespace pidromes {

// Symbols are bytes of any value; only their equality matters.
//
// Threads: every member function is called from one thread, the owner's.
// The scanner starts the threads that scan its rounds itself (one fewer
// than settings::threads when that is above 1: the owner's thread is the
// last, and scans what is left of a round when it waits for it); they
// touch only the round they were given, and are joined by the feed or
// finish that waits for that round, or by the destructor, whatever
// happened meanwhile.
// Not copyable: it owns the symbols kept and the tallies.
class stream_scanner {
 public:
  struct settings {
    unsigned threads = 1;  // threads per round, >= 1
    // Digits scanned per round and per block; tests make them tiny so that
    // palindromes straddle every edge.
    uint64_t round_digits = uint64_t{8} << 20;
    uint64_t min_block_digits = uint64_t{1} << 16;
    // Digits kept, beyond what the palindromes still undecided at the end of
    // a round reach, for their growth leftwards, and behind the newest digit.
    // A palindrome whose left half scrolled out of them before its centre was
    // read is counted by reading older symbols back (read_back); without
    // that, commit() or finish() throws reach_error naming its centre.
    uint64_t history_digits = uint64_t{1} << 20;
    // Writes symbols [from, from + out.size()) of the stream, all fed
    // before, into `out`, or throws input_error (or std::bad_alloc). Called
    // on the owner's thread, within commit() and finish(), when a round
    // meets a palindrome reaching past the symbols kept: the scanner then
    // at least doubles what it keeps behind that centre, scans the round
    // again and keeps the larger history for the rounds after (which grow
    // with it), so that a stream of long palindromes reads back seldom and
    // its memory stays within a few times the longest one. Also called,
    // before a round, for the symbols a palindrome still growing across
    // rounds will need. Empty: nothing can be read back.
    std::function<void(uint64_t from, std::span<uint8_t> out)> read_back;
    // Keep every symbol instead, so that no palindrome is ever refused:
    // memory then grows with the stream, for streams known to be small.
    // `expected_digits` of room are had at the start, so that the symbols
    // are never moved while they fit.
    bool keep_all = false;
    uint64_t expected_digits = 0;
    // A range of a longer stream: the scan records only the centres whose
    // window of two or three starts in [first_position, end_position) (keys
    // 2 first_position + 1 up to 2 end_position + 1), and the symbols fed
    // are those from first_position on; older ones are read back, so
    // read_back is required when first_position > 0 (and keep_all is not
    // for such a range). Past end_position, symbols are fed until
    // range_decided(), or to the stream's end.
    uint64_t first_position = 0;
    uint64_t end_position = UINT64_MAX;
    // Only the rows of lengths below this are wanted (at least 8):
    // palindromes grow no longer, so the rows from it on are not the
    // stream's, and a run or a periodic stretch is held for no length.
    uint64_t grown_below = UINT64_MAX;
  };

  // Throws std::bad_alloc.
  explicit stream_scanner(const settings& chosen);
  // Resumes a scan from the summary of its range so far, which must not end
  // the stream: the symbols fed are those from before.end_position() on,
  // and the partial table it finishes with covers from
  // before.first_position() (chosen.first_position is not used). Throws
  // input_error when `before` ends the stream, std::bad_alloc.
  stream_scanner(const settings& chosen, partial_table&& before);
  // Waits for the round in flight, if any; its failure, if any, is dropped.
  ~stream_scanner();
  stream_scanner(stream_scanner&&) noexcept;
  stream_scanner& operator=(stream_scanner&&) noexcept;
  stream_scanner(const stream_scanner&) = delete;
  stream_scanner& operator=(const stream_scanner&) = delete;

  // Room for the next `count` symbols of the stream, to be written in place
  // and then handed over by commit(). Valid until the next call of any
  // member. Throws std::bad_alloc. Amortised O(1) per symbol.
  std::span<uint8_t> reserve(std::size_t count);

  // Appends the first `count` symbols written into the last room reserved
  // (count <= its size) to the stream. Once a round's worth has gathered,
  // waits for the round in flight, if any (scanning its blocks that no
  // thread has taken yet), and starts scanning the new one in the
  // background, so that reading goes on meanwhile. Throws what a
  // round threw (input_error, reach_error, std::bad_alloc) or read_back
  // threw once it has waited for it, or std::system_error when its threads
  // can't be started. Amortised O(count) for input whose palindromes are
  // short, O(n log n) for long runs of n digits; a palindrome of m digits
  // that must be read back costs O(m) more, and O(m) memory.
  void commit(std::size_t count);

  // reserve() and commit() for symbols already in memory.
  void feed(std::span<const uint8_t> symbols);

  // Ends the stream and scans what is left. Returns the rows of the table;
  // `base` only sets their expected counts. Throws like commit(), and
  // input_error for a range that doesn't start at 0 or ends before the
  // stream. The scanner is left empty, ready for another stream.
  table_rows finish(unsigned base);

  // Whether every centre of the range is decided by the rounds scanned so
  // far, so that feeding may stop: always false without an end_position.
  // O(1); rounds end as symbols are fed, so a caller that feeds a round
  // or two past what the palindromes at the range's end reach sees it.
  bool range_decided() const;

  // The summary of the range: when range_decided(), of [first,
  // end_position); otherwise the stream ends with the last symbol fed and
  // what is left is scanned, for [first, min(end_position, end)), marked
  // as ending the stream when it reaches its end. Throws like commit().
  // The scanner is left empty, ready for another stream.
  partial_table finish_partial();

  // What the rounds scanned so far decide, as the bytes of a partial_table
  // (partial_table::to_bytes) covering [first, end_position), when the
  // centres decided end between two positions and end_position > `beyond`;
  // nothing otherwise, for a later call to try again once more rounds have
  // ended (the centre left for the next round falls between two positions
  // about half the time). For saving a scan part way without stopping it:
  // the stream goes on as if this had not been called. Waits for the round
  // in flight, so calling it after every feed would scan the rounds
  // without reading meanwhile. Throws like commit(). O(1) when it returns
  // nothing, else O(size of the summary).
  struct decided_part {
    uint64_t end_position = 0;
    std::vector<uint8_t> bytes;
  };
  std::optional<decided_part> decided_so_far(uint64_t beyond);

  // The position after the last symbol fed: first_position (or where the
  // scan resumed) plus the symbols fed.
  uint64_t digits_fed() const;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace pidromes
