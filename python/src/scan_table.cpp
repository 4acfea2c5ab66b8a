#include "scan_table.h"

#include <array>
#include <charconv>

namespace pidromes::python {

scan_table reported_rows(table_rows& rows) {
  scan_table table;
  table.digits = rows.digits();
  table.base = rows.base();
  for_each_reported_row(rows, [&table](const length_record& record) { table.rows.push_back(record); });
  return table;
}

namespace {

template <class Number>
void append_field(std::string& text, const std::optional<Number>& value) {
  if (!value) return;
  std::array<char, 32> buffer{};  // any uint64_t or shortest double
  text.append(buffer.data(), std::to_chars(buffer.data(), buffer.data() + buffer.size(), *value).ptr);
}

}  // namespace

std::string tsv_text(const scan_table& table) {
  std::string text = "length\tcount\tmedian_gap\tfirst_position\texpected_count\texpected_sd\tz_score\n";
  for (const length_record& row : table.rows) {
    append_field(text, std::optional(row.length));
    text += '\t';
    append_field(text, std::optional(row.count));
    text += '\t';
    append_field(text, row.median_gap);
    text += '\t';
    append_field(text, row.first_position);
    text += '\t';
    append_field(text, row.expected_count);
    text += '\t';
    append_field(text, row.expected_sd);
    text += '\t';
    append_field(text, row.z_score);
    text += '\n';
  }
  return text;
}

}  // namespace pidromes::python
