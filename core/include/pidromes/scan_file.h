// Reading digit files once and scanning them: the engine behind the programs. A table, in short:
//
//   pidromes::scan_options options;                      // base 10, every core
//   const int fds[] = {open("pi.txt", O_RDONLY)};        // the caller opens and closes its inputs
//   const pidromes::input_set inputs(fds, options);      // extents and .ycd headers, read once
//   pidromes::table_rows rows = pidromes::scan_files(inputs, options);
//   for (pidromes::length_record row = rows.next(); row.length <= 30; row = rows.next())
//     std::printf("%llu: %llu\n", (unsigned long long)row.length, (unsigned long long)row.count);
//
// Every failure is a scan_error (failure.h), std::bad_alloc or std::system_error.
// Public headers: input_set.h (the inputs), partial_table.h (a range's part of the table),
// length_table.h (the rows), scan_state.h and checkpoint_file.h (taking a scan up again).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>

#include "pidromes/input_set.h"
#include "pidromes/length_table.h"
#include "pidromes/partial_table.h"
#include "pidromes/scan_state.h"

namespace pidromes {

struct scan_progress {
  uint64_t bytes_read = 0;
  std::optional<uint64_t> bytes_total;  // known for regular files
  // Of bytes_read, those a resumed scan did not read itself; the rate counts only the others.
  uint64_t bytes_resumed = 0;
};

// How a scan cuts its work. The defaults suit every input; tests make them small so that small
// inputs cross every edge that billions of digits cross.
struct scan_tuning {
  // Digits a thread scans at a time (a block, as bytes that hold as many). Checkpoints lie at least
  // eight blocks apart.
  uint64_t block_digits = uint64_t{1} << 20;
  // Digits an input read once (a pipe) keeps behind the blocks in hand, for palindromes that grow
  // back into them; a block's first margin is a sixteenth of it.
  uint64_t history_digits = uint64_t{1} << 20;
};

// What a scan is asked, by what each option is about. The decoding options are those an
// input_set is made with, and the scans given it must have the same.
struct scan_options {
  // Decoding: how bytes become digits.
  unsigned base = 10;  // 2..36: digits 0-9 then a-z, case ignored
  // Whether `base` was asked for: a .ycd set of another base is then refused (scan_error,
  // options_conflict).
  bool base_chosen = false;
  // Inputs starting with "#Compressed Digit File" are read as .ycd files; with raw, refused
  // (options_conflict). Off, every input is text.
  bool read_ycd = true;
  // Read as the fixed-size programs do: the first two bytes skipped, every later byte a symbol,
  // nothing validated or skipped.
  bool raw = false;
  // With a limit: an input holding fewer digits is filled up to it with this symbol, as if the file
  // had held them.
  std::optional<uint8_t> pad;

  // Extent: how much of the input the table is of.
  std::optional<uint64_t> limit;  // analyse the first `limit` digits only
  // Only rows of lengths below this (at least 8) are wanted; the later rows are not the input's.
  uint64_t grown_below = UINT64_MAX;

  // Work: the threads, and what an input read once keeps.
  unsigned threads = 0;  // 0: one per core it may run on
  // Input read only once (a pipe) keeps every digit, not just what the stream needs, so that no
  // palindrome is refused: for inputs known to be small. Regular files never refuse one.
  bool keep_every_digit = false;

  // Hooks: what the scan tells the caller as it goes, where it starts, and when it ends early.
  // Called on the calling thread after each block of input is taken in; must be cheap. What it
  // throws ends the scan.
  std::function<void(const scan_progress&)> progress;
  // Once stop is requested on its source (from any thread), the scan ends where progress would be
  // told next, throwing scan_error (cancelled): within a block of input taken in, or, waiting on a
  // pipe, once the pipe's next bytes or its end come. Threads: read on the calling thread.
  std::stop_token cancel;
  // For regular files only (scan_files() throws scan_error otherwise): called on the calling
  // thread with the state of the scan at a block join at least checkpoint_every after the last (or
  // the start) and a round of bytes past it, short of the end. What it throws ends the scan.
  std::function<void(const scan_state&)> checkpoint;
  std::chrono::steady_clock::duration checkpoint_every = std::chrono::seconds(60);
  // Takes a scan up where a checkpoint left it, given the same inputs (opened afresh, read from
  // where they are, as the first run read them) and options: the table is the one the whole scan
  // gives.
  std::optional<scan_state> resume;

  // Tuning: how the work is cut, never what the table holds.
  scan_tuning tuning;
};

// Returns: the cores this process may run on: those of its affinity mask (as taskset, a container
//   or mpirun's binding of a rank to a core leave it), at least 1.
// Throws: nothing. Cost: one system call.
unsigned usable_cores() noexcept;

// Returns: the threads that scan_file() scans with: options.threads, or usable_cores().
// Cost: as usable_cores().
unsigned scan_threads(const scan_options& options);

// Returns: the table of the digits on `fd` to its end (or to options.limit digits, read no further
//   than the block holding the last), decoded as described at scan_options: a regular file where it
//   lies, to the size it had at the start (one that shrinks is a read error), anything else as a
//   stream.
// Throws: scan_error: bad_input, read_failed, or beyond_history for a palindrome reaching past what
//   a stream keeps; std::bad_alloc; std::system_error when a thread can't start.
// Cost: about one pass over the bytes (docs/how-it-works.md).
// Threads: scans on scan_threads(options) threads, plus one reading a stream; every thread it
//   starts is joined before it returns.
table_rows scan_file(int fd, const scan_options& options);

// Returns: scan_file() of the inputs of `inputs` read in turn as one digit stream, as if joined end
//   to end (an integer part only at the first's start), so that palindromes span them; all are read
//   as a stream unless all are regular files. options.progress counts the bytes of all of them.
//   With options.resume, scans from the state's place on.
//   With options.read_ycd, inputs starting with "#Compressed Digit File" are .ycd files
//   (docs/how-it-works.md): regular ones form one set, read in BlockID order whatever their order,
//   its digits after the point the stream; one pipe may carry one file; the table's base is the
//   set's.
// Requires: `inputs` made with the decoding options of `options`.
// Throws: as scan_file(), a scan_error's input() the index of the input at fault; scan_error when
//   options.resume is not of these files; for .ycd files, scan_error placed in the file at fault for
//   a damaged word (its byte offset named), first digits other than FirstDigits, or a set mixed with
//   other inputs, options_conflict for raw mode, padding, or base_chosen with another base on a pipe.
// Cost and threads: as scan_file(), text or .ycd alike.
table_rows scan_files(const input_set& inputs, const scan_options& options);

// What the bytes of digits held in memory are: a digit file's text, read as scan_files() reads
// one (options.base and raw), or the digits' values, one byte each, 0 to options.base - 1.
enum class memory_digits { text, values };

// The table of the digits in `bytes`, held by the caller, read as `kind` says, to their end or to
// options.limit digits: scan_files() of one regular file holding them, with no copy of them but
// the blocks in hand. Positions and a bad byte's offset count from bytes[0]; a scan_error's
// input() is 0. options.read_ycd, pad, checkpoint and resume are not used.
// Requires: `bytes` unchanged until it returns.
// Throws: scan_error (bad_input) for a byte that is no digit (a value of base or more, for
//   values), std::bad_alloc, std::system_error when a thread can't start, what progress throws.
// Cost: as scan_files() of a file of bytes.size() bytes, without the reads.
table_rows scan_memory(std::span<const uint8_t> bytes, memory_digits kind, const scan_options& options);

// Returns: the centres whose digits start in bytes [first, end) of the regular files of `inputs`
//   read as one sequence, as scan_files() would count them, as a partial table whose positions
//   count from `first_position` (the digits before `first`, or more). It ends the stream when `end`
//   is the sequence's or it holds the digit at options.limit. options.progress counts bytes from
//   `first`; checkpoint and resume states' summaries start at first_position.
// Requires: inputs.regular() (or std::logic_error), made with the decoding options of `options`;
//   first == 0 or first >= inputs.start_least(), first and end multiples of inputs.unit() (or end
//   inputs.bytes()).
// Throws, cost and threads: as scan_files(); reads past `end` and before `first` as far as
//   palindromes reach.
partial_table scan_files_range(const input_set& inputs, uint64_t first, uint64_t end, uint64_t first_position,
                               const scan_options& options);

// How far count_digits() got: the digits it counted, and the byte where the chunk it was reading
// starts.
struct digit_count {
  uint64_t digits = 0;
  uint64_t stopped_at = 0;
};

// Counts the digits of bytes [first, end) of the text of `inputs` (options.base and raw), ending
// the decoding at the sequence's end, into `count`.
// Requires: inputs.regular() (or std::logic_error), made with the decoding options of `options`;
//   first == 0 or first >= inputs.start_least().
// Throws: scan_error for a bad byte or a failed read, `count` then holding the digits before it
//   and the first byte of the chunk it lies in; std::bad_alloc.
// Cost: O(end - first), read in chunks of 4 MiB.
void count_digits(const input_set& inputs, uint64_t first, uint64_t end, const scan_options& options,
                  digit_count& count);

}  // namespace pidromes
