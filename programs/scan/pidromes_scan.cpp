// pidromes-scan: the palindrome table of digit files of any length, read as
// one sequence, or of standard input, in one of four formats.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pidromes/failure.h"
#include "pidromes/scan_file.h"
#include "scan_checkpoint.h"
#include "scan_command_line.h"
#include "scan_input.h"
#include "scan_progress.h"
#include "scan_run.h"
#include "test_seam.h"

namespace {

// The line of --verbose that tells the checkpoint was `what` ("resuming", "saved") at `at`.
void tell_place(const scan_request& request, const char* what, const pidromes::input_place& at) {
  std::fprintf(stderr, "%s: %s: %s at digit %llu, byte offset %llu of %s\n", scan_program_name,
               request.checkpoint->c_str(), what, static_cast<unsigned long long>(at.digits),
               static_cast<unsigned long long>(at.offset), input_name(request.files[at.file]).c_str());
}

// Reads the whole input and makes what its report is written from. Throws stated_failure (an input
// that can't be opened, a checkpoint refused or not saved), scan_error, std::system_error,
// std::bad_alloc.
pidromes::table_rows scan(const scan_request& request, progress_line& progress) {
  const scan_inputs inputs(request.files);
  pidromes::scan_options options = request.engine;
  apply_test_sizes(options);
  options.progress = [&progress](const pidromes::scan_progress& done) { progress.update(done); };
  std::optional<run_checkpoint> checkpoint;
  if (request.checkpoint) {
    // Resumes from the checkpoint, if any, and saves more, telling of both with --verbose.
    run_checkpoint& kept = checkpoint.emplace(request, inputs.fds(), *request.checkpoint);
    options.resume = kept.resume();
    if (options.resume && request.verbose) tell_place(request, "resuming", options.resume->place);
    kept.attach(options, 0, 0, [&request, &progress](const pidromes::scan_state& state) {
      if (!request.verbose) return;
      progress.erase();
      tell_place(request, "saved", state.place);
    });
  }
  try {
    pidromes::table_rows rows = pidromes::scan_files(pidromes::input_set(inputs.fds(), options), options);
    progress.erase();
    return rows;
  } catch (const pidromes::scan_error& error) {
    // A later file refused at the point of an integer part, where the first may have one, is most
    // likely one given out of order.
    const std::optional<std::size_t> input = error.input();
    if (error.kind() != pidromes::error_kind::bad_input || !input || *input == 0 || options.raw ||
        !error.offset() || error.offset() != integer_part_point(inputs.fds()[*input], options.base))
      throw;
    throw pidromes::scan_error(
        error.kind(),
        std::string(error.what()) +
            ": only the first input may start with an integer part (files out of order?)",
        input);
  }
}

// The notes on standard error that a run with nothing wrong may still need: that it waits for
// digits typed on the terminal, before the scan (`rows` null), and that it found none, after it.
void tell_about_digits(const scan_request& request, const pidromes::table_rows* rows) {
  if (rows == nullptr) {
    if (std::ranges::find(request.files, "-") != request.files.end() && isatty(STDIN_FILENO) == 1) {
      std::fprintf(stderr, "%s: reading the digits from standard input, a terminal: end them with Ctrl-D\n",
                   scan_program_name);
    }
  } else if (rows->digits() == 0) {
    const bool limited = request.engine.limit && *request.engine.limit == 0;
    const std::string where = limited ? "analysed with --limit 0" : "in " + inputs_name(request.files);
    std::fprintf(stderr, "%s: no digits %s: the table has no records\n", scan_program_name, where.c_str());
  }
}

// The whole run; each failure it knows of is reported here, naming its input or all of them.
int run(std::span<const char* const> args) {
  const auto parsed = parse_command_line(args);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const scan_request& request = std::get<scan_request>(parsed);
  progress_line progress(!request.quiet && isatty(STDERR_FILENO) == 1, scan_program_name);
  try {
    choose_vector_code();
    if (request.verbose) {
      tell_how_it_runs(scan_program_name,
                       std::to_string(pidromes::scan_threads(request.engine)) + " scanning thread(s)");
    }
    tell_about_digits(request, nullptr);
    pidromes::table_rows rows = scan(request, progress);
    tell_about_digits(request, &rows);
    std::vector<std::string> checkpoints;
    if (request.checkpoint) checkpoints.push_back(*request.checkpoint);
    return deliver_report(rows, request, progress, checkpoints, "run");
  } catch (...) {
    progress.erase();
    const auto [status, line] = failure_line(std::current_exception(), request, inputs_name(request.files));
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
