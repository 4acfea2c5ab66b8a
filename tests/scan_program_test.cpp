// pidromes-scan run as a process on crafted digit files: every format read
// back and compared with tables worked out by hand or by the plain reference
// counter, the input rules, the failures, the options, the progress line and
// the manual pages.
#include <gtest/gtest.h>
#include <sched.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "reference_palindromes.h"

namespace {

const std::string scan_program = PIDROMES_SCAN_PATH;
const std::string tsv_header =
    "length\tcount\tmedian_gap\tfirst_position\texpected_count\texpected_sd\tz_score";

// A record as read back. The deviation and the z score are checked by a test
// of their own (ChanceFiguresOfEachRow), so records compare without them.
struct record {
  record() = default;
  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the fields in their order
  record(uint64_t length_, uint64_t count_, std::optional<uint64_t> median_gap_,
         std::optional<uint64_t> first_position_, double expected_count_,
         std::optional<double> expected_sd_ = std::nullopt, std::optional<double> z_score_ = std::nullopt)
      : length(length_),
        count(count_),
        median_gap(median_gap_),
        first_position(first_position_),
        expected_count(expected_count_),
        expected_sd(expected_sd_),
        z_score(z_score_) {}
  uint64_t length = 0;
  uint64_t count = 0;
  std::optional<uint64_t> median_gap;
  std::optional<uint64_t> first_position;
  double expected_count = 0;  // -1 for none
  std::optional<double> expected_sd;
  std::optional<double> z_score;
  bool operator==(const record& other) const {
    return length == other.length && count == other.count && median_gap == other.median_gap &&
           first_position == other.first_position && expected_count == other.expected_count;
  }
};

void PrintTo(const record& r, std::ostream* out) {
  *out << "{" << r.length << ", " << r.count << ", "
       << (r.median_gap ? std::to_string(*r.median_gap) : "none") << ", "
       << (r.first_position ? std::to_string(*r.first_position) : "none") << ", " << r.expected_count << "}";
}

constexpr std::optional<uint64_t> none;

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) fields.push_back(field);
  if (!line.empty() && line.back() == separator) fields.emplace_back();
  return fields;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

uint64_t whole(const std::string& text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc{} && end == text.data() + text.size()) << "'" << text << "'";
  return value;
}

std::optional<double> maybe_real(const std::string& text, const std::string& none_mark);

double real(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc{} && end == text.data() + text.size()) << "'" << text << "'";
  return value;
}

std::optional<uint64_t> maybe(const std::string& text, const std::string& none_mark) {
  return text == none_mark ? std::nullopt : std::optional<uint64_t>(whole(text));
}

std::optional<double> maybe_real(const std::string& text, const std::string& none_mark) {
  return text == none_mark ? std::nullopt : std::optional<double>(real(text));
}

// TSV or CSV: the header, then five fields per line, empty for no value.
std::vector<record> read_delimited(const std::string& text, char separator) {
  const std::vector<std::string> lines = lines_of(text);
  std::string header = tsv_header;
  std::replace(header.begin(), header.end(), '\t', separator);
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return {};
  EXPECT_EQ(lines[0], header);
  std::vector<record> records;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = split(lines[i], separator);
    EXPECT_EQ(f.size(), 7U) << lines[i];
    if (f.size() != 7) continue;
    records.push_back({whole(f[0]), whole(f[1]), maybe(f[2], ""), maybe(f[3], ""),
                       maybe_real(f[4], "").value_or(-1), maybe_real(f[5], ""), maybe_real(f[6], "")});
  }
  return records;
}

std::vector<record> json_records(const nlohmann::ordered_json& report) {
  std::vector<record> records;
  for (const auto& r : report.at("records")) {
    const auto optional = [](const nlohmann::ordered_json& value) {
      return value.is_null() ? std::nullopt : std::optional<uint64_t>(value.get<uint64_t>());
    };
    const auto real_or_none = [](const nlohmann::ordered_json& value) {
      return value.is_null() ? std::nullopt : std::optional<double>(value.get<double>());
    };
    records.push_back({r.at("length").get<uint64_t>(), r.at("count").get<uint64_t>(),
                       optional(r.at("median_gap")), optional(r.at("first_position")),
                       real_or_none(r.at("expected_count")).value_or(-1), real_or_none(r.at("expected_sd")),
                       real_or_none(r.at("z_score"))});
  }
  return records;
}

// The table for people: a line naming the input, a blank line, the column
// heads, then right-aligned cells with thousands grouped and '-' for no value.
std::vector<record> read_people_table(const std::string& text, std::string& title) {
  const std::vector<std::string> lines = lines_of(text);
  EXPECT_GE(lines.size(), 3U);
  if (lines.size() < 3) return {};
  title = lines[0];
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "length  count  median gap  first position  expected count  expected sd  z score");
  std::vector<record> records;
  for (std::size_t i = 3; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].size(), lines[2].size()) << "not aligned: " << lines[i];
    std::istringstream in(lines[i]);
    std::vector<std::string> cells;
    for (std::string cell; in >> cell;) {
      std::erase(cell, ',');
      cells.push_back(cell);
    }
    EXPECT_EQ(cells.size(), 7U) << lines[i];
    if (cells.size() != 7) continue;
    records.push_back({whole(cells[0]), whole(cells[1]), maybe(cells[2], "-"), maybe(cells[3], "-"),
                       maybe_real(cells[4], "-").value_or(-1), maybe_real(cells[5], "-"),
                       maybe_real(cells[6], "-")});
  }
  return records;
}

// Independent of the program: the reference counter's counts and medians,
// the first start found by comparing windows, and the expected count, up
// to the first two lengths in a row with no palindrome.
std::vector<record> reference_records(const std::vector<int32_t>& digits, unsigned base) {
  std::vector<record> records;
  const auto n = static_cast<uint64_t>(digits.size());
  std::vector<reference_row> rows = reference_table(digits);
  while (rows.size() < 2 || rows[rows.size() - 2].num_palin > 0 || rows.back().num_palin > 0) {
    rows.push_back(reference_length(digits, rows.back().palin_length + 1));
  }
  for (const reference_row& row : rows) {
    const auto length = static_cast<uint64_t>(row.palin_length);
    record r{length, static_cast<uint64_t>(row.num_palin), none, none, 0};
    if (row.has_median) r.median_gap = static_cast<uint64_t>(row.median);
    for (uint64_t start = 0; start + length <= n && !r.first_position; ++start) {
      if (std::equal(digits.begin() + static_cast<std::ptrdiff_t>(start),
                     digits.begin() + static_cast<std::ptrdiff_t>(start + length),
                     digits.rbegin() + static_cast<std::ptrdiff_t>(n - start - length))) {
        r.first_position = start + 1;
      }
    }
    const uint64_t outer_pairs = length / 2;  // each matches with chance 1 / base
    if (length <= n) {
      r.expected_count = static_cast<double>(n - length + 1) /
                         std::pow(static_cast<double>(base), static_cast<double>(outer_pairs));
    }
    records.push_back(r);
  }
  return records;
}

// Whether `text` ends by blanking a line: "\r", at least one space, "\r".
bool ends_erased(const std::string& text) {
  if (text.size() < 3 || text.back() != '\r') return false;
  const std::size_t start = text.find_last_not_of(' ', text.size() - 2);
  return start != std::string::npos && start < text.size() - 2 && text[start] == '\r';
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ScanProgram : public program_folder_test {
 protected:
  program_output scan(std::vector<std::string> args, const child_setup& setup = {}) {
    args.insert(args.begin(), scan_program);
    return run_program(args, folder, setup);
  }
  // Runs with `args` on a file holding `bytes`; expects success and no message but the note of
  // an input without digits.
  std::string scan_bytes(const std::string& bytes, std::vector<std::string> args) {
    digit_file("input.txt", bytes);
    args.emplace_back("input.txt");
    const program_output result = scan(args);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(result.err.empty() || (result.err.starts_with("pidromes-scan: no digits ") &&
                                       result.err.ends_with(": the table has no records\n")))
        << result.err;
    return result.out;
  }
  std::vector<record> tsv_of(const std::string& bytes, std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--format", "tsv"});
    return read_delimited(scan_bytes(bytes, args), '\t');
  }
};

// Digits 1 2 2 1 1 1 2, worked out by hand. Windows of 2: 22 at 2, 11 at 4
// and 5, gaps 1 and 0 whose lower middle is 0. Of 3: 111 at 4. Of 4: 1221 at
// 1. Of 5: 21112 at 3. Of 6 and 7: none, so the table ends there.
// Expected: (7 - L + 1) / 10^floor(L/2).
const std::vector<record> hand_table = {{2, 3, 0, 2, 0.6},         {3, 1, none, 4, 0.5},
                                        {4, 1, none, 1, 0.04},     {5, 1, none, 3, 0.03},
                                        {6, 0, none, none, 0.002}, {7, 0, none, none, 0.001}};

TEST_F(ScanProgram, EveryFormatReadsBackAsTheHandTable) {
  const std::string bytes = "3.1221112\n";
  EXPECT_EQ(read_delimited(scan_bytes(bytes, {"--format", "tsv"}), '\t'), hand_table);
  EXPECT_EQ(read_delimited(scan_bytes(bytes, {"--format", "csv"}), ','), hand_table);

  const nlohmann::ordered_json report =
      nlohmann::ordered_json::parse(scan_bytes(bytes, {"--format", "json"}));
  EXPECT_EQ(report.at("file"), "input.txt");
  EXPECT_EQ(report.at("digits"), 7);
  EXPECT_EQ(report.at("base"), 10);
  EXPECT_EQ(json_records(report), hand_table);
  std::vector<std::string> keys;
  for (const auto& [key, value] : report.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"file", "digits", "base", "raw", "limit", "program", "stop_rule",
                                            "records"}))
      << "order of the fields";
  EXPECT_EQ(report.at("raw"), false);
  EXPECT_TRUE(report.at("limit").is_null());
  EXPECT_EQ(report.at("program"), std::string("pidromes-scan ") + PIDROMES_VERSION);
  const nlohmann::ordered_json limited =
      nlohmann::ordered_json::parse(scan_bytes(bytes, {"-f", "JSON", "-n", "5", "--raw"}));
  EXPECT_EQ(limited.at("limit"), 5);
  EXPECT_EQ(limited.at("raw"), true);

  std::string title;
  EXPECT_EQ(read_people_table(scan_bytes(bytes, {}), title), hand_table);
  EXPECT_EQ(title, "Palindromes in input.txt: 7 digits, base 10");
}

// The deviation and z score of each row, from the hand table's counts: n
// windows, p = 10^-floor(L/2), sd = sqrt(n p (1 - p)), z = (count - n p) / sd;
// and a run too long for the chance of its longest windows to fit a double.
TEST_F(ScanProgram, ChanceFiguresOfEachRow) {
  for (const record& r : tsv_of("3.1221112")) {
    const double n = static_cast<double>(7 - r.length + 1);
    const uint64_t pairs = r.length / 2;  // the middle digit of an odd length matches itself
    const double p = std::pow(10.0, -static_cast<double>(pairs));
    const double sd = std::sqrt(n * p * (1 - p));
    ASSERT_TRUE(r.expected_sd && r.z_score) << r.length;
    EXPECT_NEAR(*r.expected_sd, sd, 1e-12 * sd) << r.length;
    EXPECT_NEAR(*r.z_score, (static_cast<double>(r.count) - n * p) / sd, 1e-9) << r.length;
  }
  const std::vector<record> run = tsv_of("3." + std::string(700, '7'));
  ASSERT_EQ(run.size(), 701U);  // lengths 2 to 700, then 701 and 702 with none
  for (const record& r : run) {
    if (r.length > 700) {
      EXPECT_EQ(r.expected_count, 0) << r.length;  // no window at all: exactly 0
      EXPECT_FALSE(r.z_score) << r.length;
    } else if (r.length >= 648) {  // 10^-324 and less: no double holds it
      EXPECT_EQ(r.expected_count, -1) << r.length;
      EXPECT_FALSE(r.expected_sd || r.z_score) << r.length;
    } else {
      EXPECT_GT(r.expected_count, 0) << r.length;
      EXPECT_TRUE(r.expected_sd && r.z_score) << r.length;
    }
  }
}

// 20,000 random decimals with a run of 31 sevens in the middle (so that
// every length up to 31 has palindromes, across line ends, and 32 and 33
// have none), laid out in the
// ways digit files come: every layout, read from a file or standard input,
// gives the reference counter's table.
TEST_F(ScanProgram, LayoutsAndStandardInputGiveTheReferenceTable) {
  std::vector<int32_t> digits = random_digits(7, 20'000, 10);
  std::fill(digits.begin() + 10'005, digits.begin() + 10'036, 7);
  const std::vector<record> expected = reference_records(digits, 10);
  ASSERT_EQ(expected.size(), 32U);

  std::string compact = "3.", groups_of_ten = "3.", lf_lines = "3.\n", crlf_lines = "3.\r\n", bare;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const char c = static_cast<char>('0' + digits[i]);
    compact += c;
    bare += c;
    groups_of_ten += c;
    lf_lines += c;
    crlf_lines += c;
    if (i % 10 == 9) groups_of_ten += i % 50 == 49 ? "\n" : " ";
    if (i % 50 == 49) lf_lines += "\n", crlf_lines += "\r\n";
  }
  for (const std::string& layout : {compact, groups_of_ten, lf_lines, crlf_lines, bare}) {
    EXPECT_EQ(tsv_of(layout), expected) << layout.substr(0, 80);
  }

  digit_file("digits.txt", groups_of_ten);
  child_setup from_stdin;
  from_stdin.stdin_path = folder + "/digits.txt";
  const std::string from_file = scan({"--format", "tsv", "digits.txt"}).out;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--format", "tsv"}, std::vector<std::string>{"--format", "tsv", "-"}}) {
    const program_output result = scan(args, from_stdin);
    EXPECT_EQ(result.out, from_file);
    EXPECT_EQ(result.exit_status, 0);
  }
  EXPECT_EQ(lines_of(scan({"-"}, from_stdin).out)[0],
            "Palindromes in standard input: 20,000 digits, base 10");
  EXPECT_TRUE(nlohmann::ordered_json::parse(scan({"--format", "json"}, from_stdin).out).at("file").is_null());
}

// How bytes become digits: the integer part, other bases, the limit, and
// input too short for any window.
TEST_F(ScanProgram, DigitsReadUnderEachRule) {
  struct rule_case {
    std::string bytes;
    std::vector<std::string> args;
    std::vector<record> records;
  };
  const std::string sixty_three(63, '5');
  // 1221: 22 at 2, and the whole of it.
  const std::vector<record> only_1221 = {{2, 1, none, 2, 0.3},
                                         {3, 0, none, none, 0.2},
                                         {4, 1, none, 1, 0.01},
                                         {5, 0, none, none, 0},
                                         {6, 0, none, none, 0}};
  const std::vector<record> nothing = {{2, 0, none, none, 0}, {3, 0, none, none, 0}};
  const rule_case cases[] = {
      {"3.1221", {}, only_1221},
      {"1221", {}, only_1221},
      {"31415.1221", {}, only_1221},
      {sixty_three + ".1221", {}, only_1221},  // the '.' is the 64th byte: still an integer part
      {"3.1221112", {"--limit", "4"}, only_1221},
      {"3.1221112", {"--limit", "004", "--base", "010"}, only_1221},  // decimal, not octal
      {"3.1221112", {"--limit", "100"}, hand_table},
      {"3.1221x?", {"--limit", "4"}, only_1221},  // what follows the digits analysed is not read
      // a b b a b b a: bb at 2 and 5, bab at 3, abba at 1 and 4, bbabb at 2,
      // none of 6, and the whole of it past that gap
      {"3.AbbA\nbbA",
       {"--base", "16"},
       {{2, 2, 2, 2, 0.375},
        {3, 1, none, 3, 0.3125},
        {4, 2, 2, 1, 0.015625},
        {5, 1, none, 2, 0.01171875},
        {6, 0, none, none, 2.0 / 4096},
        {7, 1, none, 1, 1.0 / 4096},
        {8, 0, none, none, 0},
        {9, 0, none, none, 0}}},
      {"0110",
       {"--base", "2"},
       {{2, 1, none, 2, 1.5},
        {3, 0, none, none, 1},
        {4, 1, none, 1, 0.25},
        {5, 0, none, none, 0},
        {6, 0, none, none, 0}}},
      // no window of two digits: the records for lengths 2 and 3
      {"", {}, nothing},
      {"3.", {}, nothing},
      {"7", {}, nothing},
      {"3.1\r\n", {}, nothing},
      {"3.1221", {"--limit", "0"}, nothing},
  };
  for (const rule_case& c : cases) {
    EXPECT_EQ(tsv_of(c.bytes, c.args), c.records) << c.bytes;
  }
  for (const char* one_digit : {"7", "3.1\r\n"}) {
    EXPECT_EQ(nlohmann::ordered_json::parse(scan_bytes(one_digit, {"--format", "json"})).at("digits"), 1);
  }
  std::string title;
  EXPECT_EQ(read_people_table(scan_bytes("", {}), title), nothing);
  EXPECT_EQ(title, "Palindromes in input.txt: 0 digits, base 10");
}

// What a run with nothing wrong may still have to say, and what a mistake
// that looks like another is told: each case's standard error, status and,
// where there is one, the TSV beside the one of a file without the slip.
TEST_F(ScanProgram, NotesAndMessagesOfTheEdges) {
  digit_file("digits.txt", "3.1221");
  digit_file("leading.txt", "\n \t\r\n3.1221\n");
  digit_file("signed.txt", "\n-3.1221");
  digit_file("empty.txt", "");
  digit_file("blank.txt", "\n\n  \n");
  digit_file("head.txt", "3.12");
  digit_file("tail.txt", "21");
  digit_file("pi.txt", "3.1415");
  digit_file("more.txt", "9265\n");
  digit_file("broken.txt", "14x15");
  const std::string usage_line =
      "Usage: pidromes-scan [OPTIONS] [FILE]...; pidromes-scan --help tells more.\n";
  const std::string out_of_order =
      "byte offset 1: '.' is not a base-10 digit: only the first input may start with an integer part (files "
      "out of order?)\n";
  struct edge_case {
    std::vector<std::string> args;
    int status;
    std::string err;
    std::string same_table_as;  // a file whose TSV the run's must be, or empty
  };
  const std::vector<edge_case> cases = {
      // White space before the integer part is skipped as it is anywhere.
      {{"-f", "tsv", "leading.txt"}, 0, "", "digits.txt"},
      {{"-f", "tsv", "signed.txt"}, 0, "", "digits.txt"},
      {{"-f", "tsv", "head.txt", "tail.txt"}, 0, "", "digits.txt"},
      // No digits: a table all the same, and a line that says why it is empty.
      {{"-f", "tsv", "empty.txt"},
       0,
       "pidromes-scan: no digits in empty.txt: the table has no records\n",
       "empty.txt"},
      {{"-f", "tsv", "blank.txt"},
       0,
       "pidromes-scan: no digits in blank.txt: the table has no records\n",
       "empty.txt"},
      {{"-f", "tsv", "-n", "0", "digits.txt"},
       0,
       "pidromes-scan: no digits analysed with --limit 0: the table has no records\n",
       "empty.txt"},
      // A later file with an integer part of its own: the files' order is the likely slip.
      {{"more.txt", "pi.txt"}, 1, "pidromes-scan: pi.txt: " + out_of_order, ""},
      {{"more.txt", "leading.txt"},
       1,
       "pidromes-scan: leading.txt: byte offset 6: " + out_of_order.substr(15),
       ""},
      {{"pi.txt", "broken.txt"},
       1,
       "pidromes-scan: broken.txt: byte offset 2: 'x' is not a base-10 digit (--base 34 would read it)\n",
       ""},
      {{"--raw", "more.txt", "pi.txt"}, 0, "", ""},  // raw: every byte is a symbol
      // An option without its value, in the program's words.
      {{"digits.txt", "--format"},
       2,
       "pidromes-scan: --format needs a value: table, tsv, csv or json\n" + usage_line,
       ""},
      {{"-f", "-q", "digits.txt"},
       2,
       "pidromes-scan: --format: '-q' is not a format: table, tsv, csv or json\n" + usage_line,
       ""},
      {{"--format=xml", "digits.txt"},
       2,
       "pidromes-scan: --format: 'xml' is not a format: table, tsv, csv or json\n" + usage_line,
       ""},
      {{"digits.txt", "-n"},
       2,
       "pidromes-scan: --limit needs a value: how many digits to analyse\n" + usage_line,
       ""},
      {{"digits.txt", "-b"},
       2,
       "pidromes-scan: --base needs a value: a base from 2 to 36\n" + usage_line,
       ""},
      {{"digits.txt", "--checkpoint-every"},
       2,
       "pidromes-scan: --checkpoint-every needs a value: how many seconds between checkpoints\n" + usage_line,
       ""},
  };
  for (const edge_case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += " " + arg;
    const program_output result = scan(c.args);
    EXPECT_EQ(result.exit_status, c.status) << shown;
    EXPECT_EQ(result.err, c.err) << shown;
    if (c.status != 0) {
      EXPECT_EQ(result.out, "") << shown;
    }
    if (!c.same_table_as.empty()) {
      EXPECT_EQ(result.out, scan({"-f", "tsv", c.same_table_as}).out) << shown;
    }
  }

  // Standard input on a terminal: a note before it waits, and one end of file typed ends it, first
  // or after a file (read once more past its end, it would wait for another). Each run has a
  // terminal of its own, as an end of file typed there ends one read.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-f", "tsv"},
                                               {"-f", "tsv", "digits.txt", "-"},
                                               {"-f", "tsv", "digits.txt"}}) {
    const terminal_input terminal(1);
    child_setup typed;
    typed.stdin_path = terminal.path();
    const program_output waited = scan(args, typed);
    EXPECT_EQ(waited.exit_status, 0) << waited.err;
    const bool reads_it = args.size() != 3;
    EXPECT_EQ(waited.err.rfind(
                  "pidromes-scan: reading the digits from standard input, a terminal: end them with Ctrl-D\n",
                  0) == 0,
              reads_it)
        << waited.err;
  }
  child_setup from_file;
  from_file.stdin_path = folder + "/digits.txt";
  EXPECT_EQ(scan({"-f", "tsv"}, from_file).err, "") << "standard input is no terminal";
}

// Each failure: one line on standard error, nothing on standard output, status 1.
// A reader that goes away ends pidromes-scan as it ends coreutils: killed
// by SIGPIPE, with no message.
TEST_F(ScanProgram, ClosedPipeEndsBySigpipe) {
  std::string ones = "3.";
  ones.append(3'000'000, '1');  // a row per digit: far more than a pipe holds
  digit_file("long.txt", ones);
  const program_output piped = run_program(
      {"/bin/sh", "-c",
       "{ \"$0\" -f tsv long.txt 2>err.txt; echo $? > status.txt; } | head -c 10 > /dev/null", scan_program},
      folder);
  EXPECT_EQ(piped.exit_status, 0) << piped.err;
  EXPECT_EQ(read_file(folder + "/status.txt"), "141\n");
  EXPECT_EQ(read_file(folder + "/err.txt"), "");
}

TEST_F(ScanProgram, FailuresGiveOneLineAndStatusOne) {
  struct failure_case {
    std::string bytes;
    std::vector<std::string> args;
    stdout_target target;
    std::string message;
  };
  std::filesystem::create_directory(folder + "/folder");
  const std::string m = "pidromes-scan: ";
  const failure_case cases[] = {
      {"3.14159x26",
       {"in.txt"},
       stdout_target::captured,
       m + "in.txt: byte offset 7: 'x' is not a base-10 digit (--base 34 would read it)"},
      {"3.14\xff",
       {"in.txt"},
       stdout_target::captured,
       m + "in.txt: byte offset 4: byte 0xFF is not a base-10 digit"},
      // White space before the integer part is skipped, not within it.
      {" 3 .14",
       {"in.txt"},
       stdout_target::captured,
       m + "in.txt: byte offset 3: '.' is not a base-10 digit"},
      {std::string(64, '3') + ".14",
       {"in.txt"},
       stdout_target::captured,
       m + "in.txt: byte offset 64: '.' is not a base-10 digit"},
      {"3.14.15",
       {"in.txt"},
       stdout_target::captured,
       m + "in.txt: byte offset 4: '.' is not a base-10 digit"},
      {"3.fg",
       {"--base", "16", "in.txt"},
       stdout_target::captured,
       m + "in.txt: byte offset 3: 'g' is not a base-16 digit (--base 17 would read it)"},
      {"3.0101",
       {"--base", "2", "in.txt"},
       stdout_target::captured,
       m + "in.txt: byte offset 0: '3' is not a base-2 digit: an integer part must be written in base 2 (3 "
           "is 11), "
           "or left out"},
      {"0120",
       {"--base", "2", "in.txt"},
       stdout_target::captured,
       m + "in.txt: byte offset 2: '2' is not a base-2 digit (--base 3 would read it)"},
      {"",
       {"missing.txt"},
       stdout_target::captured,
       m + "missing.txt: can't open it: No such file or directory"},
      {"", {"folder"}, stdout_target::captured, m + "folder: can't read it: Is a directory"},
      {"",
       {"/proc/self/mem"},
       stdout_target::captured,
       m + "/proc/self/mem: reading failed: Input/output error"},
      {"3.1221",
       {"in.txt"},
       stdout_target::dev_full,
       m + "writing to standard output failed: No space left on device"},
      {"3.1221",
       {"in.txt"},
       stdout_target::closed,
       m + "writing to standard output failed: Bad file descriptor"},
  };
  for (const failure_case& c : cases) {
    digit_file("in.txt", c.bytes);
    child_setup setup;
    setup.target = c.target;
    const program_output result = scan(c.args, setup);
    EXPECT_EQ(result.err, c.message + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exit_status, 1) << c.message;
  }
}

TEST_F(ScanProgram, OptionsHelpAndVersion) {
  digit_file("in.txt", "3.1221");
  const std::vector<std::string> bad[] = {{"--base", "1"},    {"--base", "37"},    {"--base", "x"},
                                          {"--limit", "-1"},  {"--limit", "1.5"},  {"--limit", "0x10"},
                                          {"--threads", "0"}, {"--format", "xml"}, {"--bogus"},
                                          {"--base"},         {"in.txt", "in.txt"}};
  for (std::vector<std::string> args : bad) {
    if (args.back() != "in.txt") args.emplace_back("in.txt");
    const program_output result = scan(args);
    EXPECT_EQ(result.exit_status, 2) << args[0];
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("pidromes-scan: ", 0), 0U) << result.err;
    EXPECT_NE(result.err.find("--help"), std::string::npos) << result.err;
  }
  const program_output help = scan({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("Usage: pidromes-scan [OPTIONS] [FILE]"), std::string::npos) << help.out;
  for (const char* option :
       {"-b,--base", "--raw", "-n,--limit", "-j,--threads", "-f,--format", "-q,--quiet", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  for (const std::string& line : lines_of(help.out)) EXPECT_LE(line.size(), 80U) << line;
  EXPECT_NE(help.out.find("\nExamples:\n"), std::string::npos) << "the help ends with examples";
  // Each number is told the range it must lie in; the short options and
  // format names in any case are taken.
  EXPECT_NE(scan({"-j", "abc", "in.txt"}).err.find("'abc' is not a whole number from 1 to 1024"),
            std::string::npos);
  EXPECT_NE(scan({"-b", "99", "in.txt"}).err.find("'99' is not a whole number from 2 to 36"),
            std::string::npos);
  EXPECT_EQ(scan({"-q", "-j", "2", "-b", "10", "-n", "4", "-f", "Csv", "in.txt"}).out,
            scan({"--format", "csv", "in.txt"}).out);
  const program_output version = scan({"--version"});
  EXPECT_EQ(version.out, std::string("pidromes-scan ") + PIDROMES_VERSION + "\n");
  EXPECT_EQ(version.exit_status, 0);
  // a repeated option's last value counts
  EXPECT_EQ(read_delimited(scan({"--format", "json", "--format", "tsv", "in.txt"}).out, '\t').size(), 5U);
}

// The rows of pidromes' table: length, count and median, or none for '-'.
std::vector<record> pidromes_rows(const std::string& table) {
  std::vector<record> rows;
  const std::vector<std::string> lines = lines_of(table);
  for (std::size_t i = 3; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    std::string length, count, median;
    in >> length >> count >> median;
    rows.push_back({whole(length), whole(count), maybe(median, "-"), none, 0});
  }
  return rows;
}

std::vector<record> counts_and_medians(std::vector<record> records) {
  for (record& r : records) r.first_position = none, r.expected_count = 0;
  return records;
}

// --raw reads what pidromes reads, line feeds among the digits included,
// and agrees with it on every row pidromes prints (pidromes stops at the
// first length with none, pidromes-scan goes on to the second in a row);
// the thread count changes nothing in the output.
TEST_F(ScanProgram, RawAgreesWithPidromesAndThreadsAgree) {
  std::mt19937 generator(11);
  std::uniform_int_distribution<int> digit(0, 9);
  std::string text = "3.";
  text.reserve(50'000'002);
  while (text.size() < 50'000'002)
    text += text.size() % 997 == 0 ? '\n' : static_cast<char>('0' + digit(generator));
  digit_file("pi_50m.txt", text);
  const program_output reference = run_program({PIDROMES_PATH}, folder);
  ASSERT_EQ(reference.exit_status, 0) << reference.err;
  const std::vector<record> expected = pidromes_rows(reference.out);
  ASSERT_GE(expected.size(), 10U);

  const program_output one = scan({"--raw", "--threads", "1", "--format", "tsv", "pi_50m.txt"});
  const program_output three = scan({"--raw", "--threads", "3", "--format", "tsv", "pi_50m.txt"});
  EXPECT_EQ(one.exit_status, 0) << one.err;
  EXPECT_TRUE(one.out == three.out) << "outputs of 1 and 3 threads differ";
  std::vector<record> scanned = counts_and_medians(read_delimited(one.out, '\t'));
  ASSERT_GT(scanned.size(), expected.size());
  scanned.resize(expected.size());
  EXPECT_EQ(scanned, expected);
  EXPECT_NE(tsv_of(text.substr(0, 100'000)), tsv_of(text.substr(0, 100'000), {"--raw"}))
      << "without --raw the line feeds are skipped, so the tables differ";
}

// PIDROMES_VECTOR_CODE forces each variant the processor runs, every one
// giving the same table, and --verbose names it; a variant it can't run is
// refused before anything is read. The variants come from --verbose itself.
TEST_F(ScanProgram, VectorCodeForcedAndTold) {
  std::string text = "3.";
  std::mt19937 generator(5);
  for (int i = 0; i < 300'000; ++i) text += static_cast<char>('0' + generator() % 10);
  digit_file("digits.txt", text);
  const auto run_with = [&](const char* variant, const std::vector<std::string>& args) {
    if (variant != nullptr) setenv("PIDROMES_VECTOR_CODE", variant, 1);
    program_output result = scan(args);
    unsetenv("PIDROMES_VECTOR_CODE");
    return result;
  };
  const program_output plain = run_with(nullptr, {"-q", "-f", "tsv", "-j", "2", "--verbose", "digits.txt"});
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  const std::string runs_prefix = "pidromes-scan: vector code ";
  ASSERT_EQ(plain.err.rfind(runs_prefix, 0), 0U) << plain.err;
  const std::size_t list_at = plain.err.find("(this processor runs ");
  const std::size_t list_end = plain.err.find("), 2 scanning thread(s)\n");
  ASSERT_NE(list_at, std::string::npos);
  ASSERT_NE(list_end, std::string::npos) << plain.err;
  const std::string list = plain.err.substr(list_at + 21, list_end - list_at - 21);
  // The plain variant is always there: g++ builds it as scalar code, clang
  // from 128-bit vectors it emulates, and each build names it so.
  const std::string last = list.substr(list.rfind(' ') + 1);
  EXPECT_TRUE(last == "scalar" || last == "emu128") << list;
  std::istringstream names(list);
  for (std::string name; std::getline(names, name, ',');) {
    if (name.front() == ' ') name.erase(0, 1);
    const program_output forced = run_with(name.c_str(), {"-q", "-f", "tsv", "-v", "digits.txt"});
    EXPECT_EQ(forced.exit_status, 0) << forced.err;
    EXPECT_EQ(forced.err.rfind(runs_prefix + name + " (", 0), 0U) << forced.err;
    EXPECT_TRUE(forced.out == plain.out) << "vector code " << name << " gives another table";
  }
  const program_output bogus = run_with("avx9000", {"-q", "digits.txt"});
  EXPECT_EQ(bogus.exit_status, 2);
  EXPECT_EQ(bogus.out, "");
  EXPECT_EQ(bogus.err,
            "pidromes-scan: PIDROMES_VECTOR_CODE: no vector code \"avx9000\" runs here; choose one of " +
                list + "\n");
}

// Without -j, one thread per core the process may run on: under taskset
// to one core, one thread, and the same table.
TEST_F(ScanProgram, ThreadsFollowTheCoresItMayRunOn) {
  std::string text = "3.";
  text.append(5000, '1');
  text += "2345";
  digit_file("digits.txt", text);
  const program_output free = scan({"-q", "-f", "tsv", "-v", "digits.txt"});
  ASSERT_EQ(free.exit_status, 0) << free.err;
  // The first core this test may run on: a container may leave out core 0.
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  std::size_t core = 0;
  while (core < std::size_t{CPU_SETSIZE} && !CPU_ISSET(core, &mask)) ++core;
  const program_output one = run_program(
      {"/usr/bin/taskset", "-c", std::to_string(core), scan_program, "-q", "-f", "tsv", "-v", "digits.txt"},
      folder);
  ASSERT_EQ(one.exit_status, 0) << one.err;
  EXPECT_NE(one.err.find("), 1 scanning thread(s)\n"), std::string::npos) << one.err;
  EXPECT_EQ(one.out, free.out);
}

// On a terminal the progress line is drawn while reading and erased before
// the table is done or a message is written; --quiet draws none.
TEST_F(ScanProgram, ProgressLineOnATerminal) {
  std::mt19937 generator(5);
  std::string digits;
  digits.reserve(12'000'000);
  while (digits.size() < 12'000'000) digits += static_cast<char>('0' + generator() % 10);
  digit_file("big.txt", digits);
  digit_file("bad.txt", digits + "x");
  child_setup terminal;
  terminal.stderr_terminal = true;

  const program_output drawn = scan({"--format", "tsv", "big.txt"}, terminal);
  EXPECT_EQ(drawn.exit_status, 0);
  EXPECT_EQ(drawn.err.rfind("\rpidromes-scan: ", 0), 0U) << drawn.err;
  EXPECT_NE(drawn.err.find(" of 12.0 MB ("), std::string::npos) << drawn.err;
  EXPECT_TRUE(ends_erased(drawn.err)) << drawn.err;

  const program_output failed = scan({"bad.txt"}, terminal);
  const std::string message =
      "pidromes-scan: bad.txt: byte offset 12000000: 'x' is not a base-10 digit (--base 34 would read it)\n";
  ASSERT_GT(failed.err.size(), message.size());
  EXPECT_EQ(failed.err.substr(failed.err.size() - message.size()), message);
  const std::string before = failed.err.substr(0, failed.err.size() - message.size());
  EXPECT_EQ(before.rfind("\rpidromes-scan: ", 0), 0U) << "drawn while reading: " << before;
  EXPECT_TRUE(ends_erased(before)) << before;
  EXPECT_EQ(failed.exit_status, 1);

  EXPECT_EQ(scan({"--quiet", "big.txt"}, terminal).err, "");
  EXPECT_EQ(scan({"big.txt"}).err, "") << "standard error is no terminal here";
}

// Every manual page renders without a warning from groff and has the
// sections a reader looks for.
TEST(ManualPages, RenderWithEverySection) {
  const std::string man_dir = PIDROMES_MAN_DIR;
  if (!std::filesystem::exists("/usr/bin/groff")) GTEST_SKIP() << "no groff (Debian: groff-base)";
  std::vector<std::string> pages = {man_dir + "/pidromes.1", man_dir + "/pidromes-zero.1",
                                    man_dir + "/palprobe.1", man_dir + "/pidromes-plot.1",
                                    man_dir + "/pidromes-scan-mpi.1"};
  if (std::filesystem::exists(PIDROMES_SCAN_MAN)) pages.emplace_back(PIDROMES_SCAN_MAN);
  for (const std::string& page : pages) {
    const program_output shown =
        run_program({"/usr/bin/groff", "-man", "-Tutf8", "-ww", "-P", "-cbou", page}, "/");
    EXPECT_EQ(shown.exit_status, 0) << page;
    EXPECT_EQ(shown.err, "") << page;
    for (const char* section :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "OUTPUT", "EXIT STATUS", "EXAMPLES", "SEE ALSO"}) {
      EXPECT_NE(shown.out.find(std::string("\n") + section + "\n"), std::string::npos)
          << page << ": " << section;
    }
  }
}

// The real digits: pidromes-scan reads the file as it is ("3.", the
// decimals, a line feed) and agrees with pidromes.
TEST(ScanRealDigits, AgreesWithPidromesAndKnownFirstPositions) {
  const std::string digit_file = std::string(PIDROMES_DATA_DIR) + "/pi_50m.txt";
  if (!std::filesystem::exists(digit_file)) {
    if (std::getenv("PIDROMES_REQUIRE_DIGITS") != nullptr) FAIL() << digit_file << " is missing";
    GTEST_SKIP() << digit_file << " is missing: scripts/make-pi-digits makes it";
  }
  const std::string folder = make_folder();
  std::filesystem::create_symlink(std::filesystem::absolute(digit_file), folder + "/pi_50m.txt");
  const program_output pidromes = run_program({PIDROMES_PATH}, folder);
  const program_output scanned = run_program({scan_program, "--format", "json", "pi_50m.txt"}, folder);
  remove_folder(folder);
  ASSERT_EQ(scanned.exit_status, 0) << scanned.err;
  const nlohmann::ordered_json report = nlohmann::ordered_json::parse(scanned.out);
  EXPECT_EQ(report.at("digits"), 50'000'000);
  const std::vector<record> records = json_records(report);
  std::vector<record> same_rows = counts_and_medians(records);
  same_rows.pop_back();  // length 17, past the first length with none, where pidromes stops
  EXPECT_EQ(same_rows, pidromes_rows(pidromes.out));
  const std::vector<uint64_t> first_positions = {24,   1,     43,     19,     762,    640,     3732,
                                                 6577, 16061, 247146, 273840, 879326, 5380812, 10593200};
  ASSERT_EQ(records.size(), first_positions.size() + 2);  // lengths 16 and 17 have none
  for (std::size_t i = 0; i < first_positions.size(); ++i) {
    EXPECT_EQ(records[i].first_position, first_positions[i]) << "length " << records[i].length;
  }
}

}  // namespace

namespace {

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// -o FILE: the report in FILE, as the same run gives it on standard
// output, FILE being one of the inputs too (as sort -o allows), and nothing
// on standard output; a FILE that can't be written is one line and status
// 1, with nothing written anywhere.
TEST_F(ScanProgram, OutputOptionWritesTheReportToItsFile) {
  digit_file("d.txt", "3.14159265358979323846264338327950288419716939937510\n");
  const program_output plain = scan({"-q", "d.txt"});
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  for (const std::string& name : {std::string("out.txt"), std::string("d.txt")}) {
    const program_output written = scan({"-q", "-o", name, "d.txt"});
    EXPECT_EQ(written.exit_status, 0) << written.err;
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(written.err, "");
    EXPECT_EQ(file_text(folder + "/" + name), plain.out) << name;
  }
  digit_file("d.txt", "3.14159\n");
  const program_output refused = scan({"-q", "--output", "no-such-folder/out.txt", "d.txt"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "pidromes-scan: no-such-folder/out.txt: can't write it: No such file or directory\n");
}
