/*
 * Copies the rows the engine reports into a scan table that Python can reread, and writes that
 * table out as tab-separated text.
 */
#include "scan_table.h"

namespace pidromes::python {

scan_table reported_rows(table_rows& rows) {
  scan_table table;
  table.digits = rows.digits();
  table.base = rows.base();
  for_each_reported_row(rows, [&table](const length_record& record) { table.rows.push_back(record); });
  return table;
}

std::string tsv_text(const scan_table& table) {
  std::string text;
  // An empty table still gets the header.
  append_delimited_header(text, '\t');
  for (const length_record& row : table.rows) append_delimited(text, row, '\t');
  return text;
}

}  // namespace pidromes::python
