// pidromes-scan reading several files as one sequence: cut anywhere, the
// pieces give the whole file's table; a failure names the piece it lies in
// and the offset there; standard input at most once; --raw and --limit
// across pieces; how the report and the progress line name and count them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "address_sanitizer.h"
#include "program_run.h"

namespace {

const std::string scan_program = PIDROMES_SCAN_PATH;

// The places of a generated digit file where a cut is most likely to go
// wrong.
enum place : std::size_t {
  start,
  after_integer_digit,  // "3|." : the integer part not yet decided
  after_point,          // "3.|"
  between_cr_and_lf,
  inside_mirror,  // a quarter into a palindrome of 301 digits
  mirror_centre,  // its middle digit starts here
  inside_run,     // the middle of a run of 40 of one digit
  end,
  place_count
};

struct digit_text {
  std::string bytes;
  std::array<std::size_t, place_count> at{};
};

// An integer part, then random digits of `base` in CR LF lines of 60, a
// palindrome of 301 digits, a run of 40, and random digits in groups of ten.
digit_text generated_text(unsigned base, uint32_t seed) {
  std::mt19937 generator(seed);
  const auto digit = [&generator, base] { return static_cast<char>('0' + generator() % base); };
  digit_text text;
  text.bytes = base > 3 ? "3" : "1";
  text.at[after_integer_digit] = text.bytes.size();
  text.bytes += '.';
  text.at[after_point] = text.bytes.size();
  for (int i = 1; i <= 600; ++i) {
    text.bytes += digit();
    if (i % 60 == 0) text.bytes += "\r\n";
  }
  text.at[between_cr_and_lf] = text.bytes.size() - 1;
  std::string half;
  for (int i = 0; i < 150; ++i) half += digit();
  text.at[inside_mirror] = text.bytes.size() + 75;
  text.bytes += half;
  text.at[mirror_centre] = text.bytes.size();
  text.bytes += digit();
  text.bytes.append(half.rbegin(), half.rend());
  for (int i = 1; i <= 400; ++i) text.bytes += digit();
  text.at[inside_run] = text.bytes.size() + 20;
  text.bytes.append(40, base > 7 ? '7' : '1');
  for (int i = 1; i <= 2000; ++i) {
    text.bytes += digit();
    if (i % 10 == 0) text.bytes += i % 100 == 0 ? "\n" : " ";
  }
  text.at[end] = text.bytes.size();
  return text;
}

// A cut at a place (moved by `shift` bytes), with a file of `between`
// inserted there when it is given: "" for an empty file.
struct cut {
  place where;
  std::size_t shift = 0;
  std::optional<std::string> between = std::nullopt;
};

// The pieces `cuts` (in order) make of `text`.
std::vector<std::string> pieces_of(const digit_text& text, const std::vector<cut>& cuts) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (const cut& c : cuts) {
    const std::size_t at = text.at[c.where] + c.shift;
    pieces.push_back(text.bytes.substr(from, at - from));
    if (c.between) pieces.push_back(*c.between);
    from = at;
  }
  pieces.push_back(text.bytes.substr(from));
  return pieces;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class SeveralFiles : public program_folder_test {
 protected:
  program_output scan(std::vector<std::string> args, const child_setup& setup = {}) {
    args.insert(args.begin(), scan_program);
    return run_program(args, folder, setup);
  }
  // Writes each piece to a file of its own: p0.txt, p1.txt, ... Returns their names.
  std::vector<std::string> write_pieces(const std::vector<std::string>& pieces) {
    std::vector<std::string> names;
    for (const std::string& piece : pieces) {
      // Built by appending: GCC 12 warns falsely (-Wrestrict) about "p" + a string.
      std::string name = "p";
      name.append(std::to_string(names.size())).append(".txt");
      names.push_back(name);
      digit_file(names.back(), piece);
    }
    return names;
  }
  // Runs with `args` then `files`; expects success and no message.
  std::string scan_ok(std::vector<std::string> args, const std::vector<std::string>& files,
                      const child_setup& setup = {}) {
    args.insert(args.end(), files.begin(), files.end());
    const program_output result = scan(args, setup);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return result.out;
  }
};

// The JSON report without the fields that name the input.
nlohmann::ordered_json unnamed(const std::string& text) {
  nlohmann::ordered_json report = nlohmann::ordered_json::parse(text);
  report.erase("file");
  report.erase("files");
  return report;
}

// Cut at each awkward place, into two to five files, the pieces give the
// whole file's table byte for byte, in base 10 and base 2; and so do cuts at
// random places.
TEST_F(SeveralFiles, PiecesGiveTheWholeFilesTable) {
  const std::string white = " \r\n\t ";
  const std::vector<std::pair<const char*, std::vector<cut>>> cases = {
      {"after the point", {{after_point}}},
      {"between the integer part and its point", {{after_integer_digit}}},
      {"the integer digit, an empty file, the point", {{after_integer_digit, 0, ""}, {after_point}}},
      {"the point alone", {{after_integer_digit}, {after_point}}},
      {"an empty first file", {{start}}},
      {"at the centre of the long palindrome", {{mirror_centre}}},
      {"either side of its centre", {{inside_mirror}, {mirror_centre, 1}}},
      {"between a CR and its LF", {{between_cr_and_lf}}},
      {"a file of white space only", {{between_cr_and_lf, 0, white}}},
      {"one digit of a run alone", {{inside_run}, {inside_run, 1}}},
      {"empty files inside and at the end", {{mirror_centre, 0, ""}, {end, 0, ""}}},
      {"five files", {{after_point}, {between_cr_and_lf}, {mirror_centre}, {inside_run}}},
  };
  for (const unsigned base : {10U, 2U}) {
    const digit_text text = generated_text(base, 20 + base);
    const std::vector<std::string> base_option = {"--base", std::to_string(base)};
    digit_file("whole.txt", text.bytes);
    std::vector<std::string> tsv_args = base_option, json_args = base_option;
    tsv_args.insert(tsv_args.end(), {"--format", "tsv"});
    json_args.insert(json_args.end(), {"--format", "json"});
    const std::string whole_tsv = scan_ok(tsv_args, {"whole.txt"});
    const nlohmann::ordered_json whole_json = unnamed(scan_ok(json_args, {"whole.txt"}));
    ASSERT_GE(lines_of(whole_tsv).size(), 302U) << "the long palindrome has its row";

    std::vector<std::vector<cut>> all_cuts;
    for (const auto& [what, cuts] : cases) all_cuts.push_back(cuts);
    std::mt19937 generator(base);
    for (unsigned i = 0; i < 10; i += sanitized_stride) {
      std::vector<cut> cuts;
      std::vector<std::size_t> at;
      for (int k = 0; k < 3; ++k) at.push_back(generator() % (text.bytes.size() + 1));
      std::sort(at.begin(), at.end());
      for (const std::size_t offset : at) cuts.push_back({start, offset});
      all_cuts.push_back(cuts);
    }
    for (std::size_t c = 0; c < all_cuts.size(); ++c) {
      const std::string what = c < cases.size() ? cases[c].first : "random cuts";
      const std::vector<std::string> files = write_pieces(pieces_of(text, all_cuts[c]));
      EXPECT_EQ(scan_ok(tsv_args, files), whole_tsv) << what << ", base " << base;
      EXPECT_EQ(unnamed(scan_ok(json_args, files)), whole_json) << what << ", base " << base;
      for (const std::string& file : files) std::filesystem::remove(folder + "/" + file);
    }
  }
}

// A failure names the file it lies in and the byte offset there; nothing
// reaches standard output, and the status is 1.
TEST_F(SeveralFiles, FailureNamesItsFileAndOffset) {
  const std::string m = "pidromes-scan: ";
  const std::string out_of_order =
      ": only the first input may start with an integer part (files out of order?)";
  struct failure_case {
    std::vector<std::string> pieces;
    std::string message;
  };
  const failure_case cases[] = {
      {{"3.14", "15", "92x6"},
       m + "p2.txt: byte offset 2: 'x' is not a base-10 digit (--base 34 would read it)"},
      {{"3.14", "", "\r\n1\xff"}, m + "p2.txt: byte offset 3: byte 0xFF is not a base-10 digit"},
      // an integer part is looked for at the start of the first file only
      {{"3.14", "3.15"}, m + "p1.txt: byte offset 1: '.' is not a base-10 digit" + out_of_order},
      // a sign held with the digits after it until white space shows there is no point
      {{"-", "12 3"}, m + "p0.txt: byte offset 0: '-' is not a base-10 digit"},
      {{"", "-1", "2 3"}, m + "p1.txt: byte offset 0: '-' is not a base-10 digit"},
      // 64 bytes without a point, counted over the first two files
      {{std::string(40, '1'), std::string(30, '1') + ".5"},
       m + "p1.txt: byte offset 30: '.' is not a base-10 digit" + out_of_order},
  };
  for (const failure_case& c : cases) {
    const program_output result = scan(write_pieces(c.pieces));
    EXPECT_EQ(result.err, c.message + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exit_status, 1) << c.message;
  }
  digit_file("good.txt", "3.1221");
  const program_output unreadable = scan({"good.txt", "/proc/self/mem"});
  EXPECT_EQ(unreadable.err, m + "/proc/self/mem: reading failed: Input/output error\n");
  EXPECT_EQ(unreadable.out, "");
  EXPECT_EQ(unreadable.exit_status, 1);
}

// Every file is opened before any is read: a missing or unreadable later
// file is reported, not the bad byte at the end of a first file that would
// have been read first.
TEST_F(SeveralFiles, EveryFileIsOpenedFirst) {
  digit_file("first.txt", "3." + std::string(100'000, '5') + "x");
  std::filesystem::create_directory(folder + "/folder");
  const std::pair<std::string, std::string> cases[] = {
      {"missing.txt", "pidromes-scan: missing.txt: can't open it: No such file or directory\n"},
      {"folder", "pidromes-scan: folder: can't read it: Is a directory\n"},
  };
  for (const auto& [later, message] : cases) {
    const program_output result = scan({"first.txt", later});
    EXPECT_EQ(result.err, message);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exit_status, 1);
  }
}

// Standard input, named once, is read where it stands in the list; named
// twice, or a file named twice, is a usage error.
TEST_F(SeveralFiles, StandardInputOnceAnywhere) {
  const std::vector<std::string> pieces = {"3.1221", "11 2\n", "3004\r\n"};
  digit_file("whole.txt", pieces[0] + pieces[1] + pieces[2]);
  const std::vector<std::string> files = write_pieces(pieces);
  const std::string whole = scan_ok({"-f", "tsv"}, {"whole.txt"});
  for (std::size_t dash = 0; dash < files.size(); ++dash) {
    std::vector<std::string> named = files;
    named[dash] = "-";
    child_setup from_stdin;
    from_stdin.stdin_path = folder + "/" + files[dash];
    EXPECT_EQ(scan_ok({"-f", "tsv"}, named, from_stdin), whole) << "standard input as file " << dash;
  }
  const std::pair<std::vector<std::string>, std::string> twice[] = {
      {{"-", "-"}, "- (standard input) is named twice"},
      {{"p0.txt", "-", "p1.txt", "-"}, "- (standard input) is named twice"},
      {{"p1.txt", "p0.txt", "p1.txt"}, "p1.txt is named twice"},
  };
  for (const auto& [args, message] : twice) {
    const program_output result = scan(args);
    EXPECT_EQ(result.exit_status, 2) << message;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "pidromes-scan: " + message +
                              ": each input is read once\nUsage: pidromes-scan [OPTIONS] [FILE]...; "
                              "pidromes-scan --help tells more.\n");
  }
}

// --raw skips the first two bytes of the sequence, not of each file, and
// --limit counts the digits of all files, reading none past the last digit
// wanted (the bad bytes after it are never seen).
TEST_F(SeveralFiles, RawAndLimitAcrossFiles) {
  struct option_case {
    std::vector<std::string> args;
    std::vector<std::string> pieces;
    std::string whole;  // the one file that gives the same table
    uint64_t digits;
  };
  const option_case cases[] = {
      {{"--raw"}, {"3.12", "21", "\n1"}, "3.1221\n1", 6},
      {{"--raw"}, {"3", ".1", "221"}, "3.1221", 4},
      {{"--limit", "6"}, {"3.12", "21112x", "x"}, "3.122111", 6},
      {{"--limit", "6"}, {"3.12", "21 1\n1", "x"}, "3.122111", 6},  // the limit at the end of a file
      {{"--limit", "5"}, {"3.12", "21", "1x"}, "3.12211", 5},
      {{"--limit", "9"}, {"3.12", "21", "1"}, "3.12211", 5},  // fewer digits than the limit
      {{"--raw", "--limit", "3"}, {"3.", "1", "22", "x?"}, "3.122", 3},
  };
  for (const option_case& c : cases) {
    digit_file("whole.txt", c.whole);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-f", "json"});
    const nlohmann::ordered_json pieces =
        nlohmann::ordered_json::parse(scan_ok(args, write_pieces(c.pieces)));
    const bool raw = c.args[0] == "--raw";
    const nlohmann::ordered_json whole = nlohmann::ordered_json::parse(scan_ok(
        raw ? std::vector<std::string>{"-f", "json", "--raw"} : std::vector<std::string>{"-f", "json"},
        {"whole.txt"}));
    EXPECT_EQ(pieces.at("digits"), c.digits) << c.whole;
    EXPECT_EQ(pieces.at("records"), whole.at("records")) << c.whole;
  }
}

// The JSON header's "file" names the one file ("files" is only there for
// several, standard input as "-"); the table's title names up to three and
// the first and last of more.
TEST_F(SeveralFiles, ReportsNameTheFiles) {
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) digit_file(name, "12");
  child_setup from_stdin;
  from_stdin.stdin_path = folder + "/a.txt";
  struct naming_case {
    std::vector<std::string> files;
    std::string json_names;  // the header's start, up to "digits"
    std::string title;
  };
  const naming_case cases[] = {
      {{"a.txt"}, R"({"file":"a.txt","digits")", "Palindromes in a.txt: 2 digits, base 10"},
      {{"-"}, R"({"file":null,"digits")", "Palindromes in standard input: 2 digits, base 10"},
      {{"a.txt", "b.txt"},
       R"({"file":null,"files":["a.txt","b.txt"],"digits")",
       "Palindromes in a.txt and b.txt: 4 digits, base 10"},
      {{"b.txt", "-", "c.txt"},
       R"({"file":null,"files":["b.txt","-","c.txt"],"digits")",
       "Palindromes in b.txt, standard input and c.txt: 6 digits, base 10"},
      {{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"},
       R"({"file":null,"files":["a.txt","b.txt","c.txt","d.txt","e.txt"],"digits")",
       "Palindromes in a.txt ... e.txt (5 files): 10 digits, base 10"},
  };
  for (const naming_case& c : cases) {
    const std::string json = scan_ok({"-f", "json"}, c.files, from_stdin);
    EXPECT_EQ(json.substr(0, c.json_names.size()), c.json_names);
    EXPECT_EQ(lines_of(scan_ok({}, c.files, from_stdin)).at(0), c.title);
  }
}

// On a terminal the progress line counts the bytes of all files against
// their total; with a pipe among them the total is unknown.
TEST_F(SeveralFiles, ProgressCountsAllFiles) {
  std::mt19937 generator(9);
  std::string digits;
  digits.reserve(6'000'000);
  while (digits.size() < 6'000'000) digits += static_cast<char>('0' + generator() % 10);
  digit_file("one.txt", "3." + digits.substr(2));
  digit_file("two.txt", digits);
  child_setup terminal;
  terminal.stderr_terminal = true;
  const program_output both = scan({"-f", "tsv", "one.txt", "two.txt"}, terminal);
  EXPECT_EQ(both.exit_status, 0);
  EXPECT_NE(both.err.find(" of 12.0 MB ("), std::string::npos) << both.err;
  EXPECT_EQ(both.err.find(" read"), std::string::npos) << both.err;

  const fifo_feeder feeder(folder + "/pipe", digits);
  const program_output piped = scan({"-f", "tsv", "one.txt", "pipe"}, terminal);
  EXPECT_EQ(piped.exit_status, 0);
  EXPECT_NE(piped.err.find(" read"), std::string::npos) << piped.err;
  EXPECT_EQ(piped.err.find(" of "), std::string::npos) << piped.err;
  EXPECT_EQ(piped.out, both.out);
}

}  // namespace
