// Loading: the digit sequence read from a digit file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/core_status.h"

// Releases the positions of a sequence, however they were had (mapped pages,
// or the heap under AddressSanitizer).
struct positions_deleter {
  std::size_t bytes = 0;
  void operator()(int32_t* positions) const;
};
using owned_positions = std::unique_ptr<int32_t[], positions_deleter>;

// The digits of one run. Position i holds the code of the (i + 3)-th character
// of the digit file minus the code of '0'; positions never filled hold 0.
// Owns its positions and releases them when it goes; moves, never copies.
struct digit_sequence {
  owned_positions file_digits;  // total_length positions; nullptr if they couldn't be had
  int32_t total_length = 0;
  int32_t filled = 0;  // positions stored from the file, 0..total_length
  // out_of_memory: no positions, nothing read. read_failed: the file reported
  // an error, not just its end; `filled` positions were stored before it.
  core_status status = core_status::ok;
};

// Reads the digit file open in `file` into a new sequence of `total_length`
// zero-filled positions: reads past bytes 0 and 1, then stores one character
// per position until end of file or until every position is filled. Closes
// `file` in every case. Requires total_length >= 0. Costs one zero-filled
// allocation of 4 * max(total_length, 1) bytes and one pass over the
// characters read.
digit_sequence load_digits(std::FILE* file, int32_t total_length);

// The same load in steps, so that a caller can work on each block while it is
// still in cache. start_loading allocates and reads past bytes 0 and 1 (by
// reading, so that a pipe loads right too). The caller closes `file`.
digit_sequence start_loading(std::FILE* file, int32_t total_length);

// Stores the next block of at most 64 KiB characters after seq->filled.
// Returns false, having stored nothing, once the file is exhausted, the
// sequence failed (seq->status says how) or every position is filled.
bool load_block(digit_sequence* seq, std::FILE* file);

// Frees the positions of `seq` early and leaves it empty (allowed on any sequence).
void release_digits(digit_sequence* seq);
