// Reading a digit file once and scanning it: the engine behind the programs.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "pidromes/digit_decoder.h"
#include "pidromes/length_table.h"
#include "pidromes/partial_table.h"
#include "pidromes/scan_state.h"
#include "pidromes/stream_scanner.h"

namespace pidromes {

struct scan_progress {
  uint64_t bytes_read = 0;
  std::optional<uint64_t> bytes_total;  // known for regular files
  // Of bytes_read, those a resumed scan did not read itself (see
  // scan_options::resume): the rate is that of the others.
  uint64_t bytes_resumed = 0;
};

struct scan_options {
  unsigned base = 10;  // 2..36: digits 0-9 then a-z, case ignored
  // Whether `base` was asked for: a .ycd set says its own base, and one of
  // another base is then refused (option_error) rather than read in its own.
  bool base_chosen = false;
  // Whether an input that starts with "#Compressed Digit File" is read as
  // a .ycd file (see scan_files()); with raw, such an input is refused
  // (option_error). Off, every input is text.
  bool read_ycd = true;
  // Read as the fixed-size programs do: the first two bytes skipped, every
  // later byte a symbol, nothing validated or skipped.
  bool raw = false;
  std::optional<uint64_t> limit;  // analyse the first `limit` digits only
  unsigned threads = 0;           // 0: one per core
  // A regular file is never refused: where a palindrome reaches past the
  // digits the stream keeps, the digits it needs are read back from the
  // file. Any other input can't be read back; with refuse_nothing it keeps
  // every digit from the start instead (see stream_scanner::settings::
  // keep_all), for inputs known to be small, such as a file read up to a
  // limit; without, such a palindrome is refused (reach_error).
  bool refuse_nothing = false;
  // With a limit: an input holding fewer digits is filled up to it with
  // this symbol, as if the file had held them.
  std::optional<uint8_t> pad;
  // The stream's rounds and the history it keeps (stream_scanner::settings);
  // tests make them small so that small files cross them.
  uint64_t round_digits = stream_scanner::settings{}.round_digits;
  uint64_t history_digits = stream_scanner::settings{}.history_digits;
  // Called on the calling thread after each block of input is taken in; must be cheap.
  std::function<void(const scan_progress&)> progress;
  // For regular files only (scan_files() throws input_error otherwise):
  // called on the calling thread with the state of the scan at the first
  // chance after every checkpoint_every (the first after checkpoint_every
  // from the start; 0: at every chance), a chance being the end of a
  // round whose decided centres end at a position past those of the last
  // state given, with the decoder past any integer part and digits still
  // to read. Reading waits meanwhile, and the blocks of input are taken
  // in pieces of round_digits bytes so that a chance comes every round.
  // What it throws ends the scan and leaves scan_files().
  std::function<void(const scan_state&)> checkpoint;
  std::chrono::steady_clock::duration checkpoint_every = std::chrono::seconds(60);
  // Takes a scan up where a checkpoint left it, given the same inputs
  // (opened afresh, read from where they are, as the first run read
  // them) and options: the table is the one the whole scan gives.
  std::optional<scan_state> resume;
};

// The threads that scan_file() scans with: options.threads, or one per core.
unsigned scan_threads(const scan_options& options);

// Reads the digit stream on `fd` to its end (or to options.limit digits,
// reading no further than the block that holds the last) and scans it;
// rows.digits() tells how many digits there were. A regular file is read
// to the size it had when the scan started; should it shrink meanwhile,
// that is a read error (input_error), not a signal. One regular file of at
// least 8 KiB whose digits all count (no limit, or raw mode with no digit
// to pad) is read by every thread at once, each decoding and scanning
// blocks of it where they lie; anything else, or a file whose palindromes
// reach too far for that, is read as a stream.
// Unless options.raw: a '.' within the first 64 bytes with no white space
// before it is skipped with all before it (the integer part), and spaces,
// tabs, CR and LF are skipped anywhere. The caller keeps `fd` open until
// it returns, and owns it afterwards: nothing reads it then. Throws
// input_error for bad input or a read error, reach_error for a palindrome
// reaching past the digits kept in input that isn't a regular file,
// std::bad_alloc when memory runs out, std::system_error when a thread
// can't be started; writes nothing. Costs one pass over the bytes (read in
// place, an eighth more for the blocks' margins and up to an eighth more
// for margins widened around long palindromes; a file handed from there
// to the stream, up to one pass more), and for a regular file holding
// palindromes longer than the history kept, reading back about as many
// digits as they span; memory is a few blocks of input
// plus the gap tallies (which grow about like the square root of the
// digits for random digits) plus a few times the digits the longest
// palindrome spans, plus about 12 bytes for every centre whose palindrome
// reaches 24 digits (two per digit of a run of one digit, none in random
// digits short of 10^12 of them); with refuse_nothing on input other than
// a regular file, perhaps the digits themselves.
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
// plus one reading thread started per input; with options.resume, over
// the bytes from its place on, plus reading back the digits from where
// its decided centres end to that place (about a round) and decoding
// the summary; input_error when the inputs are not all regular files, the
// place lies past their end, or the summary is damaged. With
// options.checkpoint, a state costs waiting for the round in flight and
// writing the summary out (a few kilobytes for random digits), plus what
// the callback does.
//
// With options.read_ycd, inputs starting with "#Compressed Digit File" are
// .ycd files: regular ones form one set, read in BlockID order whatever
// their order in `fds` (checkpoints place a state in the file and byte
// offset of its word), whose digits after the point are the stream (the
// integer part is FirstDigits'); every header is read first, and with a
// limit no word past the one holding the last digit wanted is read. One
// non-regular input may be a .ycd file, its words decoded as they come.
// The table's base is the set's. Throws input_error, placed in the file at
// fault, for a damaged header, files that are no one set, a bad word (its
// byte offset named) or first digits other than FirstDigits, and for a
// set mixed with text or a .ycd file in a pipe among other inputs;
// option_error for raw mode, padding, or base_chosen with another base.
// Costs one pass over the words' bytes, and memory as for text.
table_rows scan_files(std::span<const int> fds, const scan_options& options);

// A job that divides regular files among processes starts each share at
// byte 0 or at a byte from this one on, where decoding needs nothing before.
inline constexpr uint64_t range_start_least = 2 * digit_decoder::most_held;

// The centres whose digits start in bytes [first, end) of the regular
// files `fds` read as one sequence (each from where it stands), as
// scan_files() would count them, as a partial table whose positions count
// from `first_position` (the digits before `first`, or any larger number,
// for moving the table into place once they are known). It ends the
// stream when `end` is the sequence's or it holds the digit at
// options.limit (counted from first_position). options.progress counts
// bytes from `first` against end - first; options.checkpoint hands out
// states whose summary starts at first_position, and options.resume takes
// one up. Requires first == 0 or first >= layout_of(fds, options).
// start_least, first and end multiples of its unit (or end its bytes). Reads past
// `end` and before `first` as far as palindromes reach. Throws and costs
// as scan_files() does over those bytes.
partial_table scan_files_range(std::span<const int> fds, uint64_t first, uint64_t end,
                               uint64_t first_position, const scan_options& options);

// How the regular files `fds` (each from where it stands), read as one
// sequence, divide into ranges for scan_files_range(): text by its bytes;
// a .ycd set (see scan_files()) by the bytes of the words its digits need,
// up to options.limit, whose digit positions those bytes fix.
struct sequence_layout {
  uint64_t bytes = 0;                        // ranges lie in [0, bytes]
  uint64_t unit = 1;                         // and start and end at multiples of it (or at `bytes`)
  uint64_t start_least = range_start_least;  // a range but the first starts here or later
  unsigned base = 10;                        // of the digits: options.base, or the set's
  // The digits before byte `byte` (a multiple of unit), where the bytes fix
  // them (a .ycd set); empty for text, whose digits must be counted.
  std::function<uint64_t(uint64_t)> digits_before;
  // Where byte `byte` (at most `bytes`) lies: the caller's input, and the
  // byte offset in it from where it stood.
  std::function<std::pair<std::size_t, uint64_t>(uint64_t)> place_of;
};
// Reads the first bytes of each file and, for a set, its headers. Throws
// input_error when reading fails, for a set's damaged header or files
// that don't form one set, option_error for options a set contradicts
// (all placed in the file at fault), std::bad_alloc. O(files log files).
sequence_layout layout_of(std::span<const int> fds, const scan_options& options);

// The digits of bytes [first, end) of the same sequence (options.base and
// raw), ending the decoding at the sequence's end. A bad byte or failed
// read is kept in `failure` (input_error, std::bad_alloc), with the
// digits before it and the byte where its chunk starts. O(end - first).
struct digit_count {
  uint64_t digits = 0;
  uint64_t stopped_at = 0;
  std::exception_ptr failure;
};
digit_count count_digits(std::span<const int> fds, uint64_t first, uint64_t end, const scan_options& options);

}  // namespace pidromes
