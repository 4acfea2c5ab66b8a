// The second pass of a distributed scan: a rank scans the centres that
// start in its digit range, reading past its bytes as far as their
// palindromes reach, and older digits back from the ranks before it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "byte_sequence.h"
#include "pidromes/partial_table.h"
#include "pidromes/scan_file.h"
#include "pidromes/scan_state.h"

struct rank_range {
  uint64_t first_byte = 0;   // where the rank's bytes start: 0 or >= settled_from
  uint64_t first_digit = 0;  // digits before first_byte: the range's first position
  uint64_t end_digit = 0;    // the range's end; ignored when it ends the stream
  uint64_t stream_end = 0;   // the stream's digits at most (a limit, or UINT64_MAX: to the last byte)
  bool ends_stream = false;  // the range goes on to the stream's end, and its summary ends the stream
};

// A rank's scan saved part way and taken up again. The state's summary
// covers [first_digit, P) (empty: nothing decided), its place is where the
// rank's decoder stood, as a file and offset, and its marks are the points
// the rank noted for reading back.
struct rank_checkpoints {
  // Where to take the scan up, or none to start at the range's start;
  // requires !unresumable() for the same range.
  const pidromes::scan_state* resume = nullptr;
  // When set, the rank reads in pieces of about a round, and after a piece
  // at a point where decoding can start again, once `every` has passed
  // since the last state saved (or the start), hands the state here. What
  // it throws ends the scan.
  std::function<void(const pidromes::scan_state&)> save;
  std::chrono::steady_clock::duration every{};
};

// Why the rank of `range` can't take up `state` (saved by the same range:
// its summary is checked by the checkpoint), as a phrase, or nothing when
// its places lie in the rank's reading, in order. O(marks).
std::optional<std::string> unresumable(const byte_sequence& bytes, const rank_range& range,
                                       const pidromes::scan_state& state);

// Scans `range` of the sequence with options.threads threads (options.base
// and raw say how bytes decode; options.round_digits and history_digits
// size the stream), calling `progress` with the bytes read after each
// chunk. Returns the summary of [first_digit, end_digit) (ending the stream
// when its last palindromes reached the stream's end and so does the
// range), or of [first_digit, the stream's end) ending the stream. Throws pidromes::input_error
// (its file_index() the file of a failed read), std::bad_alloc,
// std::system_error. Costs what scan_file() costs over the range's bytes,
// plus the bytes past them that its last palindromes reach and a round or
// two more, plus about the digits reached back before it, decoded twice.
// With `checkpoints`, resumes and saves as it says; a resumed scan reads
// back the digits between what was decided and where it was reading once.
pidromes::partial_table scan_range(const byte_sequence& bytes, const rank_range& range,
                                   const pidromes::scan_options& options,
                                   const std::function<void(uint64_t)>& progress,
                                   const rank_checkpoints& checkpoints = {});
