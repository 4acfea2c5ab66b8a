// The options of pidromes-scan, parsed and checked by CLI11.
#include "scan_command_line.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>

#include "scan_output.h"

namespace {

// Writes `text` and closes standard output. Returns the exit status: 0, or 1
// when it was not delivered (after a line on standard error).
int write_standard_output(const std::string& text) {
  // finish() also closes standard output, so this is the program's last output there.
  report_writer out;
  out.text() = text;
  return out.finish() ? 0 : 1;
}

// CLI11 converts unsigned values with strtoull in base 0, which would take
// "-1" as a huge number, "010" as octal and clamp overflow: only plain
// decimal numbers that fit get through, rewritten without leading zeros.
const CLI::Validator plain_decimal(
    [](std::string& text) -> std::string {
      uint64_t value = 0;
      const char* const end = text.data() + text.size();
      const auto [stop, error] = std::from_chars(text.data(), end, value);
      // Refuses an empty text, anything not starting with a digit, trailing characters and
      // overflow: "+5", " 5", "5k" and "18446744073709551616" fail, while "010" passes.
      if (text.empty() || text.front() < '0' || text.front() > '9' || stop != end || error != std::errc{}) {
        return "'" + text + "' is not a whole number from 0 to 18446744073709551615";
      }
      // Rewriting "010" as "10" means CLI11's base-0 conversion afterwards reads the same value as
      // here rather than octal 8.
      text = std::to_string(value);
      return {};
    },
    "", "");

// CLI::Range is inclusive at both ends; its description is emptied so that help shows only the
// option's own text, which states the range.
CLI::Validator range(uint64_t low, uint64_t high) { return CLI::Range(low, high).description(""); }

std::string help_footer() {
  return "FILE holds the digits of one number: an integer part ending in '.' within the first 64 bytes is "
         "skipped, and spaces, tabs and line ends are skipped anywhere.\n\n"
         "Exit status: 0 after the whole table, 1 when the input can't be read, holds a character that is "
         "not a digit of the base, memory runs out or standard output can't be written, 2 for a bad "
         "option.";
}

}  // namespace

std::variant<scan_request, int> parse_command_line(std::span<const char* const> args) {
  CLI::App app(
      "For every length L = 2, 3, ... counts the windows of L consecutive digits that read the same both "
      "ways, and gives the median gap between consecutive ones, where the first starts and how many "
      "independent random digits would hold. Palindromes of even and odd length are separate families, so "
      "the table goes on until two lengths in a row have none: the longest palindrome always has its row.",
      scan_program_name);
  app.footer(help_footer());
  // As with most tools, a repeated option's last value counts (handy behind shell aliases).
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.set_version_flag("--version", std::string(scan_program_name) + " " + PIDROMES_VERSION,
                       "Print the version and exit");

  scan_request request;
  // Read into locals because only an option that actually appeared is copied into request.engine
  // after parsing; otherwise the engine's own defaults stand.
  uint64_t limit = 0;
  unsigned threads = 0;
  // Shared by the --format check and the lookup after parsing, so every accepted name has a value.
  const std::map<std::string, report_format> formats = {{"table", report_format::table},
                                                        {"tsv", report_format::tsv},
                                                        {"csv", report_format::csv},
                                                        {"json", report_format::json}};
  std::string format = "table";
  app.add_option("FILE", request.file, "Digit file; - or none reads standard input")->type_name("");
  app.add_option("--base", request.engine.base, "Base of the digits, 2 to 36: 0-9 then a-z, case ignored")
      ->type_name("B")
      ->default_str("10")
      ->transform(plain_decimal)
      ->check(range(2, 36));
  app.add_flag("--raw", request.engine.raw,
               "Read as pidromes does: skip the first two bytes, then every byte is a symbol");
  auto* limit_option = app.add_option("--limit", limit, "Analyse the first N digits only")
                           ->type_name("N")
                           ->transform(plain_decimal);
  auto* threads_option =
      app.add_option("--threads", threads, "Scan with N threads, 1 to 1024 (default: one per core)")
          ->type_name("N")
          ->transform(plain_decimal)
          ->check(range(1, 1024));
  app.add_option("--format", format, "Output: table, tsv, csv or json")
      ->type_name("FORMAT")
      ->default_str("table")
      ->check(CLI::IsMember(formats).description(""));
  app.add_flag("--quiet", request.quiet, "No progress line on standard error");

  // Help and version end the program through standard output, with status 0 or 1 from
  // write_standard_output; every other parse error, plain_decimal's refusals included, ends with
  // status 2.
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::CallForVersion& version) {
    return write_standard_output(std::string(version.what()) + "\n");
  } catch (const CLI::CallForHelp&) {
    return write_standard_output(app.help());
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "%s: %s\nUsage: %s [OPTIONS] [FILE]; %s --help tells more.\n", scan_program_name,
                 error.what(), scan_program_name, scan_program_name);
    return 2;
  }
  // Can't miss: the IsMember check passed, and the default "table" is a key.
  request.format = formats.at(format);
  // An Option tests true once given, so "--limit 0" still sets a limit of zero, which
  // deliver_report later notes on standard error.
  if (*limit_option) request.engine.limit = limit;
  if (*threads_option) request.engine.threads = threads;
  return request;
}
