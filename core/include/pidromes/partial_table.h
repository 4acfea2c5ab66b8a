// What the scan of a range of a stream leaves (scan_files_range()): the summary of the centres
// whose window of two or three starts in positions [first, end), exact to join with the ranges
// beside it, to turn into the table once the ranges cover a stream, and to save as bytes and read
// back (for another process, or to resume a scan later).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pidromes/length_table.h"

namespace pidromes {

namespace detail {
class scan_summary;
struct table_parts;  // the engine's own way in (table_parts.h)
}  // namespace detail

// Owns its summary and releases it when it goes; moves, never copies. A function that throws leaves
// it as it was, but for append's bad_alloc, after which it may only be destroyed.
class partial_table {
 public:
  // Covers no start, at position 0.
  // Throws: std::bad_alloc.
  partial_table();
  ~partial_table();
  partial_table(partial_table&&) noexcept;
  partial_table& operator=(partial_table&&) noexcept;

  uint64_t first_position() const { return first_; }  // counted from 0
  uint64_t end_position() const { return end_; }
  bool stream_ended() const { return ended_; }  // the stream ends at end_position()

  // Appends the range that follows: afterwards this covers [first, later's end), exactly as one
  // scan of both ranges would, and `later` covers nothing.
  // Throws: scan_error when later doesn't start at this one's end or this one ends the stream;
  //   std::bad_alloc.
  // Cost: O(lengths * 4096) plus the long gaps and long-centre progressions of `later`.
  void append(partial_table&& later);

  // Moves the range to start at position `first`, as when the digits before it become known.
  // Cost: O(lengths + long-centre progressions).
  void move_to(uint64_t first);

  // Returns: the table of a stream of `digits` symbols (`base` only sets the expected counts),
  //   leaving this covering nothing.
  // Throws: scan_error unless this covers [0, digits) and ends the stream there; std::bad_alloc.
  // Cost: O(lengths * 4096) plus O(c + longest) for c long centres.
  table_rows finish(uint64_t digits, unsigned base);

  // Returns: the bytes that from_bytes reads back to an equal partial table, a few kilobytes for
  //   random digits (layout: docs/how-it-works.md).
  // Throws: std::bad_alloc.
  // Cost: O(size of the summary).
  std::vector<uint8_t> to_bytes() const;

  // Returns: what to_bytes wrote, read back.
  // Throws: scan_error, saying what is wrong, for bytes it didn't write (another format or
  //   version, truncated or longer, a bad checksum, contents no scan could leave), never crashing
  //   or allocating more than the bytes justify; std::bad_alloc.
  // Cost: O(bytes).
  static partial_table from_bytes(std::span<const uint8_t> bytes);

 private:
  friend struct detail::table_parts;
  // Takes `summary`, which recorded every centre whose window of two or three starts in
  // [first, end) and nothing else; `ended` says the stream ends at `end`. Requires first <= end.
  partial_table(std::unique_ptr<detail::scan_summary> summary, uint64_t first, uint64_t end, bool ended);

  std::unique_ptr<detail::scan_summary> summary_;
  uint64_t first_ = 0, end_ = 0;
  bool ended_ = false;
};

}  // namespace pidromes
