// The palindrome table of a digit stream of any length, read once, in
// blocks scanned in parallel, with memory bounded by the longest palindrome
// rather than by the stream.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "core/scan_table.h"
#include "core/symbol_storage.h"

// Bad input: a character that is not a digit of the base, a read error, or
// a palindrome reaching further back than the digits kept (see stream_scanner).
// what() says which without naming the file; the caller adds the name.
class input_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct scan_progress {
  uint64_t bytes_read = 0;
  std::optional<uint64_t> bytes_total;  // known for regular files
};

struct scan_options {
  unsigned base = 10;  // 2..36: digits 0-9 then a-z, case ignored
  // Read as the fixed-size programs do: the first two bytes skipped, every
  // later byte a symbol, nothing validated or skipped.
  bool raw = false;
  std::optional<uint64_t> limit;  // analyse the first `limit` digits only
  unsigned threads = 0;           // 0: one per core
  // Called from the reading thread after each block read; must be cheap.
  std::function<void(const scan_progress&)> progress;
};

// Reads the digit stream on `fd` to its end (or options.limit) and returns
// its table. Unless options.raw: a '.' within the first 64 bytes with no
// white space before it is skipped with all before it (the integer part),
// and spaces, tabs, CR and LF are skipped anywhere. Throws input_error for
// bad input or a read error, std::bad_alloc when memory runs out; writes
// nothing. Costs one pass over the bytes; memory is a few blocks of input
// plus the gap tallies (which grow about like the square root of the
// digits for random digits) plus O(longest palindrome).
scan_table scan_file(int fd, const scan_options& options);

// The engine behind scan_file, fed with symbols already decoded (any byte
// values; only their equality matters). Not copyable: it owns the digits kept
// and the tallies.
class stream_scanner {
 public:
  struct settings {
    unsigned threads = 1;
    // Digits scanned per round and per block; tests make them tiny so that
    // palindromes straddle every edge.
    uint64_t round_digits = uint64_t{8} << 20;
    uint64_t min_block_digits = uint64_t{1} << 16;
    // Digits kept, beyond what the palindromes still undecided at the end of
    // a round reach, for their growth leftwards, and behind the newest digit.
    // A palindrome whose left half scrolled out of them before its centre was
    // read can't be counted: feed() or finish() then throws input_error.
    uint64_t history_digits = uint64_t{1} << 20;
  };

  explicit stream_scanner(const settings& chosen);
  ~stream_scanner();
  stream_scanner(const stream_scanner&) = delete;
  stream_scanner& operator=(const stream_scanner&) = delete;
  stream_scanner(stream_scanner&&) noexcept;
  stream_scanner& operator=(stream_scanner&&) noexcept;

  // Appends `symbols` to the stream. Once a round's worth has gathered, waits
  // for the round in flight, if any, and starts scanning the new one on
  // settings.threads threads in the background, so that feeding goes on
  // meanwhile. A failure of a round (input_error, std::bad_alloc) is thrown
  // by the feed() or finish() that waits for it. Amortised O(symbols.size())
  // for input whose palindromes are short, O(n log n) for long runs.
  void feed(std::span<const uint8_t> symbols);

  // feed() for symbols that `append` appends to the storage it is given (and
  // nothing else may be done to it), so that they are decoded straight into
  // place rather than copied there. What append throws propagates, with the
  // symbols appended before it kept.
  void feed(const std::function<void(symbol_storage&)>& append);

  // Ends the stream, scans what is left and returns the table for `base`
  // (which only sets the expected counts). The scanner is left empty, ready
  // for another stream.
  scan_table finish(unsigned base);

  uint64_t digits_fed() const;

 private:
  struct state;
  std::unique_ptr<state> state_;
};
