// Checkpoints of a scan on disk: what the scan had decided and where it was reading (scan_state),
// with what it belongs to (the inputs, the options that change the table, the program), as checked
// bytes written so that a crash at any moment leaves the old checkpoint or the new one, whole.
// Knows nothing of command lines: a struct in, bytes out, and back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pidromes/scan_state.h"

namespace pidromes {

// An input as a checkpoint knows it: by its content rather than its name, so that files moved or
// copied still match and a file rewritten does not.
struct checkpoint_input {
  std::string name;  // as the run named it, for messages only
  uint64_t size = 0;
  uint64_t fingerprint = 0;  // a hash of its first and last fingerprint_bytes
  // Last written, in ns since 1970: make and rsync tell a changed file by it, and so does a resume
  // whose input kept its size and its first and last bytes.
  uint64_t modified = 0;

  static constexpr uint64_t fingerprint_bytes = uint64_t{64} << 10;
};

// The share of one rank of a distributed scan, saved beside its state: which rank of how many (with
// where its bytes start, which follows from them and the inputs' sizes) says whose it is, the digit
// range found by the job's counting pass lets a resumed job skip that pass.
struct checkpoint_rank {
  uint64_t rank = 0;
  uint64_t ranks = 1;
  uint64_t first_byte = 0;
  uint64_t first_digit = 0;  // the range's first position: the digits before first_byte
  uint64_t end_digit = 0;    // the range's end, unless it ends the stream
  bool ends_stream = false;
  bool scans = true;  // whether the rank has centres to scan at all

  bool operator==(const checkpoint_rank&) const = default;
};

struct checkpoint {
  std::string program;  // the writer's name and version: another version's is refused
  std::vector<checkpoint_input> inputs;
  unsigned base = 10;
  bool raw = false;
  std::optional<uint64_t> limit;
  scan_state state;
  // A rank's checkpoint: its state's summary starts at rank->first_digit, and may be empty (nothing
  // decided yet); without it, at 0, never empty.
  std::optional<checkpoint_rank> rank;
};

// Returns: the identity of the regular file open on `fd`, named `name`.
// Throws: scan_error when it can't be read or is not a regular file; std::bad_alloc.
// Cost: reads at most 2 fingerprint_bytes, by pread.
checkpoint_input identify_input(int fd, const std::string& name);

// Returns: the bytes checkpoint_from_bytes() reads back to an equal checkpoint (layout:
//   docs/how-it-works.md).
// Throws: std::bad_alloc. Cost: O(size).
std::vector<uint8_t> checkpoint_to_bytes(const checkpoint& saved);

// Returns: the checkpoint that checkpoint_to_bytes() wrote as `bytes`.
// Throws: scan_error saying what is wrong for anything else: not a checkpoint at all, saved by an
//   older version of the program (the message tells to remove it and start the run again), a newer
//   format version, truncated or longer, damaged (the checksum), or contents no run could have
//   saved; std::bad_alloc, never for more than the bytes justify.
// Cost: O(bytes).
checkpoint checkpoint_from_bytes(std::span<const uint8_t> bytes);

// Returns: what keeps `saved` from being taken up by the run `now` would be, as a phrase such as
//   "it was saved for base 10, not base 16"; empty when they have the same program, inputs (count,
//   sizes, fingerprints and modification times), base, raw and limit, and, for a rank's, the same
//   rank, ranks and first byte.
// Throws: std::bad_alloc. Cost: O(inputs).
std::string checkpoint_difference(const checkpoint& saved, const checkpoint& now);

// Replaces the file at `path` by `bytes` so that it holds the old bytes or the new whatever
// happens: writes a file of a new name beside it (`path`.tmp-XXXXXX, as mkstemp makes one), flushes
// it, renames it over `path` and flushes the directory; no other file is opened or removed.
// Throws: std::system_error saying which step failed, the new file removed.
// Cost: O(bytes) plus two flushes.
void write_file_atomically(const std::string& path, std::span<const uint8_t> bytes);

// Returns: the bytes of the checkpoint at `path` for checkpoint_from_bytes(), or nothing when there
//   is no such file: all of it, unless it doesn't start as a checkpoint does or holds more than its
//   header says (then the first bytes only, or one byte too many), so that naming a digit file by
//   mistake reads none of it.
// Throws: std::system_error when it can't be read; std::bad_alloc. Cost: O(its size).
std::optional<std::vector<uint8_t>> read_checkpoint_file(const std::string& path);

}  // namespace pidromes
