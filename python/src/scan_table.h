// A finished scan as the Python module hands it out: the rows pidromes-scan reports and the facts of
// the scan, held whole, so that Python may read them in any order and as often as it likes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pidromes/length_table.h"

namespace pidromes::python {

struct scan_table {
  std::vector<length_record> rows;
  uint64_t digits = 0;
  unsigned base = 10;
  std::vector<std::string> inputs;  // the paths, in order; none for digits in memory
  bool raw = false;
  std::optional<uint64_t> limit;
};

// Returns: the rows of `rows` that pidromes-scan reports (for_each_reported_row()), with the
//   digits and base of the scan.
// Throws: std::bad_alloc.
// Cost: O(rows reported); the rows' own cost is table_rows::next()'s.
scan_table reported_rows(table_rows& rows);

// Returns: the table as `pidromes-scan -f tsv` writes it: a header line of the column names, then a
//   line per row, the numbers in the shortest form that reads back to the same value (std::to_chars),
//   an empty field for none.
// Throws: std::bad_alloc.
// Cost: O(rows).
std::string tsv_text(const scan_table& table);

}  // namespace pidromes::python
