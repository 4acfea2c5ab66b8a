// What chance predicts for each length, the rows handed out one by one, and a row as a delimited line.
#include "pidromes/length_table.h"

#include <cmath>
#include <utility>

#include "row_source.h"

namespace pidromes {

chance_figures palindromes_by_chance(uint64_t digits, uint64_t length, unsigned base) {
  if (length > digits) return {0.0, 0.0};
  // A window of `length` digits is a palindrome when each of its floor(length / 2) outer pairs
  // matches, each with chance 1 / base.
  const double windows = static_cast<double>(digits - length + 1);
  const uint64_t pairs = length / 2;  // the middle symbol of an odd length matches itself
  const double outcomes = std::pow(static_cast<double>(base), static_cast<double>(pairs));
  // Past 1.8e308 outcomes the chance itself still fits a double, down to about 5e-324; below that
  // it is there but can't be held.
  const double p =
      std::isinf(outcomes) ? std::pow(static_cast<double>(base), -static_cast<double>(pairs)) : 1 / outcomes;
  const double expected = std::isinf(outcomes) ? windows * p : windows / outcomes;
  if (expected == 0) return {};
  return {expected, std::sqrt(expected * (1 - p))};
}

void append_delimited_header(std::string& text, char separator) {
  for (const char* name : record_field_names) {
    text += name;
    text += separator;
  }
  text.back() = '\n';
}

table_rows::table_rows(std::unique_ptr<detail::row_source> source) : source_(std::move(source)) {}
table_rows::~table_rows() = default;
table_rows::table_rows(table_rows&&) noexcept = default;
table_rows& table_rows::operator=(table_rows&&) noexcept = default;

uint64_t table_rows::digits() const { return source_->digits(); }
unsigned table_rows::base() const { return source_->base(); }
length_record table_rows::next() noexcept { return source_->next(); }
void table_rows::rewind() { source_->rewind(); }

}  // namespace pidromes
