// pidromes-plot (scripts/plot-table) run as a process on tables that
// pidromes-scan made: the chart drawn from each format, with the digits
// named in its title and the counts of 0 marked, and every refusal, with its
// one line, its status and the folder left as it was, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

const std::string scan_program = PIDROMES_SCAN_PATH;
const std::string plot_script = PIDROMES_PLOT_SCRIPT;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every regular file under `folder`, by its path there, with its bytes.
std::map<std::string, std::string> files_in(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), folder).string()] = read_file(entry.path().string());
  }
  return files;
}

// How many points gnuplot drew for the series whose key says `title`, its
// sample in the key included: the <use> elements in the groups it titles.
std::size_t points_of(const std::string& svg, const std::string& title) {
  std::size_t points = 0;
  const std::string heading = "<title>" + title + "</title>";
  for (std::size_t at = svg.find(heading); at != std::string::npos; at = svg.find(heading, at + 1)) {
    const std::size_t end = std::min(svg.find("<g id=\"gnuplot_plot_", at), svg.find("</svg>", at));
    for (std::size_t use = svg.find("<use ", at); use < end; use = svg.find("<use ", use + 1)) ++points;
  }
  return points;
}

class PlotProgram : public program_folder_test {
 protected:
  program_output plot(std::vector<std::string> args, const child_setup& setup = {}) {
    args.insert(args.begin(), {"/bin/sh", plot_script});
    return run_program(args, folder, setup);
  }
  // pidromes-scan's table of a digit file `name` holding `bytes`, with `args`.
  std::string table_of(const std::string& name, const std::string& bytes, std::vector<std::string> args) {
    digit_file(name, bytes);
    args.insert(args.begin(), scan_program);
    args.push_back(name);
    const program_output scanned = run_program(args, folder);
    EXPECT_EQ(scanned.exit_status, 0) << scanned.err;
    return scanned.out;
  }
  void expect_well_formed(const std::string& chart) {
    const program_output checked = run_program({"/usr/bin/xmllint", "--noout", chart}, folder);
    EXPECT_EQ(checked.exit_status, 0) << chart << ": " << checked.err;
  }
};

TEST_F(PlotProgram, ChartOfTheTable) {
  std::string digits = "3.";
  std::mt19937 generator(3);
  for (int i = 0; i < 200'000; ++i) digits += static_cast<char>('0' + generator() % 10);
  digit_file("table.tsv", table_of("input.txt", digits, {"--format", "tsv"}));

  const program_output drawn = plot({"table.tsv", "chart.svg"});
  EXPECT_EQ(drawn.exit_status, 0) << drawn.err;
  child_setup from_stdin;
  from_stdin.stdin_path = folder + "/table.tsv";
  EXPECT_EQ(plot({"piped.svg"}, from_stdin).exit_status, 0);
  for (const std::string chart : {"chart.svg", "piped.svg"}) {
    expect_well_formed(chart);
    const std::string svg = read_file(folder + "/" + chart);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("expected of random digits"), std::string::npos) << "the key names the lines";
    EXPECT_NE(svg.find("standard deviations"), std::string::npos) << "the band of chance is drawn";
  }
  EXPECT_NE(read_file(folder + "/chart.svg").find("Palindromes in table.tsv: 200,000 digits, base 10"),
            std::string::npos)
      << "the title names the input, the digits and the base";

  // A table where no length has a median gap, and one of earlier versions
  // with five columns, are charts too.
  digit_file("short.tsv", table_of("input.txt", "3.1221", {"--format", "tsv"}));
  digit_file("five.tsv",
             "length\tcount\tmedian_gap\tfirst_position\texpected_count\n2\t1\t\t2\t0.3\n3\t0\t\t\t0.2\n");
  for (const char* table : {"short.tsv", "five.tsv"}) {
    const program_output small = plot({table, "small.svg"});
    EXPECT_EQ(small.exit_status, 0) << table << ": " << small.err;
    EXPECT_EQ(run_program({"/usr/bin/xmllint", "--noout", "small.svg"}, folder).exit_status, 0) << table;
  }
  const program_output help = plot({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("Usage: "), std::string::npos) << help.out;

  const program_output no_gnuplot = run_program(
      {"/usr/bin/env", "PATH=/nonexistent", "/bin/sh", plot_script, "table.tsv", "none.svg"}, folder);
  EXPECT_EQ(no_gnuplot.exit_status, 1);
  EXPECT_NE(no_gnuplot.err.find("gnuplot is not installed"), std::string::npos) << no_gnuplot.err;
}

// The same table in each format the scan writes: JSON names the digit file,
// their number and base (and a limit) in the title, TSV and CSV the table's
// own file; a count of 0 is a point of its own, not left out.
TEST_F(PlotProgram, EachFormatNamesTheDigitsAndMarksCountsOfZero) {
  // 1221: lengths 2 and 4 have a palindrome, 3, 5 and 6 none.
  digit_file("short.json", table_of("short.txt", "3.1221\n", {"--format", "json"}));
  digit_file("short.tsv", table_of("short.txt", "3.1221\n", {"--format", "tsv"}));
  digit_file("short.csv", table_of("short.txt", "3.1221\n", {"--format", "csv"}));
  // 01101001 of 0110100111: 11 and 00, 101 and 010, 0110 and 1001; none of 5 or 6.
  digit_file("bits.json", table_of("bits.txt", "1.0110100111\n", {"-b", "2", "-n", "8", "-f", "json"}));
  struct chart_case {
    std::vector<std::string> args;
    std::string chart;  // empty: standard output
    std::string title;
    std::size_t zero_counts;
  };
  const std::vector<chart_case> cases = {
      {{"short.json"}, "short.svg", "Palindromes in short.txt: 4 digits, base 10", 3},
      {{"short.tsv", "tsv.svg"}, "tsv.svg", "Palindromes in short.tsv: 4 digits, base 10", 3},
      {{"short.csv", "csv.svg"}, "csv.svg", "Palindromes in short.csv: 4 digits, base 10", 3},
      {{"bits.json", "-"}, "", "Palindromes in the first 8 digits of bits.txt, base 2", 2},
  };
  for (const chart_case& c : cases) {
    const auto before = files_in(folder);
    const program_output drawn = plot(c.args);
    EXPECT_EQ(drawn.exit_status, 0) << c.args[0] << ": " << drawn.err;
    EXPECT_EQ(drawn.err, "") << c.args[0];
    std::string svg = drawn.out;
    if (!c.chart.empty()) {
      EXPECT_EQ(drawn.out, "") << c.args[0];
      svg = read_file(folder + "/" + c.chart);
      expect_well_formed(c.chart);
    } else {
      EXPECT_EQ(files_in(folder), before) << "standard output only";
    }
    EXPECT_NE(svg.find(">" + c.title + "<"), std::string::npos) << c.args[0] << " wants " << c.title;
    EXPECT_EQ(points_of(svg, "count 0 (at the tick 0)"), c.zero_counts + 1)
        << c.args[0] << ": and one in the key";
    EXPECT_NE(svg.find("<text><tspan font-family=\"sans\" >0</tspan></text>"), std::string::npos)
        << c.args[0] << ": the tick of 0";
  }
}

// An existing chart is overwritten when it is one this program made, any
// other file only when told.
TEST_F(PlotProgram, OverwritesItsOwnChartsAndOtherFilesOnlyWhenForced) {
  digit_file("short.json", table_of("short.txt", "3.1221", {"--format", "json"}));
  digit_file("other.json", table_of("other.txt", "3.12321", {"--format", "json"}));
  ASSERT_EQ(plot({"short.json", "chart.svg"}).exit_status, 0);
  const program_output again = plot({"other.json", "chart.svg"});
  EXPECT_EQ(again.exit_status, 0) << again.err;
  EXPECT_NE(read_file(folder + "/chart.svg").find("Palindromes in other.txt"), std::string::npos);

  digit_file("notes.txt", "not a chart\n");
  const program_output forced = plot({"--force", "short.json", "notes.txt"});
  EXPECT_EQ(forced.exit_status, 0) << forced.err;
  EXPECT_EQ(read_file(folder + "/notes.txt").rfind("<?xml", 0), 0U);

  // PNG and PDF charts bear their own mark: made here, they are overwritten;
  // a file of the same kind made elsewhere is not.
  for (const std::string chart : {"chart.png", "chart.pdf"}) {
    ASSERT_EQ(plot({"short.json", chart}).exit_status, 0) << chart;
    const program_output redrawn = plot({"other.json", chart});
    EXPECT_EQ(redrawn.exit_status, 0) << chart << ": " << redrawn.err;
    const std::string bytes = read_file(folder + "/" + chart);
    digit_file(chart, bytes.substr(0, bytes.size() / 2));  // no longer ends with the mark
    const program_output foreign = plot({"other.json", chart});
    EXPECT_EQ(foreign.exit_status, 1) << chart;
    EXPECT_NE(foreign.err.find("not a chart made by pidromes-plot"), std::string::npos) << foreign.err;
  }
}

// Each output format by the chart's ending, from a table of one row, which
// gnuplot's log scales once failed on, and of a normal scan.
TEST_F(PlotProgram, DrawsSvgPngAndPdfByTheChartsEnding) {
  digit_file("one.tsv",
             "length\tcount\tmedian_gap\tfirst_position\texpected_count\texpected_sd\tz_score\n"
             "2\t5\t3\t1\t5.4\t2.2\t-0.18\n");
  digit_file("short.json", table_of("short.txt", "3.1221", {"--format", "json"}));
  struct format_case {
    std::string chart;
    std::string starts;  // the format's signature
    std::string mark;    // the mark of a chart made here, found near the end (or the start: SVG)
  };
  const std::vector<format_case> cases = {
      {"chart.svg", "<?xml", "<!-- Chart made by pidromes-plot, which may overwrite this file. -->"},
      {"chart.SVG", "<?xml", "<!-- Chart made by pidromes-plot, which may overwrite this file. -->"},
      {"chart.png", "\x89PNG\r\n", std::string("tEXtComment\0Chart made by pidromes-plot", 39)},
      {"chart.PNG", "\x89PNG\r\n", std::string("tEXtComment\0Chart made by pidromes-plot", 39)},
      {"chart.pdf", "%PDF-", "%%EOF\n%Chart made by pidromes-plot, which may overwrite this file.\n"},
  };
  for (const std::string table : {"one.tsv", "short.json"}) {
    for (const format_case& c : cases) {
      const program_output drawn = plot({table, c.chart});
      ASSERT_EQ(drawn.exit_status, 0) << table << " " << c.chart << ": " << drawn.err;
      EXPECT_EQ(drawn.err, "");
      const std::string bytes = read_file(folder + "/" + c.chart);
      EXPECT_EQ(bytes.rfind(c.starts, 0), 0U) << table << " " << c.chart;
      EXPECT_NE(bytes.find(c.mark), std::string::npos) << table << " " << c.chart;
      std::filesystem::remove(folder + "/" + c.chart);
    }
  }
  // The PNG stays a PNG a checker accepts: its mark is a chunk with its CRC, before the end.
  ASSERT_EQ(plot({"one.tsv", "one.png"}).exit_status, 0);
  const std::string png = read_file(folder + "/one.png");
  EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
  const program_output described = run_program({"/usr/bin/file", "-b", "one.png"}, folder);
  EXPECT_EQ(described.out.rfind("PNG image data, 1200 x 800", 0), 0U) << described.out;
  // A single argument of each ending is the chart of the table on standard input.
  child_setup from_stdin;
  from_stdin.stdin_path = folder + "/one.tsv";
  EXPECT_EQ(plot({"piped.pdf"}, from_stdin).exit_status, 0);
  EXPECT_EQ(read_file(folder + "/piped.pdf").rfind("%PDF-", 0), 0U);

  const program_output version = plot({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, std::string("pidromes-plot ") + PIDROMES_VERSION + "\n");
}

// A title too long for one line (a set of files named by full paths) is
// broken into lines of at most 96 characters, three at most, the last of
// them "..." and the title's end when there would be more.
TEST_F(PlotProgram, LongTitlesAreBrokenIntoLinesThatFit) {
  const std::string records =
      "\"records\": [{\"length\": 2, \"count\": 1, \"median_gap\": null, \"first_position\": 2,"
      " \"expected_count\": 0.3, \"expected_sd\": 0.5, \"z_score\": 1.4}]}";
  const std::string folder_name = "/home/someone/research/constants/pi/published-sets/";
  const std::string two = "{\"files\": [\"" + folder_name + "Pi - Dec - Chudnovsky - 0.ycd\", \"" +
                          folder_name + "Pi - Dec - Chudnovsky - 1.ycd\"], \"digits\": 4, \"base\": 10, " +
                          records;
  const std::string one_word =
      "{\"file\": \"" + std::string(400, 'x') + "\", \"digits\": 4, \"base\": 10, " + records;
  digit_file("two.json", two);
  digit_file("word.json", one_word);
  struct title_case {
    std::string table;
    std::vector<std::string> lines;
  };
  const std::vector<title_case> cases = {
      {"two.json",
       {"Palindromes in " + folder_name + "Pi - Dec - Chudnovsky - 0.ycd",
        "and " + folder_name + "Pi - Dec - Chudnovsky - 1.ycd: 4 digits,", "base 10"}},
      {"word.json",
       {"Palindromes in " + std::string(81, 'x'), std::string(96, 'x'),
        "... " + std::string(73, 'x') + ": 4 digits, base 10"}},
  };
  for (const title_case& c : cases) {
    const program_output drawn = plot({c.table, "-"});
    ASSERT_EQ(drawn.exit_status, 0) << drawn.err;
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      EXPECT_LE(line.size(), 96U);
      at = drawn.out.find(">" + line + "<", at);
      EXPECT_NE(at, std::string::npos) << c.table << ": no line " << line;
    }
  }
}

// Every way to get it wrong: one line that names the program, status 2 for a
// command line that can't be followed and 1 for the rest, and no file made
// or changed.
TEST_F(PlotProgram, RefusalsSayWhyInOneLineAndTouchNothing) {
  const std::string tsv = table_of("short.txt", "3.1221", {"--format", "tsv"});
  digit_file("table.tsv", tsv);
  digit_file("table.json", table_of("short.txt", "3.1221", {"--format", "json"}));
  digit_file("people.txt", table_of("short.txt", "3.1221", {}));
  digit_file("notes.txt", "notes, not a chart\n");
  digit_file("drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
  digit_file("empty.tsv", "");
  digit_file("bad row.tsv", tsv + "8\tmany\t\t\t0\t0\t\n");
  digit_file("headless.json", "{\"records\": []}\n");
  std::filesystem::create_directory(folder + "/folder");

  const std::string usage =
      "; usage: pidromes-plot [--force] TABLE [CHART]  or  ... | pidromes-plot [--force] CHART "
      "(--help tells more)\n";
  const std::string never_the_table =
      ": is the table being drawn, which is never overwritten; name another chart\n";
  const std::string not_a_table = ": not a pidromes-scan table in JSON, TSV or CSV";
  const std::string not_a_chart =
      ": exists and is not a chart made by pidromes-plot; --force overwrites it\n";
  enum class input { none, table, terminal };
  struct refusal {
    std::vector<std::string> args;
    input in;
    int status;
    std::string message;
  };
  const std::vector<refusal> refusals = {
      {{}, input::none, 2, "pidromes-plot: no table given" + usage},
      {{"--bogus", "table.tsv"}, input::none, 2, "pidromes-plot: unknown option --bogus" + usage},
      // -f is pidromes-scan's --format: it means nothing else here.
      {{"-f", "table.tsv", "chart.svg"}, input::none, 2, "pidromes-plot: unknown option -f" + usage},
      // A table on standard input beside a named one would be left unread.
      {{"table.json"},
       input::table,
       2,
       "pidromes-plot: standard input carries a table while table.json is named: give - to chart standard "
       "input, or </dev/null" +
           usage},
      // The table is never the chart, however named, forced or not.
      {{"table.tsv", "table.tsv"}, input::none, 1, "pidromes-plot: table.tsv" + never_the_table},
      {{"--force", "table.tsv", "./table.tsv"},
       input::none,
       1,
       "pidromes-plot: ./table.tsv" + never_the_table},
      {{"--force", "notes.txt", "notes.txt"}, input::none, 1, "pidromes-plot: notes.txt" + never_the_table},
      {{"table.tsv", "a.svg", "b.svg"}, input::none, 2, "pidromes-plot: too many arguments" + usage},
      {{"-"},
       input::table,
       2,
       "pidromes-plot: name the chart that the table from standard input makes" + usage},
      // The table would come from a terminal: refused rather than waited for.
      {{"chart.svg"},
       input::terminal,
       2,
       "pidromes-plot: the table would be read from standard input, which is a terminal" + usage},
      {{"-", "chart.svg"},
       input::terminal,
       2,
       "pidromes-plot: the table would be read from standard input, which is a terminal" + usage},
      {{"nosuch.tsv"}, input::none, 1, "pidromes-plot: nosuch.tsv: no such table file\n"},
      {{"nosuch.tsv", "chart.svg"}, input::none, 1, "pidromes-plot: nosuch.tsv: no such table file\n"},
      {{"folder", "chart.svg"}, input::none, 1, "pidromes-plot: folder: is a directory, not a table\n"},
      {{"empty.tsv"}, input::none, 1, "pidromes-plot: empty.tsv: empty, not a pidromes-scan table\n"},
      {{"people.txt"}, input::none, 1, "pidromes-plot: people.txt" + not_a_table + "\n"},
      {{"bad row.tsv"}, input::none, 1, "pidromes-plot: bad row.tsv" + not_a_table + "\n"},
      {{"headless.json"},
       input::none,
       1,
       "pidromes-plot: headless.json" + not_a_table + " (no digits, base and records)\n"},
      {{"chart.svg"}, input::none, 1, "pidromes-plot: standard input: empty, not a pidromes-scan table\n"},
      // Files that are not its charts, whatever they are called.
      {{"table.tsv", "notes.txt"}, input::none, 1, "pidromes-plot: notes.txt" + not_a_chart},
      {{"table.tsv", "drawing.svg"}, input::none, 1, "pidromes-plot: drawing.svg" + not_a_chart},
      {{"drawing.svg"}, input::table, 1, "pidromes-plot: drawing.svg" + not_a_chart},
      {{"-", "table.json"}, input::table, 1, "pidromes-plot: table.json" + not_a_chart},
      {{"table.tsv", "folder"}, input::none, 1, "pidromes-plot: folder: is a directory, not a chart\n"},
      {{"table.tsv", "nowhere/chart.svg"},
       input::none,
       1,
       "pidromes-plot: nowhere/chart.svg: can't write the chart: no folder nowhere\n"},
      {{"table.tsv", "/dev/full"}, input::none, 1, "pidromes-plot: /dev/full: can't write the chart\n"},
  };
  const auto before = files_in(folder);
  for (const refusal& r : refusals) {
    std::string shown;
    for (const std::string& arg : r.args) shown += " '" + arg + "'";
    const terminal_input terminal;
    child_setup setup;
    if (r.in == input::table) setup.stdin_path = folder + "/table.tsv";
    if (r.in == input::terminal) setup.stdin_path = terminal.path();
    const program_output refused = plot(r.args, setup);
    EXPECT_EQ(refused.exit_status, r.status) << shown;
    EXPECT_EQ(refused.err, r.message) << shown;
    EXPECT_EQ(refused.out, "") << shown;
    EXPECT_EQ(files_in(folder), before) << shown << ": no file made or changed";
  }
  // The same from a pipe, as `pidromes-scan ... | pidromes-plot pi.json` gives.
  const program_output piped =
      run_program({"/bin/sh", "-c", "cat table.tsv | /bin/sh \"$0\" table.json", plot_script}, folder);
  EXPECT_EQ(piped.exit_status, 2);
  EXPECT_EQ(
      piped.err,
      "pidromes-plot: standard input carries a table while table.json is named: give - to chart standard "
      "input, or </dev/null" +
          usage);
  EXPECT_EQ(files_in(folder), before);
}

}  // namespace
