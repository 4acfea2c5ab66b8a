// The second pass of a distributed scan: a rank scans the centres that
// start in its digit range, reading past its bytes as far as their
// palindromes reach, and older digits back from the ranks before it.
#pragma once

#include <cstdint>
#include <functional>

#include "byte_sequence.h"
#include "pidromes/partial_table.h"
#include "pidromes/scan_file.h"

struct rank_range {
  uint64_t first_byte = 0;   // where the rank's bytes start: 0 or >= settled_from
  uint64_t first_digit = 0;  // digits before first_byte: the range's first position
  uint64_t end_digit = 0;    // the range's end; ignored when it ends the stream
  uint64_t stream_end = 0;   // the stream's digits at most (a limit, or UINT64_MAX: to the last byte)
  bool ends_stream = false;  // the range goes on to the stream's end, and its summary ends the stream
};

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
pidromes::partial_table scan_range(const byte_sequence& bytes, const rank_range& range,
                                   const pidromes::scan_options& options,
                                   const std::function<void(uint64_t)>& progress);
