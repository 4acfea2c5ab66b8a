// pidromes-scan-mpi run by mpirun on 1 to 4 ranks against pidromes-scan in
// one process, byte for byte: generated digit files whose palindromes and
// runs of one digit straddle every rank's edge and every file's edge, some
// longer than a rank's digits (so that ranks read back and forward into
// the others' bytes), in a build with small rounds (as billions of digits
// would cross them); white space, several files cut at awkward places,
// --limit and --raw. Then the failures: a bad byte in a later file, inputs
// that can't be divided, and a rank that fails in each step, each ending
// the job with one message and no table. Last, --checkpoint: jobs killed
// right after a rank's checkpoint and run again, and the rank files a job
// refuses to take up.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "address_sanitizer.h"
#include "generated_streams.h"
#include "program_run.h"
#include "ycd_writer.h"

namespace {

const std::string scan_program = PIDROMES_SCAN_PATH;
const std::string mpi_program = PIDROMES_SCAN_MPI_PATH;
const std::string mpi_test_program = PIDROMES_SCAN_MPI_SMALL_SIZES_PATH;  // small blocks

// Open MPI's session files of this test process, in a folder of its own: the jobs of tests run side
// by side otherwise share one, and a job ending can remove it under another one starting.
struct session_folder {
  std::string path = make_folder();
  session_folder() = default;
  session_folder(const session_folder&) = delete;
  session_folder& operator=(const session_folder&) = delete;
  ~session_folder() { remove_folder(path); }
};

// mpirun on this machine, however many cores it has and whoever runs the tests (CI runs them as
// root, which mpirun refuses unless told), with only the program's own messages on standard error.
// Every rank is on this machine: shared memory alone carries their messages, as the README suggests
// for small jobs (probing for interconnects costs each short job a quarter of its time).
std::vector<std::string> mpirun_here() {
  static const session_folder sessions;
  return {MPIEXEC_PATH,
          "--allow-run-as-root",
          "--oversubscribe",
          "--quiet",
          "--mca",
          "pml",
          "ob1",
          "--mca",
          "btl",
          "self,vader",
          "--mca",
          "orte_tmpdir_base",
          sessions.path};
}

// mpirun_here with `ranks` ranks.
std::vector<std::string> mpirun(int ranks, const std::string& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& exported = {}) {
  std::vector<std::string> argv = mpirun_here();
  argv.insert(argv.end(), {"-np", std::to_string(ranks)});
  for (const std::string& variable : exported) argv.insert(argv.end(), {"-x", variable});
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::vector<std::string> joined(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

// The JSON header names the program that made the table.
std::string as_one_process(std::string json) {
  const std::string mpi = "\"program\":\"pidromes-scan-mpi ";
  const std::size_t at = json.find(mpi);
  if (at != std::string::npos) json.replace(at, mpi.size(), "\"program\":\"pidromes-scan ");
  return json;
}

enum class layout { plain, groups_of_ten, crlf_lines };

// Where the bytes of `size` are divided among 2, 3 and 4 ranks.
std::vector<std::size_t> rank_edges(std::size_t size) {
  std::vector<std::size_t> edges;
  for (std::size_t ranks = 2; ranks <= 4; ++ranks)
    for (std::size_t r = 1; r < ranks; ++r) edges.push_back(size / ranks * r + size % ranks * r / ranks);
  return edges;
}

struct digit_file_case {
  std::string name;
  unsigned base;
  layout form;
  std::size_t digits;
  std::vector<std::string> options;  // beyond --base and --format
  // Cuts into files, in bytes of the whole text: after the integer part,
  // in the middle of the long mirror, and between a CR and its LF.
  bool cut = false;
};

struct generated_text {
  std::string bytes;
  std::vector<std::size_t> cuts;
};

// "3." (or "1." in base 2) and `digits` random digits of the base laid out
// as asked, with a mirror longer than any rank's share of 4 centred at a
// third, a run of one digit over a fifth near the end, and runs of 301 of
// one digit centred on every rank edge of 2, 3 and 4 ranks and on every cut.
generated_text make_text(const digit_file_case& c, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<char> digits(c.digits);
  for (char& d : digits) d = static_cast<char>('0' + generator() % c.base);
  const std::size_t centre = c.digits / 3;
  const std::size_t half = c.digits * 3 / 10;  // longer than a quarter
  for (std::size_t i = 0; i < half && i < centre && centre + i < c.digits; ++i)
    digits[centre + i] = digits[centre - 1 - i];
  for (std::size_t i = c.digits * 3 / 4; i < c.digits * 19 / 20; ++i) digits[i] = '1';

  generated_text text;
  text.bytes = c.base > 3 ? "3." : "1.";
  std::size_t crlf_cut = 0;
  std::size_t mirror_cut = 0;
  for (std::size_t i = 0; i < c.digits; ++i) {
    if (i == centre - half / 2) mirror_cut = text.bytes.size();
    text.bytes += digits[i];
    if (c.form == layout::groups_of_ten && i % 10 == 9) text.bytes += i % 100 == 99 ? '\n' : ' ';
    if (c.form == layout::crlf_lines && i % 60 == 59) {
      text.bytes += "\r\n";
      if (crlf_cut == 0 && i > c.digits / 2) crlf_cut = text.bytes.size() - 1;
    }
  }
  if (c.cut) text.cuts = {2, mirror_cut};
  if (c.cut && crlf_cut != 0) text.cuts.push_back(crlf_cut);
  // Runs of one digit across each edge: its digits overwritten, its white space kept.
  std::vector<std::size_t> edges = rank_edges(text.bytes.size());
  edges.insert(edges.end(), text.cuts.begin(), text.cuts.end());
  for (const std::size_t edge : edges) {
    for (std::size_t at = edge > 150 ? edge - 150 : 2; at < edge + 151 && at < text.bytes.size(); ++at) {
      if (at >= 2 && text.bytes[at] >= '0' && text.bytes[at] <= '9') text.bytes[at] = '0';
    }
  }
  return text;
}

using ScanMpi = program_folder_test;

// Writes `text` as one file or as the pieces its cuts make; returns their names.
std::vector<std::string> write_pieces(const std::string& folder, const generated_text& text) {
  std::vector<std::string> names;
  std::size_t from = 0;
  std::vector<std::size_t> ends = text.cuts;
  ends.push_back(text.bytes.size());
  for (const std::size_t end : ends) {
    names.push_back("piece-" + std::to_string(names.size()) + ".txt");
    write_file(folder + "/" + names.back(), text.bytes.substr(from, end - from));
    from = end;
  }
  return names;
}

TEST_F(ScanMpi, SameTableAsOneProcessOnOneToFourRanks) {
  const std::vector<digit_file_case> cases = {
      {"decimals", 10, layout::plain, 240'000, {}},
      {"groups of ten in pieces", 10, layout::groups_of_ten, 200'000, {}, true},
      {"CR LF lines in pieces", 10, layout::crlf_lines, 200'000, {}, true},
      {"base 2 in pieces", 2, layout::groups_of_ten, 300'000, {}, true},
      {"limit inside the mirror", 10, layout::crlf_lines, 200'000, {"--limit", "100000"}, true},
      {"limit on rank 0's share", 10, layout::plain, 200'000, {"--limit", "30000"}},
      {"raw", 10, layout::plain, 200'000, {"--raw"}, true},
      {"two digits", 10, layout::plain, 2, {}},
  };
  uint32_t seed = 1;
  for (const digit_file_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> files = write_pieces(folder, make_text(c, seed++));
    const std::vector<std::string> options = joined({"--base", std::to_string(c.base)}, c.options);
    for (const std::string format : {"tsv", "json"}) {
      const std::vector<std::string> args = joined(joined(options, {"--format", format}), files);
      const program_output expected = run_program(joined({scan_program}, args), folder);
      ASSERT_EQ(expected.exit_status, 0) << expected.err;
      for (int ranks = 1; ranks <= 4; ++ranks) {
        // JSON on two ranks suffices: the records are the TSV's. Under the
        // sanitizers, one rank and an odd split.
        if (format == std::string("json") && ranks != 2) continue;
        if (format == std::string("tsv") && under_address_sanitizer && ranks % 2 == 0) continue;
        const program_output got = run_program(mpirun(ranks, mpi_test_program, args), folder);
        EXPECT_EQ(got.exit_status, 0) << ranks << " ranks, " << format << ": " << got.err;
        EXPECT_EQ(got.err, "") << ranks << " ranks, " << format;
        EXPECT_EQ(as_one_process(got.out), expected.out) << ranks << " ranks, " << format;
      }
    }
  }
}

// Inputs smaller than the ranks, empty files, a last rank whose bytes hold
// no digit, a bad byte in the integer part's bytes, with and without a
// limit: the same table, or the same message, as one process.
TEST_F(ScanMpi, TinyAndEmptyInputs) {
  digit_file("empty.txt", "");
  digit_file("point.txt", "3.");
  digit_file("short.txt", "3.1221");
  digit_file("blank-tail.txt", "3." + std::string(300, '7') + std::string(400, ' '));
  digit_file("bad-start.txt", "3,14159");
  const std::vector<std::vector<std::string>> runs = {
      {"empty.txt"},
      {"point.txt", "empty.txt"},
      {"short.txt"},
      {"blank-tail.txt", "empty.txt"},
      {"empty.txt", "blank-tail.txt", "short.txt"},
      {"--limit", "0", "short.txt"},
      {"--limit", "3", "point.txt", "short.txt"},
      {"bad-start.txt"},
      {"--limit", "1", "bad-start.txt"},
  };
  for (const std::vector<std::string>& files : runs) {
    const std::vector<std::string> args = joined({"--format", "tsv"}, files);
    const program_output expected = run_program(joined({scan_program}, args), folder);
    const program_output got = run_program(mpirun(4, mpi_test_program, args), folder);
    EXPECT_EQ(got.exit_status, expected.exit_status) << files.back();
    EXPECT_EQ(got.out, expected.out) << files.back();
    // The same messages and notes (an input without digits, files out of order), in the MPI
    // program's name.
    const std::string name = "pidromes-scan";
    EXPECT_EQ(got.err, expected.err.empty() ? "" : name + "-mpi" + expected.err.substr(name.size()))
        << files.back();
  }
}

// The build that is installed, with its rounds of 8 Mi digits: every rank
// but the last reads forward to the stream's end before its last centres
// are decided.
TEST_F(ScanMpi, InstalledBuildGivesTheSameTable) {
  const std::vector<std::string> files =
      write_pieces(folder, make_text({"", 10, layout::groups_of_ten, 300'000, {}, true}, 40));
  const std::vector<std::string> args = joined({"--format", "tsv"}, files);
  const program_output expected = run_program(joined({scan_program}, args), folder);
  const program_output got = run_program(mpirun(3, mpi_program, args), folder);
  EXPECT_EQ(got.exit_status, 0) << got.err;
  EXPECT_EQ(got.out, expected.out);
}

// More threads asked for than the cores a rank may run on (more than the
// machine has, here) are run, with a note from rank 0 on how to give the
// rank more cores; without -j, a rank takes no more threads than its cores.
TEST_F(ScanMpi, ThreadsBeyondTheRanksCoresAreNoted) {
  const std::vector<std::string> files =
      write_pieces(folder, make_text({"", 10, layout::plain, 100'000, {}, false}, 31));
  const program_output expected = run_program(joined({scan_program, "--format", "tsv"}, files), folder);
  ASSERT_EQ(expected.exit_status, 0) << expected.err;
  const std::string many = std::to_string(std::thread::hardware_concurrency() + 1);
  const program_output noted =
      run_program(mpirun(2, mpi_test_program, joined({"--format", "tsv", "-j", many}, files)), folder);
  EXPECT_EQ(noted.exit_status, 0) << noted.err;
  EXPECT_EQ(noted.out, expected.out);
  EXPECT_EQ(noted.err.rfind("pidromes-scan-mpi: note: rank 0 may run on ", 0), 0U) << noted.err;
  EXPECT_NE(noted.err.find("for " + many +
                           " threads: give mpirun --bind-to none, or --map-by slot:PE=" + many + "\n"),
            std::string::npos)
      << noted.err;
  EXPECT_EQ(std::count(noted.err.begin(), noted.err.end(), '\n'), 1) << "one rank's note: " << noted.err;
}

// -o FILE: rank 0 writes the table to FILE itself, as pidromes-scan
// writes it, and nothing reaches standard output.
TEST_F(ScanMpi, OutputOptionHasRankZeroWriteTheFile) {
  const std::vector<std::string> files =
      write_pieces(folder, make_text({"", 10, layout::plain, 200'000, {}, true}, 30));
  const program_output expected = run_program(joined({scan_program, "--format", "tsv"}, files), folder);
  ASSERT_EQ(expected.exit_status, 0) << expected.err;
  const program_output got =
      run_program(mpirun(2, mpi_test_program, joined({"--format", "tsv", "-o", "table.tsv"}, files)), folder);
  EXPECT_EQ(got.exit_status, 0) << got.err;
  EXPECT_EQ(got.out, "");
  std::ifstream written(folder + "/table.tsv", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()),
            expected.out);
}

// A bad byte in the last of three files, on the last rank's share: one
// message, the one pidromes-scan gives (its file and offset there), and
// nothing on standard output; a limit short of it reads no further, as in
// one process.
TEST_F(ScanMpi, BadByteInALaterFileEndsTheJob) {
  generated_text text = make_text({"", 10, layout::groups_of_ten, 100'000, {}, true}, 50);
  const std::size_t bad = text.bytes.size() - 1000;
  text.bytes[bad] = text.bytes[bad] == ' ' ? '#' : 'x';
  const std::vector<std::string> files = write_pieces(folder, text);
  const program_output expected = run_program(joined({scan_program}, files), folder);
  ASSERT_EQ(expected.exit_status, 1);
  ASSERT_NE(expected.err.find(files.back() + ": byte offset "), std::string::npos) << expected.err;
  for (const int ranks : {1, 3, 4}) {
    const program_output got = run_program(mpirun(ranks, mpi_test_program, files), folder);
    EXPECT_EQ(got.exit_status, 1) << ranks << " ranks";
    EXPECT_EQ(got.out, "") << ranks << " ranks";
    EXPECT_EQ(got.err, "pidromes-scan-mpi" + expected.err.substr(std::string("pidromes-scan").size()))
        << ranks << " ranks";
  }
  const std::vector<std::string> short_of_it = joined({"--format", "tsv", "--limit", "90000"}, files);
  const program_output limited = run_program(joined({scan_program}, short_of_it), folder);
  ASSERT_EQ(limited.exit_status, 0);
  const program_output got = run_program(mpirun(4, mpi_test_program, short_of_it), folder);
  EXPECT_EQ(got.exit_status, 0) << got.err;
  EXPECT_EQ(got.out, limited.out);
}

// What can't be divided among ranks, or read at all: one line, printed
// once whatever the ranks, and the status pidromes-scan would give.
TEST_F(ScanMpi, InputsThatCantBeDividedAreRefused) {
  digit_file("pi.txt", "3.14159265358979323846");
  ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((folder + "/folder").c_str(), 0700), 0);
  struct refusal {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::string standard_input =
      "pidromes-scan-mpi: standard input can't be divided among ranks: name regular files (or pipe it to "
      "pidromes-scan -)\n";
  const std::vector<refusal> refusals = {
      {{}, 2, standard_input},
      {{"pi.txt", "-"}, 2, standard_input},
      {{"pi.txt", "pipe"},
       2,
       "pidromes-scan-mpi: pipe: not a regular file: its bytes can't be divided among ranks (give it to "
       "pidromes-scan)\n"},
      {{"pi.txt", "missing.txt"},
       1,
       "pidromes-scan-mpi: missing.txt: can't open it: No such file or directory\n"},
      {{"folder"}, 1, "pidromes-scan-mpi: folder: can't read it: Is a directory\n"},
      {{"--checkpoint", "c", "pi.txt", "-"},
       2,
       "pidromes-scan-mpi: --checkpoint needs regular files, which can be read again: not standard input\n"
       "Usage: pidromes-scan-mpi [OPTIONS] FILE...; pidromes-scan-mpi --help tells more.\n"},
  };
  for (const refusal& r : refusals) {
    const program_output got = run_program(mpirun(3, mpi_test_program, r.args), folder);
    EXPECT_EQ(got.exit_status, r.status) << r.message;
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, r.message);
  }
}

// A file that grows while a job starts: rank 0 measures it, and a rank that
// finds another size ends the job naming it, rather than dividing other
// bytes than rank 0 does. Each rank here runs in a folder of its own
// (mpirun's -wdir), whose d.txt is the same file or the file grown (or cut):
// as if it grew between the ranks' measurements.
TEST_F(ScanMpi, AFileThatChangesWhileTheJobStartsIsRefused) {
  std::string text = "3.";
  for (const uint8_t digit : random_stream(45, 200'000, 10)) text += static_cast<char>('0' + digit);
  const std::size_t short_size = 150'001;
  for (const std::string sub : {"a", "b", "c"}) ASSERT_EQ(mkdir((folder + "/" + sub).c_str(), 0700), 0);
  write_file(folder + "/a/d.txt", text.substr(0, short_size));
  write_file(folder + "/b/d.txt", text);
  write_file(folder + "/c/d.txt", text.substr(0, short_size));
  // mpirun with one rank per folder of `folders`, in rank order.
  const auto ranks_in = [&](const std::vector<std::string>& folders) {
    std::vector<std::string> argv = mpirun_here();
    const std::size_t common = argv.size();
    for (const std::string& sub : folders) {
      if (argv.size() > common) argv.push_back(":");
      argv.insert(argv.end(), {"-np", "1", "-wdir", folder + "/" + sub, mpi_test_program, "-q", "d.txt"});
    }
    return argv;
  };
  const std::string grown = "pidromes-scan-mpi: d.txt: it changed while it was being opened: it held " +
                            std::to_string(short_size) + " bytes when first measured, " +
                            std::to_string(text.size()) + " now\n";
  const std::string cut = "pidromes-scan-mpi: d.txt: it changed while it was being opened: it held " +
                          std::to_string(text.size()) + " bytes when first measured, " +
                          std::to_string(short_size) + " now\n";
  struct start_case {
    std::vector<std::string> folders;
    std::string message;
  };
  const start_case cases[] = {
      {{"a", "b"}, grown}, {{"a", "c", "b"}, grown}, {{"a", "b", "b", "b"}, grown}, {{"b", "a"}, cut}};
  for (const start_case& c : cases) {
    SCOPED_TRACE(c.folders.size());
    const program_output got = run_program(ranks_in(c.folders), folder);
    EXPECT_EQ(got.exit_status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.message);
  }
  // The same file in every folder: the table of one process.
  const program_output same = run_program(ranks_in({"a", "c", "a"}), folder);
  EXPECT_EQ(same.exit_status, 0) << same.err;
  EXPECT_EQ(same.out, run_program({scan_program, "-q", "d.txt"}, folder + "/a").out);
}

// A rank running out of memory while it counts, scans or joins summaries,
// first, last or in between, ends the job: one message, no table.
TEST_F(ScanMpi, AFailingRankEndsTheJob) {
  const std::vector<std::string> files =
      write_pieces(folder, make_text({"", 10, layout::plain, 100'000, {}, true}, 60));
  for (const std::string fault : {"0:count", "3:count", "2:scan", "3:scan", "1:merge", "0:merge"}) {
    const program_output got =
        run_program(mpirun(4, mpi_test_program, files, {"PIDROMES_TEST_SEAM=fault=" + fault}), folder);
    EXPECT_EQ(got.exit_status, 1) << fault;
    EXPECT_EQ(got.out, "") << fault;
    EXPECT_EQ(got.err, "pidromes-scan-mpi: piece-0.txt, piece-1.txt and piece-2.txt: not enough memory\n")
        << fault;
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rank files of checkpoint "ck" in `folder`, by name.
std::vector<std::string> rank_files(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("ck.rank-", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> expected_rank_files(int ranks) {
  std::vector<std::string> names;
  for (int r = 0; r < ranks; ++r)
    names.push_back("ck.rank-" + std::to_string(r) + "-of-" + std::to_string(ranks));
  return names;
}

constexpr int killed = 128 + 9;

// A job killed right after one rank's checkpoint (the first, saved before
// any scanning, or one part way), on 2 and 3 ranks, once or twice, then
// run to its end: the table of one process, byte for byte, and no rank
// file left. The digits have white space, pieces cut in the long mirror,
// and the mirror and runs of one digit across every rank edge.
TEST_F(ScanMpi, KilledJobResumesFromEveryRanksCheckpoint) {
  const std::vector<std::string> files =
      write_pieces(folder, make_text({"", 10, layout::groups_of_ten, 600'000, {}, true}, 70));
  const std::vector<std::string> args = joined({"--format", "tsv"}, files);
  const program_output expected = run_program(joined({scan_program}, args), folder);
  ASSERT_EQ(expected.exit_status, 0) << expected.err;
  struct resumed_case {
    int ranks;
    std::vector<std::string> stops;  // RANK:N of each job killed in turn
  };
  const std::vector<resumed_case> cases = {
      {2, {"1:1"}}, {2, {"0:3"}}, {2, {"1:1", "0:2"}}, {3, {"0:1"}}, {3, {"1:2"}}, {3, {"2:1", "1:2"}},
  };
  const std::vector<std::string> keep = {"-v", "--checkpoint", "ck", "--checkpoint-every", "0"};
  for (const resumed_case& c : cases) {
    const std::string trace = std::to_string(c.ranks) + " ranks, killed after " + c.stops.front();
    SCOPED_TRACE(trace);
    for (const std::string& stop : c.stops) {
      const program_output stopped = run_program(
          mpirun(c.ranks, mpi_test_program, joined(keep, args), {"PIDROMES_TEST_SEAM=stop=" + stop}), folder);
      ASSERT_EQ(stopped.exit_status, killed) << stop << ": " << stopped.err;
      EXPECT_EQ(stopped.out, "") << stop;
      ASSERT_EQ(rank_files(folder), expected_rank_files(c.ranks)) << stop;
    }
    const program_output resumed = run_program(mpirun(c.ranks, mpi_test_program, joined(keep, args)), folder);
    EXPECT_EQ(resumed.exit_status, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("ck.rank-*-of-" + std::to_string(c.ranks) + ": resuming every rank"),
              std::string::npos)
        << resumed.err;
    EXPECT_TRUE(resumed.out == expected.out) << "the resumed table differs";
    EXPECT_EQ(rank_files(folder), std::vector<std::string>{}) << "a finished job removes its rank files";
  }
}

// Rank files a job can't take up, each refused with one line from rank 0,
// status 1, nothing on standard output, and the files left as they were.
TEST_F(ScanMpi, RankCheckpointsThatDontFitAreRefused) {
  const std::vector<std::string> files =
      write_pieces(folder, make_text({"", 10, layout::plain, 400'000, {}, false}, 80));
  const std::vector<std::string> keep = {"-q", "--checkpoint", "ck", "--checkpoint-every", "0"};
  const program_output stopped =
      run_program(mpirun(3, mpi_test_program, joined(keep, files), {"PIDROMES_TEST_SEAM=stop=1:2"}), folder);
  ASSERT_EQ(stopped.exit_status, killed) << stopped.err;
  const std::vector<std::string> names = expected_rank_files(3);
  ASSERT_EQ(rank_files(folder), names);
  std::vector<std::string> saved;
  for (const std::string& name : names) saved.push_back(read_file(folder + "/" + name));
  std::string damaged = saved[2];
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x10);

  struct refusal {
    std::string name;
    int ranks;
    std::vector<std::string> rank_files;  // what the three files hold; empty: missing
    std::vector<std::string> options;
    std::string message;  // after "pidromes-scan-mpi: "
  };
  const std::vector<refusal> cases = {
      {"a rank file damaged",
       3,
       {saved[0], saved[1], damaged},
       {},
       "ck.rank-2-of-3: not a checkpoint to resume from: it is damaged: its checksum doesn't match"},
      {"a rank file missing",
       3,
       {saved[0], "", saved[2]},
       {},
       "ck.rank-1-of-3: the checkpoint is incomplete: this rank's file is missing while 2 of the 3 ranks' "
       "are there (remove ck.rank-* to start afresh)"},
      {"fewer ranks",
       2,
       saved,
       {},
       "ck.rank-0-of-3: the checkpoint of a job of 3 ranks, not 2: run it on as many, or remove ck.rank-* "
       "to start afresh"},
      {"more ranks",
       4,
       saved,
       {},
       "ck.rank-0-of-3: the checkpoint of a job of 3 ranks, not 4: run it on as many, or remove ck.rank-* "
       "to start afresh"},
      {"a limit",
       3,
       saved,
       {"--limit", "300000"},
       "ck.rank-0-of-3: the checkpoint of another scan: it was saved with no --limit, not --limit 300000 "
       "(remove it to start afresh)"},
      {"another rank's file",
       3,
       {saved[1], saved[1], saved[2]},
       {},
       "ck.rank-0-of-3: the checkpoint of another scan: it was saved by rank 1, not rank 0 (remove it to "
       "start afresh)"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t r = 0; r < names.size(); ++r) {
      std::filesystem::remove(folder + "/" + names[r]);
      if (!c.rank_files[r].empty()) write_file(folder + "/" + names[r], c.rank_files[r]);
    }
    const program_output got =
        run_program(mpirun(c.ranks, mpi_test_program, joined(joined(keep, c.options), files)), folder);
    EXPECT_EQ(got.exit_status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "pidromes-scan-mpi: " + c.message + "\n");
    for (std::size_t r = 0; r < names.size(); ++r) {
      EXPECT_EQ(read_file(folder + "/" + names[r]), c.rank_files[r]) << names[r] << " is left as it was";
    }
  }
}

// .ycd sets, named out of order: the published fixtures and a set written
// here with a long mirror across a file edge and the ranks' edges, whole
// and with limits at file and word edges, on 1 to 4 ranks; a job killed
// after a rank's checkpoint goes on; a damaged set ends the job with one
// line, another --base with status 2.
TEST_F(ScanMpi, YcdSetsGiveTheTableOfOneProcess) {
  const std::string fixtures = PIDROMES_YCD_FIXTURE_DIR;
  std::vector<uint8_t> digits = random_stream(80, 400'000, 10);
  plant_mirror(digits, 150'000, 40'000);
  const std::vector<std::string> written = make_ycd_set("3", digits, 10, 100'000);
  std::vector<std::string> names;
  for (std::size_t i = written.size(); i-- > 0;) {
    names.push_back("w " + std::to_string(i) + ".ycd");
    write_file(folder + "/" + names.back(), written[i]);
  }
  const std::vector<std::string> hex = {fixtures + "/pi-hex-3files/PiHex - 2.ycd",
                                        fixtures + "/pi-hex-3files/PiHex - 0.ycd",
                                        fixtures + "/pi-hex-3files/PiHex - 1.ycd"};
  const std::vector<std::string> decimal = {fixtures + "/pi-dec-3files/Pi - 1.ycd",
                                            fixtures + "/pi-dec-3files/Pi - 0.ycd",
                                            fixtures + "/pi-dec-3files/Pi - 2.ycd"};
  struct set_case {
    std::vector<std::string> files;
    std::vector<std::string> options;
    std::vector<int> ranks;
  };
  const set_case cases[] = {
      {hex, {}, {1, 2, 3, 4}},   {hex, {"-n", "1000016"}, {3}},      // a file's words, to the last
      {decimal, {}, {3}},        {decimal, {"-n", "2000019"}, {4}},  // the first word of the last file
      {names, {}, {2, 4}},       {names, {"-n", "150001"}, {3}},     // the mirror's centre
      {names, {"-n", "0"}, {2}},
  };
  for (const set_case& c : cases) {
    const std::vector<std::string> args = joined(joined(c.options, {"-f", "tsv"}), c.files);
    SCOPED_TRACE(c.files.front() + (c.options.empty() ? "" : " " + c.options.back()));
    const program_output expected = run_program(joined({scan_program}, args), folder);
    ASSERT_EQ(expected.exit_status, 0) << expected.err;
    for (const int ranks : c.ranks) {
      const program_output got = run_program(mpirun(ranks, mpi_test_program, args), folder);
      EXPECT_EQ(got.exit_status, 0) << ranks << " ranks: " << got.err;
      EXPECT_TRUE(got.out == expected.out) << ranks << " ranks";
    }
  }
  const std::vector<std::string> args = joined({"-f", "tsv"}, names);
  const std::string expected = run_program(joined({scan_program}, args), folder).out;
  const std::vector<std::string> keep = {"-v", "--checkpoint", "ck", "--checkpoint-every", "0"};
  // Rank 1's stretch holds no long palindrome: its blocks are joined one by
  // one, and it saves a state part way through.
  const program_output stopped =
      run_program(mpirun(2, mpi_test_program, joined(keep, args), {"PIDROMES_TEST_SEAM=stop=1:2"}), folder);
  ASSERT_EQ(stopped.exit_status, killed) << stopped.err;
  const program_output resumed = run_program(mpirun(2, mpi_test_program, joined(keep, args)), folder);
  EXPECT_EQ(resumed.exit_status, 0) << resumed.err;
  EXPECT_NE(resumed.err.find("resuming every rank"), std::string::npos) << resumed.err;
  EXPECT_TRUE(resumed.out == expected) << "the resumed table differs";

  const program_output other_base = run_program(mpirun(3, mpi_program, joined({"-b", "16"}, names)), folder);
  EXPECT_EQ(other_base.exit_status, 2);
  EXPECT_EQ(other_base.out, "");
  EXPECT_EQ(other_base.err,
            "pidromes-scan-mpi: " + names.back() + ": a .ycd set of base 10, not 16 as asked\n");
  const program_output missing = run_program(mpirun(2, mpi_program, {names.front(), names[1]}), folder);
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "pidromes-scan-mpi: " + names[1] +
                ": the .ycd set given starts at BlockID 2: the file with BlockID 0 is missing\n");
}

}  // namespace
