#include "scan_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <system_error>

#include "pidromes/failure.h"
#include "pidromes/vector_code.h"
#include "scan_checkpoint.h"
#include "scan_report.h"

namespace {

// Whether `error` refused a later input of `fds` at the point of an integer part, where the first
// input may have one.
bool refused_out_of_order(const pidromes::scan_error& error, const scan_request& request,
                          std::span<const int> fds) {
  const std::optional<std::size_t> input = error.input();
  return error.kind() == pidromes::error_kind::bad_input && input && *input > 0 && *input < fds.size() &&
         !request.engine.raw && error.offset() &&
         error.offset() == integer_part_point(fds[*input], request.engine.base);
}

}  // namespace

std::pair<int, std::string> failure_line(const std::exception_ptr& failure, const scan_request& request,
                                         const std::string& subject, std::span<const int> fds) {
  const std::string program = std::string(request.program) + ": ";
  // A failure that concerns no single input is told of the first, which a run of one input names.
  const auto in_input = [&request](const pidromes::scan_error& error) {
    return input_name(
               request.files[std::min<std::size_t>(error.input().value_or(0), request.files.size() - 1)]) +
           ": " + error.what();
  };
  try {
    std::rethrow_exception(failure);
  } catch (const stated_failure& error) {
    return {error.status, program + error.what()};
  } catch (const pidromes::scan_error& error) {
    const char* hint = refused_out_of_order(error, request, fds)
                           ? ": only the first input may start with an integer part (files out of order?)"
                           : "";
    return {error.kind() == pidromes::error_kind::options_conflict ? 2 : 1, program + in_input(error) + hint};
  } catch (const std::system_error& error) {
    return {1, program + subject + ": " + error.what()};
  } catch (const std::bad_alloc&) {
    return {1, program + subject + ": not enough memory"};
  }
}

void choose_vector_code() {
  try {
    pidromes::use_vector_code_from_environment();
  } catch (const pidromes::scan_error& error) {
    throw stated_failure(std::string(pidromes::vector_code_variable) + ": " + error.what(), 2);
  }
}

scan_inputs::scan_inputs(std::span<const std::string> paths, const char* non_regular) {
  inputs_.reserve(paths.size());
  fds_.reserve(paths.size());
  for (const std::string& path : paths) {
    const auto refuse = [&] { return stated_failure(input_name(path) + ": " + non_regular, 2); };
    // A path that can't be looked up, or a directory, fails as it is opened, with its own message.
    struct stat info {};
    if (non_regular != nullptr && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
        !S_ISDIR(info.st_mode))
      throw refuse();
    try {
      inputs_.emplace_back(path);
    } catch (const std::system_error& error) {
      throw stated_failure(input_name(path) + ": " + error.what(), 1);
    }
    fds_.push_back(inputs_.back().fd());
    if (non_regular != nullptr && (::fstat(fds_.back(), &info) != 0 || !S_ISREG(info.st_mode)))
      throw refuse();
  }
}

int deliver_report(pidromes::table_rows& rows, const scan_request& request, progress_line& progress,
                   std::span<const std::string> checkpoints, const char* of) {
  // Nothing reaches standard output until the whole table is known: after the scan, the rows can't
  // fail, and whatever the report needs beside them is had before its first byte is written.
  try {
    progress.erase();
    if (rows.digits() == 0) {
      const bool limited = request.engine.limit && *request.engine.limit == 0;
      const std::string where = limited ? "analysed with --limit 0" : "in " + inputs_name(request.files);
      std::fprintf(stderr, "%s: no digits %s: the table has no records\n", request.program, where.c_str());
    }
    if (!write_report(rows, request)) return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s\n",
                 failure_line(std::current_exception(), request, inputs_name(request.files)).second.c_str());
    return 1;
  }
  for (const std::string& checkpoint : checkpoints) remove_checkpoint(request.program, checkpoint, of);
  return 0;
}
