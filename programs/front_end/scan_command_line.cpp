// The options of pidromes-scan, parsed and checked by CLI11.
#include "scan_command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "scan_output.h"

namespace {

// Writes `text` and closes standard output. Returns the exit status: 0, or 1
// when it was not delivered (after a line on standard error). A program
// that doesn't speak writes nothing and returns 0.
int write_standard_output(const scan_program& program, const std::string& text) {
  if (!program.speaks) return 0;
  report_writer out(program.name);
  out.text() = text;
  return out.finish() ? 0 : 1;
}

// CLI11 converts unsigned values with strtoull in base 0, which would take
// "-1" as a huge number, "010" as octal and clamp overflow: only plain
// decimal numbers from `low` to `high` get through, rewritten without
// leading zeros, and any other value is told the range it must lie in.
CLI::Validator whole_number(uint64_t low, uint64_t high) {
  return CLI::Validator(
      [low, high](std::string& text) -> std::string {
        uint64_t value = 0;
        const char* const end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        // from_chars takes no sign, space or other base.
        if (stop != end || error != std::errc{} || value < low || value > high) {
          return "'" + text + "' is not a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high);
        }
        text = std::to_string(value);
        return {};
      },
      "", "");
}

// `text` broken into lines of at most 79 characters at spaces; a line feed
// in it starts a new paragraph.
std::string wrapped(const std::string& text) {
  constexpr std::size_t width = 79;
  std::string out;
  std::size_t line = 0;  // characters on the line being filled
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '\n') {
      out += '\n';
      line = 0;
      ++at;
      continue;
    }
    const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
    if (line > 0) {
      const bool fits = line + 1 + (end - at) <= width;
      out += fits ? ' ' : '\n';
      line = fits ? line + 1 : 0;
    }
    out.append(text, at, end - at);
    line += end - at;
    at = end < text.size() && text[end] == ' ' ? end + 1 : end;
  }
  return out;
}

// Usage lines end in "[FILE]...", the usual form, rather than CLI11's
// "[FILE...]" (or as the program writes its files).
struct usage_formatter : CLI::Formatter {
  explicit usage_formatter(const char* usage_files) : files(usage_files) {}
  // FILE is the only positional.
  std::string make_option_usage(const CLI::Option* /*option*/) const override { return files; }
  const char* files;
};

// Reports a usage error with the usual hint. Returns its exit status, 2.
int usage_error(const scan_program& program, const std::string& message) {
  if (program.speaks) {
    std::fprintf(stderr, "%s: %s\nUsage: %s [OPTIONS] %s; %s --help tells more.\n", program.name,
                 message.c_str(), program.name, program.usage_files, program.name);
  }
  return 2;
}

// CLI11 words an option given without its value as "--format: 1 required F missing": this says
// instead what the option wants, from the option's name at the start of `message`, or returns
// `message` as it is. Throws std::bad_alloc.
std::string without_value(const std::string& message) {
  static const std::map<std::string, const char*> wanted = {
      {"--base", "a base from 2 to 36"},
      {"--limit", "how many digits to analyse"},
      {"--threads", "how many threads, 1 to 1024"},
      {"--format", "table, tsv, csv or json"},
      {"--output", "the report's file"},
      {"--checkpoint", "the checkpoint's file"},
      {"--checkpoint-every", "how many seconds between checkpoints"},
  };
  for (const auto& [name, value] : wanted) {
    if (message.starts_with(name + ":")) return name + " needs a value: " + value;
  }
  return message;
}

}  // namespace

scan_program pidromes_scan_program() {
  scan_program program;
  program.footer =
      wrapped(
          "FILE holds the digits of one number: an integer part (a sign and digits, then '.') within "
          "the first 64 bytes is skipped, and spaces, tabs and line ends are skipped anywhere, before "
          "it too.\n\n"
          "Several FILEs are read in turn as one sequence, as if joined by cat: positions go on from "
          "one to the next and palindromes span them, the integer part is looked for at the start of "
          "the sequence only (a later FILE that starts with one is refused), and --raw skips its first two "
          "bytes. Every FILE is opened "
          "before any is read, so that a missing one fails at once; once --limit digits are read, the "
          "FILEs after them are not read. A message names the FILE and the byte offset in it. "
          "Standard input (-) may be named once, and a FILE only once.\n\n"
          "A FILE that starts with #Compressed Digit File is a .ycd file: several are one set, read in "
          "BlockID order whatever order they are named in, its base and integer part from its header "
          "(another --base, or --raw, is refused); standard input may carry one .ycd file.\n\n"
          "Each record has: length, count, median_gap, first_position, expected_count, expected_sd, "
          "z_score; a field with no value is '-' (table), empty (tsv, csv) or null (json).\n\n"
          "--checkpoint CKPT saves the scan to CKPT every --checkpoint-every seconds (at the end of "
          "the next round after them): what it has decided, where it is reading, and the FILEs' "
          "sizes and first and last 64 KiB, base, --raw and --limit it belongs to, written to "
          "a new CKPT.tmp-XXXXXX renamed over CKPT, so that a run killed at any moment leaves a whole one. "
          "Run again with the same FILEs, options and CKPT, it goes on from there and prints the "
          "same table as a run never stopped; the format and threads may differ. A CKPT of other "
          "FILEs or options, or damaged, is refused; a finished run removes its CKPT once the table "
          "is written. FILEs must be regular files.\n\n"
          "Exit status: 0 after the whole table; 1 when the input can't be read, holds a character "
          "that is not a digit of the base, or memory runs out, or standard output can't be written, "
          "or the checkpoint is refused or can't be saved; 2 for a bad option, an input named twice, "
          "--checkpoint with an input that is not a regular file, or --raw or another --base with a .ycd "
          "set. Killed by SIGPIPE (141), as cat is, when its reader goes away before the table, written "
          "in one go, is.\n") +
      "\nExamples:\n"
      "  pidromes-scan pi1e9.txt                       the table for people\n"
      "  pidromes-scan -f tsv -j 4 pi1e9.txt > t.tsv   TSV, with four threads\n"
      "  xz -dc pi1e9.txt.xz | pidromes-scan -f json   standard input, as JSON\n"
      "  pidromes-scan -b 16 -n 1000000 e-hex.txt      base 16, the first million\n"
      "  pidromes-scan pi-1.txt pi-2.txt pi-3.txt      three pieces read as one\n"
      "  pidromes-scan \"Pi - \"*.ycd                    a published .ycd set\n"
      "  pidromes-scan --checkpoint c pi1e12.txt       run again if killed: goes on\n"
      "  xz -dc tail.xz | pidromes-scan head.txt -     a file, then standard input\n"
      "  pidromes-plot t.tsv t.svg                     the chart of a TSV table\n";
  return program;
}

scan_program pidromes_scan_mpi_program(bool speaks) {
  scan_program program;
  program.name = mpi_program_name;
  program.usage_files = "FILE...";
  program.files_help = "Regular digit files, read as one";
  program.threads_help = "N threads per rank, 1 to 1024";
  program.speaks = speaks;
  // Its bytes can't be divided among the ranks, nor can any input's but a regular file's.
  program.standard_input_refusal =
      "standard input can't be divided among ranks: name regular files (or pipe it to pidromes-scan -)";
  program.footer =
      wrapped(
          "Run by mpirun or srun: the bytes of the FILEs, read in turn as one sequence as pidromes-scan "
          "reads them, are divided among the ranks in contiguous stretches; each rank counts its digits, "
          "then scans the palindromes centred in them with --threads threads (default: the machine's "
          "cores shared among its ranks), reading the other ranks' bytes where its palindromes reach; "
          "rank 0 joins the summaries and prints the table pidromes-scan prints for the same FILEs and "
          "options. Every rank must see the FILEs at the same paths (a shared file system).\n\n"
          "Only regular files can be divided: standard input, pipes and compressed files are refused "
          "(xz -dc pi.xz | pidromes-scan - reads them in one process). Only rank 0 draws a progress line, "
          "for its own share of the bytes.\n\n"
          "--checkpoint CKPT has each rank save what it has decided and where it reads to a file of its "
          "own, CKPT.rank-R-of-N, every --checkpoint-every seconds (at the end of a round), the first "
          "before any rank scans; the same job run again (same FILEs, options and number of ranks) "
          "resumes every rank from its file, skipping the count, and prints the same table; a finished "
          "job removes them. Rank files that are damaged, of another scan, of a job of another number of "
          "ranks, or missing for some ranks (the checkpoint is incomplete) are refused: remove "
          "CKPT.rank-* to start afresh. CKPT must be on a file system every rank sees.\n\n"
          "Each record has: length, count, median_gap, first_position, expected_count, expected_sd, "
          "z_score; a field with no value is '-' (table), empty (tsv, csv) or null (json).\n\n"
          "Exit status: 0 after the whole table; 1 when a FILE can't be read, holds a character that is "
          "not a digit of the base, or memory runs out on any rank, or standard output can't be written, or "
          "the checkpoint is refused or can't be saved; 2 for a bad option, an input named twice, or "
          "standard input or a FILE that is not a regular "
          "file. One message is written for the whole job, nothing on standard output.\n") +
      "\nExamples:\n"
      "  mpirun -np 4 pidromes-scan-mpi pi1e12.txt     four ranks, one table\n"
      "  srun pidromes-scan-mpi -j 16 -f tsv pi-*      Slurm, 16 threads per rank\n"
      "  srun pidromes-scan-mpi --checkpoint c pi-*    resubmit if killed: goes on\n";
  return program;
}

namespace {

const std::map<std::string, report_format> formats = {{"table", report_format::table},
                                                      {"tsv", report_format::tsv},
                                                      {"csv", report_format::csv},
                                                      {"json", report_format::json}};

// A report format's name in any case, rewritten in lower case; any other
// value is told the names there are.
CLI::Validator format_name() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::string lower = text;
        std::ranges::transform(lower, lower.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!formats.contains(lower)) return "'" + text + "' is not a format: table, tsv, csv or json";
        text = lower;
        return {};
      },
      "", "");
}

// The options that the checks after parsing ask about.
struct bound_options {
  CLI::Option* base = nullptr;
  CLI::Option* checkpoint = nullptr;
  CLI::Option* every = nullptr;
};

// Adds every option of `program` to `app`, bound to `request` and, for --format, `format`.
bound_options add_options(CLI::App& app, const scan_program& program, scan_request& request,
                          std::string& format) {
  bound_options bound;
  app.add_option("FILE", request.files, program.files_help)
      ->type_name("")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  bound.base = app.add_option("-b,--base", request.engine.base, "Digits of base B, 2 to 36 (0-9, a-z)")
                   ->type_name("B")
                   ->default_str("10")
                   ->transform(whole_number(2, 36));
  app.add_flag("--raw", request.engine.raw, "Read as pidromes: skip 2 bytes, all else is digits");
  app.add_option("-n,--limit", request.engine.limit, "Analyse the first N digits only")
      ->type_name("N")
      ->transform(whole_number(0, UINT64_MAX));
  app.add_option("-j,--threads", request.engine.threads, program.threads_help)
      ->type_name("N")
      ->transform(whole_number(1, 1024));
  app.add_option("-f,--format", format, "table, tsv, csv or json (any case)")
      ->type_name("F")
      ->default_str("table")
      ->transform(format_name());
  app.add_option("-o,--output", request.output, "Write the report to FILE (once it is whole) instead")
      ->type_name("FILE");
  app.add_flag("-q,--quiet", request.quiet, "No progress line on standard error");
  app.add_flag("-v,--verbose", request.verbose, "Tell on standard error the code, threads, checkpoints");
  bound.checkpoint =
      app.add_option("--checkpoint", request.checkpoint, "Save the scan to CKPT now and then; resume from it")
          ->type_name("CKPT");
  bound.every =
      app.add_option("--checkpoint-every", request.checkpoint_every, "Seconds between them (default 60)")
          ->type_name("S")
          ->transform(whole_number(0, 1'000'000'000));
  return bound;
}

// What the options together refuse, once each was read: the exit status, after the message, or
// nothing.
std::optional<int> refusal(const scan_request& request, const scan_program& program,
                           const bound_options& bound) {
  // Standard input can be read only once, and a file named twice is far
  // more likely a slip of the shell than a wish to count its digits twice.
  std::vector<std::string> names = request.files;
  std::ranges::sort(names);
  if (const auto twice = std::ranges::adjacent_find(names); twice != names.end()) {
    return usage_error(program, (*twice == "-" ? std::string("- (standard input)") : *twice) +
                                    " is named twice: each input is read once");
  }
  if (*bound.every && !*bound.checkpoint)
    return usage_error(program, "--checkpoint-every needs --checkpoint");
  const bool standard_input = std::ranges::find(request.files, "-") != request.files.end();
  if (request.checkpoint && standard_input) {
    return usage_error(program,
                       "--checkpoint needs regular files, which can be read again: not standard input");
  }
  if (program.standard_input_refusal != nullptr && standard_input) {
    if (program.speaks) std::fprintf(stderr, "%s: %s\n", program.name, program.standard_input_refusal);
    return 2;
  }
  return std::nullopt;
}

}  // namespace

std::variant<scan_request, int> parse_command_line(std::span<const char* const> args,
                                                   const scan_program& program) {
  CLI::App app(
      wrapped("For every length L = 2, 3, ... counts the windows of L consecutive digits that read the same "
              "both ways, and gives the median gap between consecutive ones, where the first starts, and "
              "how many independent random digits would hold, with its deviation. Palindromes of even "
              "and odd length are separate families, so the table goes on until two lengths in a row have "
              "none: the longest palindrome always has its row."),
      program.name);
  app.footer(program.footer);
  app.formatter(std::make_shared<usage_formatter>(program.usage_files));
  app.get_formatter()->column_width(22);
  // As with most tools, a repeated option's last value counts (handy behind shell aliases).
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.set_version_flag("--version", std::string(program.name) + " " + PIDROMES_VERSION,
                       "Print the version and exit");

  scan_request request;
  request.program = program.name;
  std::string format = "table";
  const bound_options bound = add_options(app, program, request, format);

  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::CallForVersion& version) {
    return write_standard_output(program, std::string(version.what()) + "\n");
  } catch (const CLI::CallForHelp&) {
    return write_standard_output(program, app.help());
  } catch (const CLI::ArgumentMismatch& error) {
    return usage_error(program, without_value(error.what()));
  } catch (const CLI::ParseError& error) {
    return usage_error(program, error.what());
  }
  if (const std::optional<int> status = refusal(request, program, bound)) return *status;
  request.format = formats.at(format);  // the check above made it lower case
  request.engine.base_chosen = bound.base->count() > 0;
  return request;
}
