// pidromes-scan on palindromes longer than what a stream keeps, in a build
// whose blocks and history are small (pidromes-scan-small-sizes) so that
// small files cross them: a regular file is read back and gives the table
// of the build that holds the whole file in one round; standard input, which
// can't be read back, is refused with a message naming the palindrome.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated_streams.h"
#include "program_run.h"

namespace {

const std::string scan_program = PIDROMES_SCAN_PATH;
const std::string small_rounds = PIDROMES_SCAN_SMALL_SIZES_PATH;

std::string digit_text(const std::vector<uint8_t>& symbols, const std::string& integer_part) {
  std::string text = integer_part;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    text += static_cast<char>('0' + symbols[i]);
    if (i % 100 == 99) text += '\n';
  }
  return text;
}

using ScanReadBack = program_folder_test;

// 300,000 digits hold one round of the plain build, so its table holds
// every palindrome; the small rounds read back the mirror, the Fibonacci
// word's nested palindromes, a mirror of a run, and digits dense in long
// palindromes whose long centres cross many blocks.
TEST_F(ScanReadBack, RegularFileGivesTheTableOfOneRound) {
  struct file_case {
    std::string name;
    std::vector<uint8_t> digits;
    std::string base;
  };
  std::vector<uint8_t> mirror = random_stream(3, 300'000, 10);
  plant_mirror(mirror, 150'000, 110'000);
  std::vector<uint8_t> run_mirror = random_stream(4, 300'000, 10);
  plant_run(run_mirror, 60'000, 5'000, 7);
  plant_mirror(run_mirror, 200'000, 140'000);
  const file_case cases[] = {
      {"mirror", mirror, "10"},
      {"Fibonacci word", fibonacci_word(300'000), "2"},
      {"mirror of a run", run_mirror, "10"},
      {"Fibonacci pieces", word_pieces(5, 300'000, 2'000, fibonacci_word(310'000)), "10"},
      {"Thue-Morse pieces", word_pieces(6, 300'000, 2'000, thue_morse_word(310'000)), "10"},
      {"runs of growing length", growing_runs(300'000), "10"}};
  for (const file_case& c : cases) {
    digit_file("digits.txt", digit_text(c.digits, c.base == "2" ? "1." : "3."));
    const program_output whole =
        run_program({scan_program, "-q", "-b", c.base, "-f", "tsv", "digits.txt"}, folder);
    const program_output read_back =
        run_program({small_rounds, "-q", "-b", c.base, "-f", "tsv", "-j", "2", "digits.txt"}, folder);
    ASSERT_EQ(whole.exit_status, 0) << whole.err;
    EXPECT_EQ(read_back.exit_status, 0) << c.name << ": " << read_back.err;
    EXPECT_EQ(read_back.err, "");
    EXPECT_TRUE(read_back.out == whole.out) << c.name;  // megabytes: not printed
  }
  // The same mirror cut into three files, inside its left half and just
  // past its centre: reading back crosses from one file into the next.
  const std::string mirror_text = digit_text(mirror, "3.");
  digit_file("digits.txt", mirror_text);
  digit_file("a.txt", mirror_text.substr(0, 60'000));
  digit_file("b.txt", mirror_text.substr(60'000, 92'000));
  digit_file("c.txt", mirror_text.substr(152'000));
  const program_output pieces =
      run_program({small_rounds, "-q", "-f", "tsv", "-j", "2", "a.txt", "b.txt", "c.txt"}, folder);
  const program_output whole_tsv = run_program({scan_program, "-q", "-f", "tsv", "digits.txt"}, folder);
  EXPECT_EQ(pieces.exit_status, 0) << pieces.err;
  EXPECT_TRUE(pieces.out == whole_tsv.out);
  // The mirror's own row, by hand: one palindrome of 220,000 digits, from digit 40,001.
  digit_file("digits.txt", digit_text(mirror, "3."));
  const program_output mirror_table = run_program({small_rounds, "-q", "-f", "tsv", "digits.txt"}, folder);
  EXPECT_NE(mirror_table.out.find("\n220000\t1\t\t40001\t"), std::string::npos);
  EXPECT_NE(mirror_table.out.find("\n220001\t0\t\t\t"), std::string::npos);
  EXPECT_NE(mirror_table.out.find("\n220002\t0\t\t\t"), std::string::npos);
}

// 3,000,000 digits with a palindrome of 2,200,000 around their middle,
// through a pipe: refused, with the centre named and a digit its left half
// reaches (where the stream's rounds fell decides which), and the advice.
TEST_F(ScanReadBack, StandardInputRefusedNamingThePalindrome) {
  std::vector<uint8_t> digits = random_stream(9, 3'000'000, 10);
  plant_mirror(digits, 1'500'000, 1'100'000);
  const fifo_feeder feeder(folder + "/pipe", digit_text(digits, "3."), 16384);
  child_setup from_pipe;
  from_pipe.stdin_path = folder + "/pipe";
  const program_output result = run_program({small_rounds, "-q", "-"}, folder, from_pipe);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  const std::string prefix =
      "pidromes-scan: standard input: a palindrome centred between digits 1500000 and 1500001 reaches back "
      "to digit ";
  const std::string suffix =
      " or further, past the digits kept in memory, and this input can't be read again: give the digits as a "
      "regular file to count it\n";
  ASSERT_EQ(result.err.substr(0, prefix.size()), prefix) << result.err;
  ASSERT_GT(result.err.size(), prefix.size() + suffix.size());
  EXPECT_EQ(result.err.substr(result.err.size() - suffix.size()), suffix) << result.err;
  const std::string reached =
      result.err.substr(prefix.size(), result.err.size() - prefix.size() - suffix.size());
  ASSERT_EQ(reached.find_first_not_of("0123456789"), std::string::npos) << result.err;
  EXPECT_GT(std::stoull(reached), 400'000U);  // inside the palindrome, which starts at digit 400,001
  EXPECT_LE(std::stoull(reached), 1'500'000U);
}

}  // namespace
