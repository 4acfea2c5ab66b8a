// The palindrome table of a digit stream: one record per length 2, 3, ..., handed out one at a time
// from what the scan left behind, so that a table with a row per digit (a run of one digit) never
// exists in memory at once.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pidromes {

struct length_record {
  uint64_t length = 0;
  uint64_t count = 0;  // windows of `length` digits that read the same both ways
  // Positions strictly between consecutive starts, the lower middle of them when their number is
  // even; none when count < 2.
  std::optional<uint64_t> median_gap;
  // Where the first palindrome of this length starts, counting the first digit analysed as 1; none
  // when count == 0.
  std::optional<uint64_t> first_position;
  // What independent digits, uniform over the base, would give: n p palindromes on average over the
  // n = digits - length + 1 windows (none when length exceeds digits), p = base^-floor(length / 2),
  // with standard deviation sqrt(n p (1 - p)) (the windows' indicators are pairwise independent:
  // docs/palindrome-count-variance.md). None where they underflow a double.
  std::optional<double> expected_count;
  std::optional<double> expected_sd;
  // (count - expected_count) / expected_sd; none where the deviation is 0 or none.
  std::optional<double> z_score;
};

// The names of a record's fields, in the order every report of a table gives them.
inline constexpr std::array<const char*, 7> record_field_names = {
    "length", "count", "median_gap", "first_position", "expected_count", "expected_sd", "z_score"};

// Calls visit(field, value) for each field of `record` in the order of record_field_names, the whole
// numbers as std::optional<uint64_t>, the others as std::optional<double>.
// Throws: what `visit` throws. Cost: seven calls.
template <class Visit>
void visit_record_fields(const length_record& record, Visit visit) {
  visit(0, std::optional<uint64_t>(record.length));
  visit(1, std::optional<uint64_t>(record.count));
  visit(2, record.median_gap);
  visit(3, record.first_position);
  visit(4, record.expected_count);
  visit(5, record.expected_sd);
  visit(6, record.z_score);
}

// Appends to `text` the header line of a delimited table (TSV, CSV): the field names, `separator`
// between them, a line feed after.
// Throws: std::bad_alloc. Cost: O(1).
void append_delimited_header(std::string& text, char separator);

// Appends `record` to `text` as one line of a delimited table: each value in the shortest form that
// reads back to the same number, an empty field for none, `separator` between, a line feed after.
// Throws: std::bad_alloc. Cost: O(1); inline, as a table of a row per digit writes it per digit.
inline void append_delimited(std::string& text, const length_record& record, char separator) {
  visit_record_fields(record, [&text, separator](std::size_t field, const auto& value) {
    if (field != 0) text += separator;
    if (!value) return;
    std::array<char, 32> buffer{};  // any uint64_t, any double in its shortest form
    text.append(buffer.data(), std::to_chars(buffer.data(), buffer.data() + buffer.size(), *value).ptr);
  });
  text += '\n';
}

struct chance_figures {
  std::optional<double> expected_count, expected_sd;  // as in length_record
};

// Returns: the expected count and its standard deviation for windows of `length` among `digits`
//   independent digits uniform over `base`.
// Requires: length >= 2 and base >= 2.
// Cost: O(log length).
chance_figures palindromes_by_chance(uint64_t digits, uint64_t length, unsigned base);

namespace detail {
class row_source;
struct table_parts;  // the engine's own way in (table_parts.h)
}  // namespace detail

// The rows of one finished scan (partial_table::finish). Owns what they are made from and releases
// it when it goes; moves, never copies.
class table_rows {
 public:
  ~table_rows();
  table_rows(table_rows&&) noexcept;
  table_rows& operator=(table_rows&&) noexcept;

  uint64_t digits() const;  // digits analysed
  unsigned base() const;    // only sets the expected counts

  // Returns: the record of the next length: 2 on the first call, then 3, 4, ... without end (past
  //   the longest palindrome every count is 0); where to stop is the caller's rule.
  // Throws: nothing, and allocates nothing: all it needs was had when the scan finished.
  // Cost: O(1) for lengths below 24; from 24 on, O(log c) per long centre that runs out (c of them
  //   in all) plus O(log c) per row.
  length_record next() noexcept;

  // Starts again at length 2, for a caller that reads the rows twice (a table whose column widths
  // depend on every row).
  // Throws: std::bad_alloc.
  // Cost: O(c) for c long centres.
  void rewind();

 private:
  friend struct detail::table_parts;
  explicit table_rows(std::unique_ptr<detail::row_source> source);

  std::unique_ptr<detail::row_source> source_;
};

// Calls each(record) for the rows of `rows` from where they stand up to the second of the first two
// lengths in a row with no palindrome: the table the programs report. One of length L + 2 holds one
// of length L around the same centre, never one of length L + 1, so even and odd lengths end apart
// and the longest palindrome always gets its row.
// Throws: what `each` throws. Cost: table_rows::next() per row.
template <class Each>
void for_each_reported_row(table_rows& rows, Each each) {
  for (int empty_in_a_row = 0; empty_in_a_row < 2;) {
    const length_record record = rows.next();
    each(record);
    empty_in_a_row = record.count == 0 ? empty_in_a_row + 1 : 0;
  }
}

}  // namespace pidromes
