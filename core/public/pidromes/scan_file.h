// Reading a digit file once and scanning it: the engine behind the programs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "pidromes/length_table.h"

namespace pidromes {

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
  // Count every palindrome, however far back it reaches: a regular file is
  // read again, keeping every digit, should one reach past the digits the
  // stream keeps; any other input keeps every digit from the start (see
  // stream_scanner::settings::keep_all). For inputs known to be small, such
  // as a file read up to a limit.
  bool refuse_nothing = false;
  // With a limit: an input holding fewer digits is filled up to it with
  // this symbol, as if the file had held them.
  std::optional<uint8_t> pad;
  // Called on the calling thread after each block of input is taken in; must be cheap.
  std::function<void(const scan_progress&)> progress;
};

// The threads that scan_file() scans with: options.threads, or one per core.
unsigned scan_threads(const scan_options& options);

// Reads the digit stream on `fd` to its end (or to options.limit digits,
// reading no further than the block that holds the last) and scans it;
// rows.digits() tells how many digits there were.
// Unless options.raw: a '.' within the first 64 bytes with no white space
// before it is skipped with all before it (the integer part), and spaces,
// tabs, CR and LF are skipped anywhere. The caller keeps `fd` open until
// it returns, and owns it afterwards: nothing reads it then. Throws
// input_error for bad input or a read error, std::bad_alloc when memory
// runs out, std::system_error when a thread can't be started; writes
// nothing. Costs one pass over the bytes; memory is a few blocks of input
// plus the gap tallies (which grow about like the square root of the
// digits for random digits) plus the digits the longest palindrome spans,
// plus about 12 bytes for every centre whose palindrome reaches 24 digits
// (two per digit of a run of one digit, none in random digits short of
// 10^12 of them); with refuse_nothing, perhaps the digits themselves
// instead of the longest palindrome's, and a second pass over a regular file.
table_rows scan_file(int fd, const scan_options& options);

// scan_file() for several inputs read in turn as one digit stream, as if
// joined end to end: positions go on from one to the next, so palindromes
// span them; the integer part is looked for at the start of the stream only
// (one still undecided at the end of an input goes on into the next), and
// raw mode's two skipped bytes are the stream's first. Stops reading at options.limit
// digits: the inputs after it are not read. options.progress counts the
// bytes of all of them, against the sum of their sizes when every input is
// a regular file. An input_error's file_index() is the index in `fds` of the
// input the failure lies in: where the bad byte is, or the one being read
// when reading failed or a palindrome reached back too far. With
// options.refuse_nothing several inputs keep every digit from the start.
// Requires !fds.empty(); the caller keeps every descriptor open until it
// returns. Throws, writes and costs like scan_file() over all the bytes,
// plus one reading thread started per input.
table_rows scan_files(std::span<const int> fds, const scan_options& options);

}  // namespace pidromes
