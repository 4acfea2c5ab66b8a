// The engine's way into the public tables, whose insides are detail types that the public headers
// keep out of their users' reach.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "pidromes/length_table.h"
#include "pidromes/partial_table.h"
#include "row_source.h"
#include "scan_summary.h"

namespace pidromes::detail {

struct table_parts {
  // The partial table of `summary`, which recorded every centre whose window of two or three starts
  // in [first, end) and nothing else; `ended` says the stream ends at `end`. Requires first <= end.
  // Throws std::bad_alloc.
  static partial_table partial(scan_summary&& summary, uint64_t first, uint64_t end, bool ended) {
    return {std::make_unique<scan_summary>(std::move(summary)), first, end, ended};
  }

  // The summary that `table` holds, to be scanned on from or taken whole.
  static scan_summary& summary(partial_table& table) { return *table.summary_; }

  // The rows handed out from `source`.
  static table_rows rows(std::unique_ptr<row_source> source) { return table_rows(std::move(source)); }
};

}  // namespace pidromes::detail
