// The one scan of every input: a byte range of a byte_source, cut into blocks that the threads
// take in turn, each read with a margin either side into the thread's own buffer, decoded and
// scanned there while it is still in its cache; the summaries are moved into place and joined in
// order.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "byte_sequence.h"
#include "pidromes/partial_table.h"

namespace pidromes::detail {

struct range_settings {
  unsigned threads = 1;  // counting the caller's
  uint64_t block_bytes = uint64_t{1} << 20;
  uint64_t margin_bytes = uint64_t{1} << 16;  // at least 2 * centre_scan_look_back
  // The position of the range's first symbol in the stream, and the stream's symbols at most
  // (counted from its start).
  uint64_t first_position = 0;
  std::optional<uint64_t> limit;
  // Palindromes grow only while shorter than this (see scan_centres): for callers that want no row
  // from it on.
  uint64_t grown_below = UINT64_MAX;
  // A range taken up where an earlier scan of it left off: `resume` covers [first_position, P) and
  // was decided by the bytes before `first`.
  std::optional<partial_table> resume;
  // Called on the caller's thread with the bytes joined from `first` on.
  std::function<void(uint64_t)> progress;
  // Called on the caller's thread at the first block join after every `save_every` (from the start)
  // and `save_bytes` read since the last call (or the range's first), short of the range's end,
  // with the bytes of the joined table (partial_table::to_bytes), the byte where its blocks end and
  // the position there. What it throws ends the scan.
  std::function<void(std::vector<uint8_t>, uint64_t, uint64_t)> save;
  std::chrono::steady_clock::duration save_every{};
  uint64_t save_bytes = 0;
  // For a source of unknown size, which may let bytes go: the bytes a block's windows may read
  // before its first (a palindrome reaching back further is refused), and the blocks taken past
  // the first not yet joined at most.
  uint64_t keep_behind = UINT64_MAX;
  uint64_t blocks_ahead = UINT64_MAX;
};

// The summary of the centres whose symbols start in bytes [first, end) of `sequence`, decoded by
// `decoding`, as positions [first_position, P): it ends the stream when the range ends the sequence
// or holds the limit's last symbol (the blocks past the one that holds it are not read). Requires
// first <= end, first and end multiples of decoding.unit() (or end the sequence's), first to be 0
// or at least decoding.settled_from(), and, for a sequence of unknown size, first == 0 and end ==
// UINT64_MAX. Throws scan_error for the first bad byte (as placed by the decoder) or failed read,
// scan_error (beyond_history) for a palindrome reaching back past the bytes a source that lets bytes go still
// holds, std::bad_alloc, std::system_error when a thread can't be started, or what a callback
// threw. Costs, memory and long palindromes: docs/how-it-works.md.
partial_table scan_range(const byte_source& sequence, const symbol_decoding& decoding, uint64_t first,
                         uint64_t end, range_settings settings);

}  // namespace pidromes::detail
