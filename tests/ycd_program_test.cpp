// pidromes-scan over .ycd sets: the published fixtures give, byte for byte,
// the table of the text they hold in every format apart from the input's
// name, with any threads, any limit (at and around file and word edges)
// and the files named in any order; sets written here give the table of
// their text where the fixtures can't show it; standard input carries one
// file; every damage to a fixture and every option the set contradicts is
// refused with one line naming the file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "generated_streams.h"
#include "program_run.h"
#include "ycd_writer.h"

namespace {

const std::string scan_program = PIDROMES_SCAN_PATH;
// Rounds of 64 Ki digits: blocks of 8 KiB, so that the sets here cross many.
const std::string small_rounds = PIDROMES_SCAN_SMALL_SIZES_PATH;
const std::string fixtures = PIDROMES_YCD_FIXTURE_DIR;
const std::string decimal_set = fixtures + "/pi-dec-3files/Pi - ";
const std::string hex_set = fixtures + "/pi-hex-3files/PiHex - ";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The decimal sets' text: 3. and 2,500,000 decimals of pi, from the 50 million
// digits (data/, not in a user's clone: those tests are skipped without it).
std::string decimal_text() {
  static const std::string text = [] {
    const std::string path = std::string(PIDROMES_DATA_DIR) + "/pi_50m.txt";
    return std::filesystem::exists(path) ? read_file(path).substr(0, 2'500'002) : std::string();
  }();
  return text;
}

// A report with the input's name taken out: the table's title up to its
// colon, JSON's "file" and "files".
std::string without_name(const std::string& out, const std::string& format) {
  if (format == "json") {
    nlohmann::ordered_json report = nlohmann::ordered_json::parse(out);
    report.erase("file");
    report.erase("files");
    return report.dump();
  }
  if (format == "table") {
    const std::size_t colon = out.find(": ");
    return colon == std::string::npos ? out : out.substr(colon);
  }
  return out;
}

std::string digits_text(const std::vector<uint8_t>& digits) {
  std::string text;
  text.reserve(digits.size());
  for (const uint8_t d : digits) text += "0123456789abcdef"[d];
  return text;
}

class YcdProgram : public program_folder_test {
 protected:
  // Runs `program` on `files` with `options`, expecting a table, and no message but pidromes-scan's
  // note of a table without digits.
  std::string table(const std::string& program, const std::vector<std::string>& options,
                    const std::vector<std::string>& files) {
    std::vector<std::string> argv = {program, "-q"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), files.begin(), files.end());
    const program_output got = run_program(argv, folder);
    EXPECT_EQ(got.exit_status, 0) << got.err;
    EXPECT_TRUE(got.err.empty() ||
                got.err == "pidromes-scan: no digits analysed with --limit 0: the table has no records\n")
        << got.err;
    return got.out;
  }
};

struct fixture_case {
  std::string name;
  std::vector<std::string> files;  // the set's, as named on the command line
  std::string text;                // the text it holds
  std::vector<std::string> text_options;
};

std::vector<fixture_case> fixture_cases() {
  const std::string hex_text = read_file(fixtures + "/pi-hex-2500000.txt");
  std::vector<fixture_case> cases = {{"base 16, named 1 2 0",
                                      {hex_set + "1.ycd", hex_set + "2.ycd", hex_set + "0.ycd"},
                                      hex_text,
                                      {"-b", "16"}}};
  if (!decimal_text().empty()) {
    cases.push_back({"base 10, named 2 0 1",
                     {decimal_set + "2.ycd", decimal_set + "0.ycd", decimal_set + "1.ycd"},
                     decimal_text(),
                     {}});
    cases.push_back({"base 10, one file",
                     {fixtures + "/pi-dec-single/PiSingle - 0.ycd"},
                     decimal_text().substr(0, 1'234'569),
                     {}});
  }
  return cases;
}

TEST_F(YcdProgram, FixturesGiveTheTableOfTheirTextInEveryFormatAndThreads) {
  for (const fixture_case& c : fixture_cases()) {
    SCOPED_TRACE(c.name);
    digit_file("text.txt", c.text);
    for (const std::string format : {"table", "tsv", "csv", "json"}) {
      std::vector<std::string> text_options = c.text_options;
      text_options.insert(text_options.end(), {"-f", format});
      const std::string expected = without_name(table(scan_program, text_options, {"text.txt"}), format);
      for (const std::string threads : {"1", "2", "3"}) {
        if (format != "tsv" && threads != "2") continue;
        SCOPED_TRACE(std::string(format).append(", ").append(threads).append(" threads"));
        const std::string got = table(scan_program, {"-f", format, "-j", threads}, c.files);
        EXPECT_TRUE(without_name(got, format) == expected) << got.substr(0, 400);
      }
    }
  }
}

// Limits at and around the edges of the files (10^6 digits each) and of
// words (19 or 16 digits), with blocks of 8 KiB.
TEST_F(YcdProgram, LimitsAtAndAroundFileAndWordEdges) {
  for (const fixture_case& c : fixture_cases()) {
    if (c.files.size() < 3) continue;
    SCOPED_TRACE(c.name);
    digit_file("text.txt", c.text);
    const uint64_t word = c.text_options.empty() ? 19 : 16;
    for (const uint64_t limit :
         {uint64_t{0}, uint64_t{1}, word - 1, word, word + 1, 2 * word + 1, uint64_t{999'999},
          uint64_t{1'000'000}, uint64_t{1'000'001}, 1'000'000 + word, 2'000'000 + word - 1,
          uint64_t{2'499'999}, uint64_t{2'500'000}, uint64_t{2'500'001}}) {
      SCOPED_TRACE("--limit " + std::to_string(limit));
      std::vector<std::string> text_options = c.text_options;
      text_options.insert(text_options.end(), {"-f", "tsv", "-n", std::to_string(limit)});
      const std::string expected = table(small_rounds, text_options, {"text.txt"});
      EXPECT_TRUE(table(small_rounds, {"-f", "tsv", "-j", "3", "-n", std::to_string(limit)}, c.files) ==
                  expected);
    }
  }
}

struct written_case {
  std::string name;
  std::vector<uint8_t> digits;
  unsigned base;
  uint64_t block_size;
};

// Sets the fixtures don't cover, each against its text, the files named
// last first, with 1 to 3 threads and blocks of 8 KiB.
TEST_F(YcdProgram, WrittenSetsGiveTheTableOfTheirText) {
  std::vector<uint8_t> mirrors = random_stream(31, 300'000, 10);
  plant_mirror(mirrors, 100'000, 30'000);  // across the edge of files 0 and 1, and many blocks
  plant_mirror(mirrors, 200'005, 12);      // a short one across the next edge
  std::vector<uint8_t> hex_run = random_stream(32, 120'000, 16);
  plant_run(hex_run, 50'000, 40'000, 15);  // fifteens through 40 files
  const written_case cases[] = {
      {"a last file of one digit", random_stream(33, 30'001, 10), 10, 10'000},
      {"19 digits: one word", random_stream(34, 19, 10), 10, 19},
      {"20 digits: a word and one digit, in two files", random_stream(35, 20, 10), 10, 19},
      {"20 digits in one file", random_stream(36, 20, 10), 10, 20},
      {"palindromes across file edges", mirrors, 10, 100'000},
      {"base 16 through 120 files of 1,000 digits", hex_run, 16, 1'000},
      {"base 16, files of 17 digits", random_stream(37, 1'000, 16), 16, 17},
  };
  for (const written_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> files = make_ycd_set("3", c.digits, c.base, c.block_size);
    std::vector<std::string> names;
    for (std::size_t i = files.size(); i-- > 0;) {
      names.push_back("set " + std::to_string(i) + ".ycd");
      digit_file(names.back(), files[i]);
    }
    digit_file("text.txt", "3." + digits_text(c.digits));
    const std::string base = std::to_string(c.base);
    const std::string expected = table(scan_program, {"-f", "tsv", "-b", base}, {"text.txt"});
    for (const std::string threads : {"1", "2", "3"})
      EXPECT_TRUE(table(small_rounds, {"-f", "tsv", "-j", threads}, names) == expected)
          << threads << " threads";
    EXPECT_TRUE(table(scan_program, {"-f", "tsv", "-b", base}, names) == expected)
        << "the base given, the same";
    for (const std::string& name : names) std::filesystem::remove(folder + "/" + name);
  }
}

// One .ycd file on standard input: from a pipe, read as a stream in pieces
// that cut words, and from a file, read where it lies.
TEST_F(YcdProgram, StandardInputCarriesOneFile) {
  digit_file("piece.ycd", read_file(hex_set + "2.ycd"));
  const std::vector<uint8_t> digits = random_stream(38, 2'000, 16);
  const std::string small = make_ycd_set("3", digits, 16, 2'000).front();
  digit_file("small.ycd", small);
  digit_file("small.txt", "3." + digits_text(digits));
  struct input_case {
    std::string name, bytes, options_limit, text;
    std::size_t paced;
  };
  const input_case cases[] = {
      {"a 4 KiB file through a pipe, 3 bytes at a time", small, "", "small.txt", 3},
      {"a 4 KiB file limited, through a pipe", small, "1001", "small.txt", 0},
  };
  for (const input_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {scan_program, "-q", "-f", "tsv", "-"};
    std::vector<std::string> text_argv = {scan_program, "-q", "-f", "tsv", "-b", "16", c.text};
    if (!c.options_limit.empty()) {
      argv.insert(argv.end(), {"-n", c.options_limit});
      text_argv.insert(text_argv.end(), {"-n", c.options_limit});
    }
    const std::string fifo = folder + "/pipe";
    std::filesystem::remove(fifo);
    const fifo_feeder feeder(fifo, c.bytes, c.paced);
    child_setup setup;
    setup.stdin_path = fifo;
    const program_output got = run_program(argv, folder, setup);
    EXPECT_EQ(got.exit_status, 0) << got.err;
    EXPECT_TRUE(got.out == run_program(text_argv, folder).out);
  }
  // Files joined on a pipe, a limit within the first's digits: the pipe is
  // read no further than it needs, and nothing past them is looked at.
  {
    const std::vector<std::string> set = make_ycd_set("3", digits, 16, 1'000);
    const std::string fifo = folder + "/pipe";
    std::filesystem::remove(fifo);
    const fifo_feeder feeder(fifo, set[0] + set[1]);
    child_setup setup;
    setup.stdin_path = fifo;
    const program_output got =
        run_program({scan_program, "-q", "-f", "tsv", "-n", "1000", "-"}, folder, setup);
    EXPECT_EQ(got.exit_status, 0) << got.err;
    EXPECT_EQ(
        got.out,
        run_program({scan_program, "-q", "-f", "tsv", "-b", "16", "-n", "1000", "small.txt"}, folder).out);
  }
  // The last file of the hex set alone is not BlockID 0: refused.
  child_setup setup;
  setup.stdin_path = folder + "/piece.ycd";
  const program_output alone = run_program({scan_program, "-q", "-"}, folder, setup);
  EXPECT_EQ(alone.exit_status, 1);
  EXPECT_NE(alone.err.find("standard input: the .ycd set given starts at BlockID 2"), std::string::npos)
      << alone.err;
}

// A fixture's file with `from` replaced by `to` (the first time it occurs).
std::string edited(std::string file, const std::string& from, const std::string& to) {
  const std::size_t at = file.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return file.replace(at, from.size(), to);
}

// The byte offset of the first word in a fixture's file: just past its NUL.
std::size_t words_start(const std::string& file) { return file.find('\0') + 1; }

struct refusal {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // named in this order
  std::vector<std::string> options;
  int status;
  std::string message;  // the whole line after "pidromes-scan: "
  bool through_stdin = false;
};

TEST_F(YcdProgram, EveryDamageAndEveryContradictingOptionIsRefusedInOneLine) {
  const std::string f0 = read_file(decimal_set + "0.ycd");
  const std::string f1 = read_file(decimal_set + "1.ycd");
  const std::string f2 = read_file(decimal_set + "2.ycd");
  const std::size_t w1 = words_start(f1);
  // The word holding digits 1,000,000 + 19 x 100 on, made no group of digits.
  std::string bad_word = f1;
  std::fill_n(bad_word.begin() + static_cast<std::ptrdiff_t>(w1 + std::size_t{8} * 100), 8, '\xff');
  const std::string bad_at = std::to_string(w1 + std::size_t{8} * 100);
  // The same in the first file, whose words a pipe gives.
  std::string bad_first = f0;
  std::fill_n(bad_first.begin() + static_cast<std::ptrdiff_t>(words_start(f0) + std::size_t{8} * 50'000), 8,
              '\xff');
  const std::string bad_first_at = std::to_string(words_start(f0) + std::size_t{8} * 50'000);
  std::string wrong_first = f0;
  wrong_first[words_start(f0)] = static_cast<char>(wrong_first[words_start(f0)] ^ 1);
  const std::string bad_word_line =
      ": the .ycd word 18446744073709551615 is no group of 19 decimal digits (it is 10^19 or more)";
  const std::string version_line = "the .ycd file's FileVersion is \"1.2.0\": only version 1.1.0 is read";
  const std::string huge_block = edited(f0, "Blocksize:\t1000000", "Blocksize:\t18446744073709551615");
  const std::string huge_line =
      "the .ycd file's Blocksize 18446744073709551615 is more than the 2^63 - 1 digits a set can hold";
  const std::string joined_line =
      "byte offset " + std::to_string(f0.size()) +
      ": another .ycd file follows this one's words: a set is read from its files, "
      "each named on its own";
  const refusal cases[] = {
      {"another version", {{"a.ycd", edited(f0, "1.1.0", "1.2.0")}}, {}, 1, "a.ycd: " + version_line},
      {"another version, through standard input",
       {{"a.ycd", edited(f0, "1.1.0", "1.2.0")}},
       {},
       1,
       "standard input: " + version_line,
       true},
      {"a truncated header",
       {{"a.ycd", f0.substr(0, 150)}},
       {},
       1,
       "a.ycd: byte offset 150: the file ends inside its .ycd header (it is truncated)"},
      {"a damaged header",
       {{"a.ycd", edited(f0, "EndHeader", "EndHeadex")}},
       {},
       1,
       "a.ycd: byte offset 193: the .ycd header's line \"EndHeadex\" is no Key:<TAB>value entry"},
      {"a Blocksize of 2^64 - 1", {{"a.ycd", huge_block}}, {}, 1, "a.ycd: " + huge_line},
      {"a Blocksize of 2^64 - 1, limited", {{"a.ycd", huge_block}}, {"-n", "5"}, 1, "a.ycd: " + huge_line},
      {"a Blocksize of 2^64 - 1, through standard input",
       {{"a.ycd", huge_block}},
       {},
       1,
       "standard input: " + huge_line,
       true},
      {"two files joined, through standard input",
       {{"a.ycd", f0 + f1}},
       {},
       1,
       "standard input: " + joined_line,
       true},
      {"two files joined, past the first's digits, through standard input",
       {{"a.ycd", f0 + f1}},
       {"-n", "1000001"},
       1,
       "standard input: " + joined_line,
       true},
      {"two files joined in one", {{"a.ycd", f0 + f1}}, {}, 1, "a.ycd: " + joined_line},
      {"another base in one file",
       {{"a.ycd", f0}, {"b.ycd", edited(f1, "Base:\t10", "Base:\t16")}, {"c.ycd", f2}},
       {},
       1,
       "b.ycd: its Base is 16 where BlockID 0's is 10: not one .ycd set"},
      {"another Blocksize",
       {{"a.ycd", f0}, {"b.ycd", f1}, {"c.ycd", edited(f2, "Blocksize:\t1000000", "Blocksize:\t1000001")}},
       {},
       1,
       "c.ycd: its Blocksize is 1000001 where BlockID 0's is 1000000: not one .ycd set"},
      {"other FirstDigits",
       {{"a.ycd", f0}, {"b.ycd", edited(f1, "3.14159", "3.14158")}},
       {},
       1,
       "b.ycd: its FirstDigits differ from BlockID 0's: not one .ycd set"},
      {"a BlockID missing",
       {{"a.ycd", f0}, {"c.ycd", f2}},
       {},
       1,
       "c.ycd: BlockID 1 is missing: the file given after BlockID 0 is BlockID 2"},
      {"a BlockID given twice",
       {{"a.ycd", f0}, {"b.ycd", f1}, {"b2.ycd", f1}},
       {},
       1,
       "b2.ycd: BlockID 1 is given twice"},
      {"no BlockID 0",
       {{"b.ycd", f1}},
       {},
       1,
       "b.ycd: the .ycd set given starts at BlockID 1: the file with BlockID 0 is missing"},
      {"a file cut in its words, whatever the limit",
       {{"a.ycd", f0}, {"b.ycd", f1.substr(0, w1 + std::size_t{8} * 1000 + 3)}},
       {"-n", "5"},
       1,
       "b.ycd: it holds 1000 whole words after its header, where its 1000000 digits need 52632 (the file is "
       "truncated)"},
      {"a file cut in its words, through standard input",
       {{"a.ycd", f0.substr(0, words_start(f0) + std::size_t{8} * 1000 + 3)}},
       {},
       1,
       "standard input: it holds 1000 whole words after its header, where its 1000000 digits need 52632 (the "
       "file is truncated)",
       true},
      {"a word of 10^19 or more",
       {{"a.ycd", f0}, {"b.ycd", bad_word}},
       {},
       1,
       "b.ycd: byte offset " + bad_at + bad_word_line},
      {"a word of 10^19 or more, through standard input",
       {{"a.ycd", bad_first}},
       {},
       1,
       "standard input: byte offset " + bad_first_at + bad_word_line,
       true},
      {"the first digits against FirstDigits",
       {{"a.ycd", wrong_first}},
       {},
       1,
       "a.ycd: its words disagree with its FirstDigits at digit 19 after the point"},
      {"a set and a text file",
       {{"a.ycd", f0}, {"t.txt", "3.14"}},
       {},
       1,
       "t.txt: a text file after .ycd files: a .ycd set is read on its own"},
      {"a text file and a set",
       {{"t.txt", "3.14"}, {"a.ycd", f0}},
       {},
       1,
       "a.ycd: a .ycd file after text files: a .ycd set is read on its own"},
      {"--raw", {{"a.ycd", f0}}, {"--raw"}, 2, "a.ycd: a .ycd file is read as such, not in raw mode"},
      {"--raw, through standard input",
       {{"a.ycd", f0}},
       {"--raw"},
       2,
       "standard input: a .ycd file is read as such, not in raw mode",
       true},
      {"another --base",
       {{"a.ycd", f0}, {"b.ycd", f1}},
       {"-b", "16"},
       2,
       "a.ycd: a .ycd set of base 10, not 16 as asked"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {scan_program, "-q"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    for (const auto& [name, bytes] : c.files) {
      digit_file(name, bytes);
      argv.push_back(name);
    }
    // Through a pipe, the stream's path.
    child_setup setup;
    std::optional<fifo_feeder> feeder;
    if (c.through_stdin) {
      argv.back() = "-";
      setup.stdin_path = folder + "/pipe";
      std::filesystem::remove(setup.stdin_path);
      feeder.emplace(setup.stdin_path, c.files.back().second);
    }
    const program_output got = run_program(argv, folder, setup);
    EXPECT_EQ(got.exit_status, c.status) << got.err;
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "pidromes-scan: " + c.message + "\n");
    for (const auto& file : c.files) std::filesystem::remove(folder + "/" + file.first);
  }
  // A limit stops in the word before the bad one: no word after it is read.
  digit_file("a.ycd", f0);
  digit_file("b.ycd", bad_word);
  const std::string before_it = std::to_string(1'000'000 + 19 * 100);
  EXPECT_EQ(run_program({scan_program, "-q", "-n", before_it, "a.ycd", "b.ycd"}, folder).exit_status, 0);
  const program_output past = run_program(
      {scan_program, "-q", "-n", std::to_string(1'000'000 + 19 * 100 + 1), "a.ycd", "b.ycd"}, folder);
  EXPECT_EQ(past.exit_status, 1);
  EXPECT_NE(past.err.find("b.ycd: "), std::string::npos);
  EXPECT_NE(past.err.find(bad_at), std::string::npos) << past.err << " should name byte offset " << bad_at;
}

}  // namespace
