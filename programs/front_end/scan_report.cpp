// The four report formats. A table may have as many records as the input
// has digits: each is written straight into the writer's buffer.
#include "scan_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string_view>
#include <type_traits>
#include <utility>

#include "scan_input.h"
#include "scan_output.h"

namespace {

using pidromes::length_record;
using pidromes::table_rows;

using pidromes::record_field_names;
using pidromes::visit_record_fields;

// Room for any uint64_t with its commas, or any double in any form used here.
using cell = std::array<char, 32>;

void delimited(table_rows& rows, char separator, report_writer& out) {
  pidromes::append_delimited_header(out.text(), separator);
  pidromes::for_each_reported_row(rows, [separator, &out](const length_record& record) {
    pidromes::append_delimited(out.text(), record, separator);
    out.pass_on();
  });
}

// The one-line dump of {"file", "digits", "base", "records": [...]}, pieced together so that all
// records never exist as one JSON tree: the header is dumped with no records, and each record's
// values are written between their names.
void json(table_rows& rows, const scan_request& request, report_writer& out) {
  // File names need not be UTF-8; a stray byte must not make the report fail.
  constexpr auto replace = nlohmann::ordered_json::error_handler_t::replace;
  const std::vector<std::string>& files = request.files;
  nlohmann::ordered_json header;
  // "file" is the one file's name, null for standard input or several files; "files" lists several
  // in order ("-" for standard input), and is left out for one, as reports of one file always were.
  header["file"] =
      files.size() == 1 && files.front() != "-" ? nlohmann::ordered_json(files.front()) : nullptr;
  if (files.size() > 1) header["files"] = files;
  header["digits"] = rows.digits();
  header["base"] = rows.base();
  // How the table was made, for whoever reads it later.
  header["raw"] = request.engine.raw;
  header["limit"] = request.engine.limit ? nlohmann::ordered_json(*request.engine.limit) : nullptr;
  header["program"] = std::string(request.program) + " " + PIDROMES_VERSION;
  header["stop_rule"] = "the table ends with the first two lengths in a row with no palindrome";
  header["records"] = nlohmann::ordered_json::array();
  std::string& text = out.text();
  text += header.dump(-1, ' ', false, replace);
  constexpr std::string_view after_records = "]}";
  text.erase(text.size() - after_records.size());

  // What goes before each value of a record, and after the last.
  std::array<std::string, record_field_names.size() + 1> around;
  for (std::size_t field = 0; field < record_field_names.size(); ++field)
    around[field] = std::string(field == 0 ? "{\"" : ",\"") + record_field_names[field] + "\":";
  around.back() = "}";

  // One serializer appends every value to the report: dump() would cost a string and an output
  // adapter per value, several times the work of the value itself.
  nlohmann::detail::serializer<nlohmann::ordered_json> serializer(
      nlohmann::detail::output_adapter<char, std::string>(text), ' ', replace);
  bool first = true;
  pidromes::for_each_reported_row(rows, [&](const length_record& record) {
    if (!std::exchange(first, false)) text += ',';
    visit_record_fields(record, [&text, &around, &serializer](std::size_t field, const auto& value) {
      text += around[field];
      serializer.dump(value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr), false, false,
                      0);
    });
    text += around.back();
    out.pass_on();
  });
  text += after_records;
  text += '\n';
}

// 1234567 as "1,234,567": the table is for people. Returns the length.
std::size_t grouped(uint64_t value, char* out) {
  cell digits{};
  const auto digit_count = static_cast<std::size_t>(
      std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr - digits.data());
  std::size_t size = 0;
  for (std::size_t i = 0; i < digit_count; ++i) {
    if (i != 0 && (digit_count - i) % 3 == 0) out[size++] = ',';
    out[size++] = digits[i];
  }
  return size;
}

// `value` as printf writes it in `format`, into the cell at `out`. Returns the length.
std::size_t printed(const char* format, double value, char* out) {
  const int size = std::snprintf(out, sizeof(cell), format, value);
  return static_cast<std::size_t>(std::clamp(size, 0, static_cast<int>(sizeof(cell)) - 1));
}

// A number of `column` for people, into the cell at `out`: z as "%.2f" while that is short, others
// rounded to whole numbers from 1,000 up; otherwise four significant digits. Returns the length.
std::size_t readable(std::size_t column, double value, char* out) {
  if (column == 6) return printed(std::fabs(value) < 1e6 ? "%.2f" : "%.4g", value, out);
  if (value >= 999.5) return grouped(static_cast<uint64_t>(std::llround(value)), out);
  // Lengths past the digits expect exactly 0.
  if (value == 0 && !std::signbit(value)) {
    out[0] = '0';
    return 1;
  }
  return printed("%.4g", value, out);
}

// Calls put(column, text) for each cell of `record`, in the table's form.
template <class Put>
void table_cells(const length_record& record, Put put) {
  visit_record_fields(record, [&put](std::size_t column, const auto& value) {
    if (!value) return put(column, "-");
    cell text{};
    if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, uint64_t>) {
      put(column, std::string_view(text.data(), grouped(*value, text.data())));
    } else {
      put(column, std::string_view(text.data(), readable(column, *value, text.data())));
    }
  });
}

void people_table(table_rows& rows, const std::vector<std::string>& files, report_writer& out) {
  constexpr std::array<std::string_view, 7> headers = {
      "length", "count", "median gap", "first position", "expected count", "expected sd", "z score"};
  std::array<std::size_t, 7> widths{};
  const auto widen = [&widths](std::size_t column, std::string_view text) {
    widths[column] = std::max(widths[column], text.size());
  };
  for (std::size_t column = 0; column < headers.size(); ++column) widen(column, headers[column]);
  // The widths need every row: read them once for those, then again to write.
  pidromes::for_each_reported_row(rows,
                                  [&widen](const length_record& record) { table_cells(record, widen); });
  rows.rewind();

  // Every line has the same length: cells right-aligned, two spaces between.
  std::array<std::size_t, 7> ends{};
  std::partial_sum(widths.begin(), widths.end(), ends.begin(),
                   [](std::size_t end, std::size_t width) { return end + 2 + width; });

  cell digits{};
  std::string& text = out.text();
  text += "Palindromes in " + inputs_name(files) + ": " +
          std::string(digits.data(), grouped(rows.digits(), digits.data())) + " digits, base " +
          std::to_string(rows.base()) + "\n\n";
  // Each line is laid out in place at the end of the text, begun by its
  // first cell and passed on after its last.
  std::size_t line = 0;
  const auto put = [&text, &line, &ends, &out](std::size_t column, std::string_view value) {
    if (column == 0) {
      line = text.size();
      text.append(ends.back(), ' ').push_back('\n');
    }
    std::memcpy(text.data() + line + ends[column] - value.size(), value.data(), value.size());
    if (column + 1 == ends.size()) out.pass_on();
  };
  for (std::size_t column = 0; column < headers.size(); ++column) put(column, headers[column]);
  pidromes::for_each_reported_row(rows, [&put](const length_record& record) { table_cells(record, put); });
}

}  // namespace

bool write_report(table_rows& rows, const scan_request& request) {
  if (request.output && !send_output_to(*request.output, request.program)) return false;
  report_writer out(request.program, request.output.value_or("standard output"));
  switch (request.format) {
    case report_format::tsv:
    case report_format::csv:
      delimited(rows, request.format == report_format::tsv ? '\t' : ',', out);
      break;
    case report_format::json:
      json(rows, request, out);
      break;
    case report_format::table:
      people_table(rows, request.files, out);
      break;
  }
  return out.finish();
}
