// pidromes-scan: the palindrome table of digit files of any length, read as
// one sequence, or of standard input, in one of four formats.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pidromes/failure.h"
#include "pidromes/scan_file.h"
#include "pidromes/vector_code.h"
#include "scan_checkpoint.h"
#include "scan_command_line.h"
#include "scan_input.h"
#include "scan_progress.h"
#include "scan_report.h"
#include "test_seam.h"

namespace {

// The line of --verbose that tells the checkpoint was `what` ("resuming", "saved") at `at`.
void tell_place(const scan_request& request, const char* what, const pidromes::input_place& at) {
  std::fprintf(stderr, "%s: %s: %s at digit %llu, byte offset %llu of %s\n", scan_program_name,
               request.checkpoint->c_str(), what, static_cast<unsigned long long>(at.digits),
               static_cast<unsigned long long>(at.offset), input_name(request.files[at.file]).c_str());
}

// Reads the whole input and makes what its report is written from. Every file is opened before any
// is read, so that a missing one fails at once rather than after a long scan; `opening` tells which
// one failed to open. Throws input_error, std::system_error, checkpoint_failure, std::bad_alloc.
pidromes::table_rows scan(const scan_request& request, progress_line& progress, std::size_t& opening) {
  std::vector<scan_input> inputs;
  std::vector<int> fds;
  for (opening = 0; opening < request.files.size(); ++opening) {
    inputs.emplace_back(request.files[opening]);
    fds.push_back(inputs.back().fd());
  }
  pidromes::scan_options options = request.engine;
  options.progress = [&progress](const pidromes::scan_progress& done) { progress.update(done); };
  std::optional<run_checkpoint> checkpoint;
  if (request.checkpoint) {
    // Resumes from the checkpoint, if any, and saves more, telling of both with --verbose.
    run_checkpoint& kept = checkpoint.emplace(request, fds, *request.checkpoint);
    options.resume = kept.resume();
    if (options.resume && request.verbose) tell_place(request, "resuming", options.resume->place);
    options.checkpoint_every = std::chrono::seconds(request.checkpoint_every);
    options.checkpoint = [&request, &kept, &progress,
                          saved = uint64_t{0}](const pidromes::scan_state& state) mutable {
      kept.save(state);
      if (request.verbose) {
        progress.erase();
        tell_place(request, "saved", state.place);
      }
      stop_if_asked(0, ++saved);
    };
  }
  apply_test_sizes(options);
  pidromes::table_rows rows = pidromes::scan_files(fds, options);
  progress.erase();
  return rows;
}

// The whole run; each failure it knows of is reported here, naming its input or all of them.
int run(std::span<const char* const> args) {
  const auto parsed = parse_command_line(args);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const scan_request& request = std::get<scan_request>(parsed);

  try {
    pidromes::use_vector_code_from_environment();
  } catch (const pidromes::input_error& error) {
    std::fprintf(stderr, "%s: %s: %s\n", scan_program_name, pidromes::vector_code_variable, error.what());
    return 2;
  }
  if (request.verbose) {
    tell_how_it_runs(scan_program_name,
                     std::to_string(pidromes::scan_threads(request.engine)) + " scanning thread(s)");
  }

  progress_line progress(!request.quiet && isatty(STDERR_FILENO) == 1, scan_program_name);
  std::size_t opening = request.files.size();
  // Nothing reaches standard output until the whole table is known: after the scan, the rows can't
  // fail, and whatever the report needs beside them is had before its first byte is written. A
  // finished run removes its checkpoint once its table is out; one whose table could not be written
  // keeps it, to be run again from there.
  try {
    pidromes::table_rows rows = scan(request, progress, opening);
    if (!write_report(rows, request)) return 1;
    if (request.checkpoint) remove_checkpoint(scan_program_name, *request.checkpoint, "run");
    return 0;
  } catch (...) {
    progress.erase();
    // A failure to open names its file; one of the whole run names them all.
    const std::string subject =
        opening < request.files.size() ? input_name(request.files[opening]) : inputs_name(request.files);
    const auto [status, line] = failure_line(std::current_exception(), request, subject);
    std::fprintf(stderr, "%s\n", line.c_str());
    return status;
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
