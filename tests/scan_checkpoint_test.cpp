// pidromes-scan --checkpoint: a run stopped dead right after any of its
// checkpoints (the test seam's stop=0:N,
// a SIGKILL as a job's time limit would send) and started again prints,
// byte for byte, the table of a run never stopped; a checkpoint of other
// inputs or options, damaged, saved by an older version, or no checkpoint
// at all is refused with a line saying why; checkpoints need regular files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "generated_streams.h"
#include "program_run.h"
#include "ycd_writer.h"

namespace {

const std::string scan_program = PIDROMES_SCAN_PATH;
const std::string small_rounds = PIDROMES_SCAN_SMALL_SIZES_PATH;
constexpr int killed = 128 + 9;

// Digits as text after `integer_part`, in lines of `line` digits ended by
// `line_end`, a space after every tenth digit when `groups`.
std::string digit_text(const std::vector<uint8_t>& symbols, const std::string& integer_part,
                       std::size_t line = 100, const std::string& line_end = "\n", bool groups = false) {
  std::string text = integer_part;
  text.reserve(symbols.size() * 5 / 4 + integer_part.size());
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    text += static_cast<char>(symbols[i] < 10 ? '0' + symbols[i] : 'a' + symbols[i] - 10);
    if (i % line == line - 1) {
      text += line_end;
    } else if (groups && i % 10 == 9) {
      text += ' ';
    }
  }
  return text;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// The temporary files a save of the checkpoint `path` left beside it.
std::vector<std::string> temporaries(const std::string& path) {
  const std::filesystem::path ckpt(path);
  const std::string prefix = ckpt.filename().string() + ".tmp-";
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(ckpt.parent_path()))
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path().string());
  return found;
}

// The verbose line of the checkpoint a stopped run saved last.
std::string last_saved(const std::string& err) {
  const std::size_t at = err.rfind("saved at digit ");
  return at == std::string::npos ? "" : err.substr(at, err.find('\n', at) - at);
}

struct resume_case {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  std::vector<std::string> options;
  std::vector<int> stops;      // stop right after these checkpoints, one run each
  std::string stopped_inside;  // when set, the last stop's checkpoint lies in this file
  // The digits the last stop's checkpoint had read lie in [first, second].
  std::pair<uint64_t, uint64_t> last_stop_digits{0, UINT64_MAX};
};

// The digits read at the checkpoint a verbose line tells of.
uint64_t digits_read(const std::string& saved_line) {
  const std::string digits = saved_line.substr(std::string("saved at digit ").size());
  return std::stoull(digits.substr(0, digits.find(',')));
}

class ScanCheckpoint : public program_folder_test {
 protected:
  std::string checkpoint() const { return folder + "/run.ckpt"; }

  std::vector<std::string> command(const std::string& program, const resume_case& c,
                                   const std::vector<std::string>& more) const {
    std::vector<std::string> argv = {program, "-q", "-f", "tsv"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), more.begin(), more.end());
    for (const auto& file : c.files) argv.push_back(file.first);
    return argv;
  }

  // Runs `c` stopped after checkpoint `stop`, then again with nothing
  // stopping it (with `resumer`), and checks the second run's table against
  // `whole`.
  void stop_and_resume(const resume_case& c, int stop, const std::string& resumer, const std::string& whole) {
    SCOPED_TRACE(c.name + ", stopped after checkpoint " + std::to_string(stop));
    std::filesystem::remove(checkpoint());
    child_setup stopping;
    stopping.environment = {"PIDROMES_TEST_SEAM=stop=0:" + std::to_string(stop)};
    const program_output stopped =
        run_program(command(small_rounds, c, {"-v", "--checkpoint", "run.ckpt", "--checkpoint-every", "0"}),
                    folder, stopping);
    ASSERT_EQ(stopped.exit_status, killed) << stopped.err;
    EXPECT_EQ(stopped.out, "");
    ASSERT_TRUE(exists(checkpoint()));
    EXPECT_FALSE(exists(checkpoint() + ".tmp"));
    EXPECT_EQ(temporaries(checkpoint()), std::vector<std::string>{});
    if (stop == c.stops.back()) {
      const std::string saved = last_saved(stopped.err);
      ASSERT_FALSE(saved.empty()) << stopped.err;
      if (!c.stopped_inside.empty()) {
        EXPECT_NE(saved.find(" of " + c.stopped_inside), std::string::npos) << saved;
      }
      EXPECT_GE(digits_read(saved), c.last_stop_digits.first) << saved;
      EXPECT_LE(digits_read(saved), c.last_stop_digits.second) << saved;
    }
    const program_output resumed =
        run_program(command(resumer, c, {"-v", "--checkpoint", "run.ckpt"}), folder);
    EXPECT_EQ(resumed.exit_status, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("run.ckpt: resuming at digit "), std::string::npos) << resumed.err;
    EXPECT_TRUE(resumed.out == whole) << resumed.out;
    EXPECT_FALSE(exists(checkpoint())) << "a finished run removes its checkpoint";
  }
};

// Every case against the plain build's uninterrupted table, resumed by the
// small-sizes launcher (which reads back across the place it resumes at) and,
// for the first stop, by the plain build, whose rounds differ.
TEST_F(ScanCheckpoint, ResumedRunPrintsTheTableOfAnUninterruptedOne) {
  const std::vector<uint8_t> decimals = random_stream(21, 3'000'000, 10);
  // A palindrome of 1,200,000 digits around digit 1,500,000: checkpoints
  // inside its left half leave centres whose palindromes reach back past
  // where the run resumes, far beyond the 4 Ki digits the build keeps.
  std::vector<uint8_t> mirrored = random_stream(22, 3'000'000, 10);
  plant_mirror(mirrored, 1'500'000, 600'000);
  std::vector<uint8_t> run = random_stream(23, 2'000'000, 10);
  plant_run(run, 700'000, 300'000, 7);
  const std::string crlf = digit_text(decimals, "3.", 60, "\r\n", true);
  const std::string pieces = digit_text(decimals, "3.");
  const std::string bits = digit_text(random_stream(24, 4'000'000, 2), "1.", 80);
  const std::vector<std::string> set = make_ycd_set("3", decimals, 10, 1'000'000);
  // Checkpoints come every round of 64 KiB.
  const resume_case cases[] = {
      {"CR LF lines of groups of ten", {{"crlf.txt", crlf}}, {}, {1, 3, 6}, ""},
      {"a mirror across the places resumed at",
       {{"mirror.txt", digit_text(mirrored, "3.")}},
       {},
       {12, 15, 18},
       "",
       {1'000'000, 1'500'000}},
      {"a run of 300,000 sevens",
       {{"run.txt", digit_text(run, "3.")}},
       {"-j", "1"},
       {1, 11},
       "",
       {700'000, 1'400'000}},  // the first join after the run, which one grown window scans
      {"three files, stopped in the second",
       {{"a.txt", pieces.substr(0, 1'000'001)},
        {"b.txt", pieces.substr(1'000'001, 1'500'000)},
        {"c.txt", pieces.substr(2'500'001)}},
       {},
       {1, 24},
       "b.txt"},
      {"base 2", {{"bits.txt", bits}}, {"-b", "2"}, {1, 4}, ""},
      // Checkpoints every 64 KiB of its words: 155,000 digits or so.
      {"a .ycd set named out of order, stopped in its second file",
       {{"c.ycd", set[2]}, {"a.ycd", set[0]}, {"b.ycd", set[1]}},
       {},
       {1, 9},
       "b.ycd",
       {1'000'000, 2'000'000}},
      {"--limit", {{"limited.txt", pieces}}, {"-n", "1700000"}, {1, 10}, ""},
      {"--raw over two files",
       {{"raw-a.txt", pieces.substr(0, 1'200'000)}, {"raw-b.txt", pieces.substr(1'200'000)}},
       {"--raw"},
       {1, 25},
       "raw-b.txt"},
  };
  for (const resume_case& c : cases) {
    for (const auto& [name, bytes] : c.files) digit_file(name, bytes);
    const program_output whole = run_program(command(scan_program, c, {}), folder);
    ASSERT_EQ(whole.exit_status, 0) << c.name << ": " << whole.err;
    for (const int stop : c.stops)
      stop_and_resume(c, stop, stop == c.stops.front() ? scan_program : small_rounds, whole.out);
    for (const auto& file : c.files) std::filesystem::remove(folder + "/" + file.first);
  }
}

// A run stopped again and again, each time right after its second
// checkpoint, still ends with the uninterrupted table.
TEST_F(ScanCheckpoint, RunStoppedAfterEveryFewCheckpointsStillFinishes) {
  std::vector<uint8_t> digits = random_stream(31, 2'000'000, 10);
  plant_mirror(digits, 1'000'000, 300'000);
  digit_file("digits.txt", digit_text(digits, "3."));
  const program_output whole = run_program({scan_program, "-q", "digits.txt"}, folder);
  child_setup stopping;
  stopping.environment = {"PIDROMES_TEST_SEAM=stop=0:2"};
  program_output last;
  int runs = 0;
  do {
    last = run_program({small_rounds, "-q", "--checkpoint", "ck", "--checkpoint-every", "0", "digits.txt"},
                       folder, stopping);
    ASSERT_LT(++runs, 40) << "the runs make no headway";
  } while (last.exit_status == killed);
  EXPECT_GT(runs, 2);
  EXPECT_EQ(last.exit_status, 0) << last.err;
  EXPECT_TRUE(last.out == whole.out);
  EXPECT_FALSE(exists(folder + "/ck"));
}

class ScanCheckpointRefusals : public program_folder_test {};

// A checkpoint of d.txt saved right after its first chance, and
// everything that keeps a later run from taking it up: each refused with
// its reason, status 1, nothing on standard output, the checkpoint kept.
// An older format version is refused whatever follows it, even a payload
// that this version would read.
TEST_F(ScanCheckpointRefusals, OtherInputsOptionsOrDamageAreRefused) {
  const std::string digits = digit_text(random_stream(41, 1'500'000, 10), "3.");
  digit_file("d.txt", digits);
  const std::filesystem::file_time_type saved_time = std::filesystem::last_write_time(folder + "/d.txt");
  child_setup stopping;
  stopping.environment = {"PIDROMES_TEST_SEAM=stop=0:1"};
  const program_output saved = run_program(
      {small_rounds, "-q", "--checkpoint", "ck", "--checkpoint-every", "0", "d.txt"}, folder, stopping);
  ASSERT_EQ(saved.exit_status, killed) << saved.err;
  const std::string good = read_file(folder + "/ck");
  ASSERT_GT(good.size(), 28U);

  // The same bytes with the checksum made right again after a change.
  const auto resealed = [](std::string bytes) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
      hash ^= static_cast<uint8_t>(bytes[i]);
      hash *= 0x100000001b3ULL;
    }
    for (std::size_t i = 0; i < 8; ++i) bytes[bytes.size() - 8 + i] = static_cast<char>(hash >> (8 * i));
    return bytes;
  };
  std::string flipped = good;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x10);
  std::string other_version = good;
  other_version.replace(other_version.find("pidromes-scan " PIDROMES_VERSION), 17, "pidromes-scan 0.1");
  // The format version, little-endian in bytes 8 to 11: the current one is 3.
  const auto of_version = [&](char version) {
    std::string bytes = good;
    bytes[8] = version;
    return resealed(bytes);
  };
  std::string changed = digits;
  changed[1000] = changed[1000] == '5' ? '6' : '5';

  struct refusal {
    std::string name;
    std::string checkpoint;  // its bytes
    std::string d_txt;       // d.txt's bytes
    std::vector<std::string> options;
    std::string message;  // after "pidromes-scan: ck: "
  };
  const std::string damaged = "not a checkpoint to resume from: ";
  const std::string other = "the checkpoint of another scan: ";
  const std::string afresh = " (remove it to start afresh)";
  const std::string older =
      damaged + "it was saved by an older version of this program (remove it to start the run again)";
  std::string size_changed = other;
  size_changed.append("d.txt has ").append(std::to_string(digits.size() + 4)).append(" bytes, not the ");
  size_changed.append(std::to_string(digits.size())).append(" bytes it was saved for").append(afresh);
  const refusal cases[] = {
      {"content changed",
       good,
       changed,
       {},
       other + "d.txt is not the file it was saved for: its content differs" + afresh},
      {"size changed", good, digits + "1234", {}, size_changed},
      {"another base", good, digits, {"-b", "16"}, other + "it was saved for base 10, not base 16" + afresh},
      {"--raw", good, digits, {"--raw"}, other + "it was saved without --raw" + afresh},
      {"a limit",
       good,
       digits,
       {"-n", "1400000"},
       other + "it was saved with no --limit, not --limit 1400000" + afresh},
      {"another file added",
       good,
       digits,
       {"e.txt"},
       other + "it was saved for 1 file, not 2 files" + afresh},
      {"another version",
       resealed(other_version),
       digits,
       {},
       other + "it was saved by pidromes-scan 0.1, not pidromes-scan " PIDROMES_VERSION + afresh},
      {"cut short", good.substr(0, good.size() - 1), digits, {}, damaged + "it is cut short"},
      {"cut to its header", good.substr(0, 24), digits, {}, damaged + "it is cut short"},
      {"a byte more", good + "x", digits, {}, damaged + "it has bytes past its end"},
      {"a bit flipped", flipped, digits, {}, damaged + "it is damaged: its checksum doesn't match"},
      {"a newer format",
       of_version(4),
       digits,
       {},
       damaged + "its format is version 4, this program reads version 3"},
      {"saved by an older version, format 2", of_version(2), digits, {}, older},
      {"saved by an older version, format 1", of_version(1), digits, {}, older},
      {"a digit file", digits, digits, {}, damaged + "it is not a checkpoint of this program"},
      {"empty", "", digits, {}, damaged + "it is not a checkpoint of this program"},
  };
  digit_file("e.txt", "12345");
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    digit_file("ck", c.checkpoint);
    digit_file("d.txt", c.d_txt);
    std::vector<std::string> argv = {small_rounds, "-q", "--checkpoint", "ck", "d.txt"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    const program_output result = run_program(argv, folder);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "pidromes-scan: ck: " + c.message + "\n");
    EXPECT_EQ(read_file(folder + "/ck"), c.checkpoint) << "a refused checkpoint is left as it was";
  }
  // The file it was saved for, back as it was (its modification time too), takes it up.
  digit_file("ck", good);
  digit_file("d.txt", digits);
  std::filesystem::last_write_time(folder + "/d.txt", saved_time);
  const program_output whole = run_program({scan_program, "-q", "d.txt"}, folder);
  const program_output resumed = run_program({scan_program, "-q", "--checkpoint", "ck", "d.txt"}, folder);
  EXPECT_EQ(resumed.exit_status, 0) << resumed.err;
  EXPECT_TRUE(resumed.out == whole.out);
}

// Checkpoints need inputs that can be read again: standard input and a
// named pipe are usage errors, status 2, as are a checkpoint that would
// overwrite an input and --checkpoint-every alone.
TEST_F(ScanCheckpointRefusals, InputsThatCantBeReadAgainAreUsageErrors) {
  digit_file("d.txt", "3.14159265358979");
  struct usage_case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const usage_case cases[] = {
      {{"--checkpoint", "ck", "-"},
       "pidromes-scan: --checkpoint needs regular files, which can be read again: not standard input"},
      {{"--checkpoint", "ck", "d.txt", "-"},
       "pidromes-scan: --checkpoint needs regular files, which can be read again: not standard input"},
      {{"--checkpoint", "ck", "d.txt", "pipe"},
       "pidromes-scan: pipe: --checkpoint needs regular files, which can be read again"},
      {{"--checkpoint", "d.txt", "d.txt"},
       "pidromes-scan: d.txt: the checkpoint would overwrite the input d.txt"},
      {{"--checkpoint-every", "5", "d.txt"}, "pidromes-scan: --checkpoint-every needs --checkpoint"},
  };
  // Opening a named pipe waits for its writer, as a decompressor would be.
  const fifo_feeder feeder(folder + "/pipe", "3.14159265358979");
  for (const usage_case& c : cases) {
    std::vector<std::string> argv = {scan_program, "-q"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const program_output result = run_program(argv, folder);
    EXPECT_EQ(result.exit_status, 2) << c.first_line;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.first_line);
    EXPECT_FALSE(exists(folder + "/ck"));
  }
  EXPECT_EQ(read_file(folder + "/d.txt"), "3.14159265358979");
}

// Checkpoints are saved through files of names of their own: a file named
// CKPT.tmp is the user's, read as an input or left as it is, through a run
// stopped after a save and the run that takes it up.
TEST_F(ScanCheckpointRefusals, AFileNamedLikeATemporaryIsNeverTouched) {
  const std::string digits = digit_text(random_stream(44, 300'000, 10), "3.");
  digit_file("d.tmp", digits);
  digit_file("ck.tmp", "a file of the user's");
  const std::vector<std::string> saving = {"--checkpoint-every", "0", "d.tmp"};
  const program_output plain = run_program({small_rounds, "-q", "d.tmp"}, folder);
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  for (const std::string ckpt : {"d", "ck"}) {
    SCOPED_TRACE(ckpt);
    child_setup stopping;
    stopping.environment = {"PIDROMES_TEST_SEAM=stop=0:2"};
    std::vector<std::string> argv = {small_rounds, "-q", "--checkpoint", ckpt};
    argv.insert(argv.end(), saving.begin(), saving.end());
    const program_output stopped = run_program(argv, folder, stopping);
    ASSERT_EQ(stopped.exit_status, killed) << stopped.err;
    EXPECT_TRUE(exists(folder + "/" + ckpt));
    const program_output resumed = run_program(argv, folder);
    EXPECT_EQ(resumed.exit_status, 0) << resumed.err;
    EXPECT_EQ(resumed.out, plain.out);
    EXPECT_FALSE(exists(folder + "/" + ckpt));
    EXPECT_EQ(temporaries(folder + "/" + ckpt), std::vector<std::string>{});
    EXPECT_EQ(read_file(folder + "/d.tmp"), digits);
    EXPECT_EQ(read_file(folder + "/ck.tmp"), "a file of the user's");
  }
}

// A run with a checkpoint file that isn't there yet starts afresh, and a
// run that ends removes it; a run too short for a checkpoint leaves none.
TEST_F(ScanCheckpointRefusals, FinishedRunLeavesNoCheckpoint) {
  digit_file("d.txt", "3.14159265358979");
  const program_output plain = run_program({scan_program, "-q", "d.txt"}, folder);
  const program_output with = run_program({scan_program, "-q", "--checkpoint", "sub/../ck", "d.txt"}, folder);
  // "sub" doesn't exist: the checkpoint is never written for so short a run.
  EXPECT_EQ(with.exit_status, 0) << with.err;
  EXPECT_EQ(with.out, plain.out);
  EXPECT_EQ(with.err, "");
  EXPECT_FALSE(exists(folder + "/ck"));
}

}  // namespace

// An input written after its checkpoint was saved, its size and first and
// last 64 KiB kept (bytes changed in its middle), or only touched, is
// refused by its modification time, as make and rsync tell a changed file;
// a file named CKPT.tmp beside it is left as it is either way.
TEST_F(ScanCheckpointRefusals, InputWrittenSinceIsRefusedAndCkptTmpKept) {
  const std::string digits = digit_text(random_stream(43, 1'000'000, 10), "3.");
  digit_file("d.txt", digits);
  child_setup stopping;
  stopping.environment = {"PIDROMES_TEST_SEAM=stop=0:3"};
  const program_output saved = run_program(
      {small_rounds, "-q", "--checkpoint", "ck", "--checkpoint-every", "0", "d.txt"}, folder, stopping);
  ASSERT_EQ(saved.exit_status, killed) << saved.err;
  const std::string good = read_file(folder + "/ck");
  std::string middle_changed = digits;
  middle_changed[500'000] = middle_changed[500'000] == '5' ? '6' : '5';
  const std::filesystem::file_time_type written = std::filesystem::last_write_time(folder + "/d.txt");
  for (const std::string& bytes : {middle_changed, digits}) {
    digit_file("d.txt", bytes);
    std::filesystem::last_write_time(folder + "/d.txt", written + std::chrono::seconds(2));
    digit_file("ck.tmp", "half a checkpoint");
    const program_output refused = run_program({scan_program, "-q", "--checkpoint", "ck", "d.txt"}, folder);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "pidromes-scan: ck: the checkpoint of another scan: d.txt was written after it was saved: its "
              "modification time differs (remove it to start afresh)\n");
    EXPECT_EQ(read_file(folder + "/ck"), good);
    EXPECT_EQ(read_file(folder + "/ck.tmp"), "half a checkpoint");
  }
}
