// pidromes-scan: the palindrome table of a digit file of any length, or of
// standard input, in one of four formats.
#include <unistd.h>

#include <cstdio>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "pidromes/failure.h"
#include "pidromes/scan_file.h"
#include "scan_command_line.h"
#include "scan_input.h"
#include "scan_output.h"
#include "scan_progress.h"
#include "scan_report.h"

namespace {

// Reads the whole input and makes what its report is written from. Throws
// input_error, std::system_error or std::bad_alloc.
pidromes::table_rows scan(const scan_request& request, progress_line& progress) {
  const scan_input input(request.file);
  pidromes::scan_options options = request.engine;
  options.progress = [&progress](const pidromes::scan_progress& done) { progress.update(done); };
#if defined(PIDROMES_SCAN_ROUND_DIGITS) && defined(PIDROMES_SCAN_HISTORY_DIGITS)
  options.round_digits = PIDROMES_SCAN_ROUND_DIGITS;  // the tests' build only
  options.history_digits = PIDROMES_SCAN_HISTORY_DIGITS;
#endif
  pidromes::table_rows rows = pidromes::scan_file(input.fd(), options);
  progress.erase();
  return rows;
}

int fail(progress_line& progress, const std::string& subject, const char* message) {
  progress.erase();
  std::fprintf(stderr, "%s: %s: %s\n", scan_program_name, subject.c_str(), message);
  return 1;
}

// The whole run; every failure it knows of is reported here with the input's name.
int run(std::span<const char* const> args) {
  const auto parsed = parse_command_line(args);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const scan_request& request = std::get<scan_request>(parsed);

  progress_line progress(!request.quiet && isatty(STDERR_FILENO) == 1);
  const std::string name = input_name(request.file);
  const std::optional<std::string> file =
      request.file == "-" ? std::nullopt : std::optional<std::string>(request.file);
  // Nothing reaches standard output until the whole table is known: after
  // the scan, the rows can't fail, and whatever the report needs beside
  // them is had before its first byte is written.
  try {
    pidromes::table_rows rows = scan(request, progress);
    report_writer out;
    write_report(rows, file, request, out);
    return out.finish() ? 0 : 1;
  } catch (const pidromes::input_error& error) {
    return fail(progress, name, error.what());
  } catch (const std::system_error& error) {
    return fail(progress, name, error.what());
  } catch (const std::bad_alloc&) {
    return fail(progress, name, "not enough memory");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Only memory running out while the command line is read or a message is
  // composed reaches here; it still ends in one line and status 1.
  try {
    return run({argv, static_cast<std::size_t>(argc)});
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", scan_program_name, error.what());
  }
  return 1;
}
