// The four report formats. Records are rendered into one string so that
// nothing reaches standard output unless all of it can.
#include "scan_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr std::array<const char*, 5> field_names = {"length", "count", "median_gap", "first_position",
                                                    "expected_count"};

std::string shortest(double value) {
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return {text.data(), result.ptr};
}

std::string optional_number(const std::optional<uint64_t>& value, const std::string& none) {
  return value ? std::to_string(*value) : none;
}

std::string delimited(const scan_table& table, char separator) {
  std::string text;
  for (const char* name : field_names) {
    text += name;
    text += separator;
  }
  text.back() = '\n';
  for (const length_record& record : table.records) {
    text += std::to_string(record.length) + separator + std::to_string(record.count) + separator +
            optional_number(record.median_gap, "") + separator + optional_number(record.first_position, "") +
            separator + shortest(record.expected_count) + '\n';
  }
  return text;
}

std::string json(const scan_table& table, const std::optional<std::string>& file) {
  nlohmann::ordered_json records = nlohmann::ordered_json::array();
  for (const length_record& record : table.records) {
    nlohmann::ordered_json entry;
    entry["length"] = record.length;
    entry["count"] = record.count;
    entry["median_gap"] = record.median_gap ? nlohmann::ordered_json(*record.median_gap) : nullptr;
    entry["first_position"] =
        record.first_position ? nlohmann::ordered_json(*record.first_position) : nullptr;
    entry["expected_count"] = record.expected_count;
    records.push_back(std::move(entry));
  }
  nlohmann::ordered_json report;
  report["file"] = file ? nlohmann::ordered_json(*file) : nullptr;
  report["digits"] = table.digits;
  report["base"] = table.base;
  report["records"] = std::move(records);
  // File names need not be UTF-8; a stray byte must not make the report fail.
  return report.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// 1234567 as "1,234,567": the table is for people.
std::string grouped(uint64_t value) {
  std::string digits = std::to_string(value);
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, 1, ',');
  return digits;
}

// Whole numbers from 1,000 up, four significant digits below.
std::string readable(double value) {
  if (value >= 999.5) return grouped(static_cast<uint64_t>(std::llround(value)));
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.4g", value);
  return text.data();
}

std::string people_table(const scan_table& table, const std::optional<std::string>& file) {
  const std::array<std::string, 5> headers = {"length", "count", "median gap", "first position",
                                              "expected count"};
  std::vector<std::array<std::string, 5>> rows;
  rows.reserve(table.records.size());
  for (const length_record& record : table.records) {
    rows.push_back(
        {grouped(record.length), grouped(record.count), record.median_gap ? grouped(*record.median_gap) : "-",
         record.first_position ? grouped(*record.first_position) : "-", readable(record.expected_count)});
  }
  std::array<std::size_t, 5> widths{};
  for (std::size_t column = 0; column < widths.size(); ++column) {
    widths[column] = headers[column].size();
    for (const auto& row : rows) widths[column] = std::max(widths[column], row[column].size());
  }
  const auto line = [&widths](const std::array<std::string, 5>& cells) {
    std::string text;
    for (std::size_t column = 0; column < cells.size(); ++column) {
      text += std::string(widths[column] - cells[column].size() + (column == 0 ? 0 : 2), ' ');
      text += cells[column];
    }
    return text + '\n';
  };
  std::string text = "Palindromes in " + file.value_or("standard input") + ": " + grouped(table.digits) +
                     " digits, base " + std::to_string(table.base) + "\n\n";
  text += line(headers);
  for (const auto& row : rows) text += line(row);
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
