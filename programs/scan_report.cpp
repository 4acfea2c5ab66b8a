// The four report formats. Records are rendered into one string so that
// nothing reaches standard output unless all of it can. A table may have as
// many records as the input has digits, so each record is written straight
// into that string: no per-record strings, no tree of all records.
#include "scan_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr std::array<const char*, 5> field_names = {"length", "count", "median_gap", "first_position",
                                                    "expected_count"};

// Room for any uint64_t with its commas, or any double in any form used here.
using cell = std::array<char, 32>;

// The longest shortest-round-trip double, "-2.2250738585072014e-308", in
// std::to_chars' form and nlohmann's alike.
constexpr std::size_t longest_double = 24;

std::size_t decimal_digits(uint64_t value) {
  std::size_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

void append_number(std::string& text, uint64_t value) {
  cell buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  text.append(buffer.data(), result.ptr);
}

void append_shortest(std::string& text, double value) {
  cell buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  text.append(buffer.data(), result.ptr);
}

std::string delimited(const scan_table& table, char separator) {
  std::string text;
  // Only a hint: the doubles are sized by their longest form.
  std::size_t size_hint = 64;
  for (const length_record& record : table.records) {
    size_hint += decimal_digits(record.length) + decimal_digits(record.count) +
                 decimal_digits(record.median_gap.value_or(0)) +
                 decimal_digits(record.first_position.value_or(0)) + longest_double + field_names.size();
  }
  text.reserve(size_hint);
  for (const char* name : field_names) {
    text += name;
    text += separator;
  }
  text.back() = '\n';
  for (const length_record& record : table.records) {
    append_number(text, record.length);
    text += separator;
    append_number(text, record.count);
    text += separator;
    if (record.median_gap) append_number(text, *record.median_gap);
    text += separator;
    if (record.first_position) append_number(text, *record.first_position);
    text += separator;
    append_shortest(text, record.expected_count);
    text += '\n';
  }
  return text;
}

// The one-line dump of {"file", "digits", "base", "records": [...]}, pieced
// together from nlohmann's own output so that all records never exist as one
// JSON tree: the header is dumped with no records, and each record's values
// go between the pieces of a record dumped with null values.
std::string json(const scan_table& table, const std::optional<std::string>& file) {
  // File names need not be UTF-8; a stray byte must not make the report fail.
  constexpr auto replace = nlohmann::ordered_json::error_handler_t::replace;
  nlohmann::ordered_json header;
  header["file"] = file ? nlohmann::ordered_json(*file) : nullptr;
  header["digits"] = table.digits;
  header["base"] = table.base;
  header["records"] = nlohmann::ordered_json::array();
  std::string text = header.dump(-1, ' ', false, replace);
  constexpr std::string_view after_records = "]}";
  text.erase(text.size() - after_records.size());

  nlohmann::ordered_json entry;
  for (const char* name : field_names) entry[name] = nullptr;
  const std::string null_text = nlohmann::ordered_json(nullptr).dump();
  const std::string entry_text = entry.dump(-1, ' ', false, replace);
  std::array<std::string, field_names.size() + 1> around;
  std::size_t from = 0;
  for (std::size_t field = 0; field < field_names.size(); ++field) {
    const std::size_t value_at = entry_text.find(null_text, from);
    around[field] = entry_text.substr(from, value_at - from);
    from = value_at + null_text.size();
  }
  around.back() = entry_text.substr(from);

  // Only a hint: the doubles are sized by their longest form.
  std::size_t record_text_size = 1;
  for (const std::string& piece : around) record_text_size += piece.size();
  std::size_t size_hint = text.size() + after_records.size() + 1;
  for (const length_record& record : table.records) {
    size_hint += record_text_size + decimal_digits(record.length) + decimal_digits(record.count) +
                 std::max(null_text.size(), decimal_digits(record.median_gap.value_or(0))) +
                 std::max(null_text.size(), decimal_digits(record.first_position.value_or(0))) +
                 longest_double;
  }
  text.reserve(size_hint);

  // One serializer appends every value to the report: dump() would cost a
  // string and an output adapter per value, several times the work of the
  // value itself.
  nlohmann::detail::serializer<nlohmann::ordered_json> serializer(
      nlohmann::detail::output_adapter<char, std::string>(text), ' ', replace);
  const auto put = [&text, &around, &serializer](std::size_t field, const nlohmann::ordered_json& value) {
    text += around[field];
    serializer.dump(value, false, false, 0);
  };
  bool first = true;
  for (const length_record& record : table.records) {
    if (!first) text += ',';
    first = false;
    put(0, record.length);
    put(1, record.count);
    put(2, record.median_gap ? nlohmann::ordered_json(*record.median_gap) : nullptr);
    put(3, record.first_position ? nlohmann::ordered_json(*record.first_position) : nullptr);
    put(4, record.expected_count);
    text += around.back();
  }
  text += after_records;
  text += '\n';
  return text;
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

std::size_t grouped_width(uint64_t value) {
  const std::size_t digits = decimal_digits(value);
  return digits + (digits - 1) / 3;
}

constexpr double grouped_from = 999.5;

// Whole numbers from 1,000 up, four significant digits below. Returns the length.
std::size_t readable(double value, char* out) {
  if (value >= grouped_from) return grouped(static_cast<uint64_t>(std::llround(value)), out);
  // Long tables end in a long stretch of expected counts that underflowed to 0.
  if (value == 0 && !std::signbit(value)) {
    out[0] = '0';
    return 1;
  }
  cell text{};
  const int size = std::snprintf(text.data(), text.size(), "%.4g", value);
  const auto length = static_cast<std::size_t>(std::clamp(size, 0, static_cast<int>(text.size()) - 1));
  std::memcpy(out, text.data(), length);
  return length;
}

std::string people_table(const scan_table& table, const std::optional<std::string>& file) {
  constexpr std::array<std::string_view, 5> headers = {"length", "count", "median gap", "first position",
                                                       "expected count"};
  // Below 999.5, "%.4g" is at most 11 characters ("-1.234e-100"): narrower
  // than the header, so only grouped expected counts can widen that column.
  static_assert(headers[4].size() >= 11);
  constexpr std::string_view none = "-";

  std::array<std::size_t, 5> widths{};
  for (std::size_t column = 0; column < widths.size(); ++column) widths[column] = headers[column].size();
  const auto widen = [&widths](std::size_t column, std::size_t width) {
    widths[column] = std::max(widths[column], width);
  };
  for (const length_record& record : table.records) {
    widen(0, grouped_width(record.length));
    widen(1, grouped_width(record.count));
    widen(2, record.median_gap ? grouped_width(*record.median_gap) : none.size());
    widen(3, record.first_position ? grouped_width(*record.first_position) : none.size());
    if (record.expected_count >= grouped_from) {
      cell expected{};
      widen(4, readable(record.expected_count, expected.data()));
    }
  }

  // Every line has the same length: cells right-aligned, two spaces between.
  std::array<std::size_t, 5> ends{};
  std::size_t line_size = 0;
  for (std::size_t column = 0; column < widths.size(); ++column) {
    line_size += (column == 0 ? 0 : 2) + widths[column];
    ends[column] = line_size;
  }
  ++line_size;

  cell digits{};
  std::string text = "Palindromes in " + file.value_or("standard input") + ": " +
                     std::string(digits.data(), grouped(table.digits, digits.data())) + " digits, base " +
                     std::to_string(table.base) + "\n\n";
  const std::size_t title_size = text.size();
  text.resize(title_size + (table.records.size() + 1) * line_size, ' ');
  char* line = text.data() + title_size;
  const auto put = [&line, &ends](std::size_t column, const char* value, std::size_t size) {
    std::memcpy(line + ends[column] - size, value, size);
  };
  const auto put_number = [&put](std::size_t column, uint64_t value) {
    cell grouped_text{};
    put(column, grouped_text.data(), grouped(value, grouped_text.data()));
  };
  const auto put_optional = [&put, &put_number, none](std::size_t column,
                                                      const std::optional<uint64_t>& value) {
    if (value) {
      put_number(column, *value);
    } else {
      put(column, none.data(), none.size());
    }
  };
  const auto end_line = [&line, line_size] {
    line[line_size - 1] = '\n';
    line += line_size;
  };

  for (std::size_t column = 0; column < headers.size(); ++column) {
    put(column, headers[column].data(), headers[column].size());
  }
  end_line();
  for (const length_record& record : table.records) {
    put_number(0, record.length);
    put_number(1, record.count);
    put_optional(2, record.median_gap);
    put_optional(3, record.first_position);
    cell expected{};
    put(4, expected.data(), readable(record.expected_count, expected.data()));
    end_line();
  }
  return text;
}

}  // namespace

std::string render_report(const scan_table& table, const std::optional<std::string>& file,
                          report_format format) {
  switch (format) {
    case report_format::tsv:
      return delimited(table, '\t');
    case report_format::csv:
      return delimited(table, ',');
    case report_format::json:
      return json(table, file);
    case report_format::table:
      break;
  }
  return people_table(table, file);
}
