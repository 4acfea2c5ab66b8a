// A summary as bytes, for another process or a later run: exact, versioned, length-checked and
// checksummed, compact where summaries are large (the dense gap counts, the long centres).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "scan_summary.h"

namespace pidromes::detail {

// The starts a summary covers, and whether the stream ends at the last.
struct summary_range {
  uint64_t first = 0, end = 0;
  bool ended = false;
};

// The bytes summary_from_bytes() reads back to an equal summary (layout: docs/how-it-works.md).
// Throws std::bad_alloc. O(dense_limit * lengths + long gaps log + long centres).
std::vector<uint8_t> summary_to_bytes(const scan_summary& summary, const summary_range& range);

// Reads what summary_to_bytes wrote, setting *range. Throws scan_error for anything else: another
// format or version, a size or checksum that doesn't match, integers that overflow, and contents no
// scan could leave (keys outside the range or of the wrong parity, out of order, gap counts that
// don't add up to the count, palindromes starting before the stream), so that the table made from
// it is well defined. Allocates in proportion to the bytes only. Throws std::bad_alloc. O(bytes).
scan_summary summary_from_bytes(std::span<const uint8_t> bytes, summary_range* range);

}  // namespace pidromes::detail
