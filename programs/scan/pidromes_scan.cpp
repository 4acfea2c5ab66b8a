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

// Reads the whole of `inputs` and makes what its report is written from. Throws stated_failure (a
// checkpoint refused or not saved), scan_error, std::system_error, std::bad_alloc.
pidromes::table_rows scan(const scan_request& request, std::span<const int> inputs, progress_line& progress) {
  pidromes::scan_options options = request.engine;
  apply_test_sizes(options);
  options.progress = [&progress](const pidromes::scan_progress& done) { progress.update(done); };
  std::optional<run_checkpoint> checkpoint;
  if (request.checkpoint) {
    // Resumes from the checkpoint, if any, and saves more, telling of both with --verbose.
    run_checkpoint& kept = checkpoint.emplace(request, inputs, *request.checkpoint);
    options.resume = kept.resume();
    if (options.resume && request.verbose) tell_place(request, "resuming", options.resume->place);
    kept.attach(options, 0, 0, [&request, &progress](const pidromes::scan_state& state) {
      if (!request.verbose) return;
      progress.erase();
      tell_place(request, "saved", state.place);
    });
  }
  pidromes::table_rows rows = pidromes::scan_files(pidromes::input_set(inputs, options), options);
  progress.erase();
  return rows;
}

// The whole run; each failure it knows of is reported here, naming its input or all of them.
int run(std::span<const char* const> args) {
  const auto parsed = parse_command_line(args);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const scan_request& request = std::get<scan_request>(parsed);
  progress_line progress(!request.quiet && isatty(STDERR_FILENO) == 1, scan_program_name);
  std::optional<scan_inputs> inputs;  // every input, opened before any is read
  try {
    choose_vector_code();
    if (request.verbose) {
      tell_how_it_runs(scan_program_name,
                       std::to_string(pidromes::scan_threads(request.engine)) + " scanning thread(s)");
    }
    // Typed digits would otherwise meet a terminal that seems to hang.
    if (std::ranges::find(request.files, "-") != request.files.end() && isatty(STDIN_FILENO) == 1) {
      std::fprintf(stderr, "%s: reading the digits from standard input, a terminal: end them with Ctrl-D\n",
                   scan_program_name);
    }
    pidromes::table_rows rows = scan(request, inputs.emplace(request.files).fds(), progress);
    std::vector<std::string> checkpoints;
    if (request.checkpoint) checkpoints.push_back(*request.checkpoint);
    return deliver_report(rows, request, progress, checkpoints, "run");
  } catch (...) {
    progress.erase();
    const auto [status, line] = failure_line(std::current_exception(), request, inputs_name(request.files),
                                             inputs ? inputs->fds() : std::span<const int>{});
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
