/*
 * Renders both tables as identical strings: missing values become "-", and the reference's
 * zero-based first start becomes a one-based position.
 */
#include "table_text.h"

#include <optional>

#include "reference_palindromes.h"

namespace {

std::string optional_text(const std::optional<uint64_t>& value) {
  return value ? std::to_string(*value) : "-";
}

}  // namespace

std::vector<std::string> table_text(pidromes::table_rows& rows) {
  std::vector<std::string> text;
  for (;;) {
    const pidromes::length_record r = rows.next();
    text.push_back(std::to_string(r.length) + " " + std::to_string(r.count) + " " +
                   optional_text(r.median_gap) + " " + optional_text(r.first_position));
    // The zero-count row is pushed before the return, so every list ends with it; the loop runs
    // until rows yields one.
    if (r.count == 0) return text;
  }
}

// Lets a temporary table_rows be passed; it is read through the lvalue overload.
std::vector<std::string> table_text(pidromes::table_rows&& rows) { return table_text(rows); }

std::vector<std::string> reference_text(const std::vector<int32_t>& digits) {
  std::vector<std::string> text;
  for (const reference_row& r : reference_table(digits)) {
    text.push_back(std::to_string(r.palin_length) + " " + std::to_string(r.num_palin) + " " +
                   (r.has_median ? std::to_string(r.median) : "-") + " " +
                   (r.first_start >= 0 ? std::to_string(r.first_start + 1) : "-"));
  }
  return text;
}

std::vector<std::string> reference_text(const std::vector<uint8_t>& symbols) {
  // Widens each symbol to int32_t so that both overloads share one path.
  return reference_text(std::vector<int32_t>(symbols.begin(), symbols.end()));
}
