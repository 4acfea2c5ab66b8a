// Joining and finishing the summaries of ranges; their bytes are summary_bytes' job.
#include "pidromes/partial_table.h"

#include <string>
#include <utility>

#include "pidromes/failure.h"
#include "row_source.h"
#include "scan_summary.h"
#include "summary_bytes.h"
#include "table_parts.h"

namespace pidromes {

partial_table::partial_table() : summary_(std::make_unique<detail::scan_summary>()) {}

partial_table::partial_table(std::unique_ptr<detail::scan_summary> summary, uint64_t first, uint64_t end,
                             bool ended)
    : summary_(std::move(summary)), first_(first), end_(end), ended_(ended) {}

partial_table::~partial_table() = default;
partial_table::partial_table(partial_table&&) noexcept = default;
partial_table& partial_table::operator=(partial_table&&) noexcept = default;

// Only a range that starts where this one ends, with this one not ending the stream, can follow;
// on success `later` is left an empty range at its old end, not ended, and scan_summary::append
// empties its summary.
void partial_table::append(partial_table&& later) {
  if (ended_ || later.first_ != end_) {
    throw scan_error(error_kind::bad_input,
                     "the summary of positions " + std::to_string(later.first_) + " to " +
                         std::to_string(later.end_) + " doesn't follow that of " + std::to_string(first_) +
                         " to " + std::to_string(end_) + (ended_ ? ", which ends the stream" : ""));
  }
  summary_->append(std::move(*later.summary_));
  end_ = later.end_;
  ended_ = later.ended_;
  later.first_ = later.end_;
  later.ended_ = false;
}

// Keys are first plus last position, so moving positions by d moves every key by 2d. When moving
// back, first - first_ wraps, and shift_keys and end_ both add modulo 2^64: first_ 100 to first 40
// shifts keys by -120 and end_ by -60.
void partial_table::move_to(uint64_t first) {
  summary_->shift_keys(2 * (first - first_));
  end_ += first - first_;
  first_ = first;
}

// Only the summary of a whole stream, from position 0 to `digits` and ended, gives rows.
// scan_summary::finish leaves the summary empty, so the range is reset to an empty one at 0 to
// match.
table_rows partial_table::finish(uint64_t digits, unsigned base) {
  if (first_ != 0 || end_ != digits || !ended_) {
    throw scan_error(error_kind::bad_input,
                     "the summary of positions " + std::to_string(first_) + " to " + std::to_string(end_) +
                         (ended_ ? "" : ", before the stream's end,") + " can't give the table of " +
                         std::to_string(digits) + " digits");
  }
  table_rows rows = detail::table_parts::rows(summary_->finish(digits, base));
  first_ = end_ = 0;
  ended_ = false;
  return rows;
}

std::vector<uint8_t> partial_table::to_bytes() const {
  return detail::summary_to_bytes(*summary_, {first_, end_, ended_});
}

partial_table partial_table::from_bytes(std::span<const uint8_t> bytes) {
  detail::summary_range range;
  auto summary = std::make_unique<detail::scan_summary>(detail::summary_from_bytes(bytes, &range));
  return {std::move(summary), range.first, range.end, range.ended};
}

}  // namespace pidromes
