// What pidromes-scan and pidromes-scan-mpi do alike around the engine's scan: choosing the vector
// code, opening the inputs, telling a failure in one line, and writing the report.
#pragma once

#include <exception>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pidromes/length_table.h"
#include "scan_command_line.h"
#include "scan_input.h"
#include "scan_progress.h"

// A failure whose message and exit status are known where it happens: what() is the whole message
// line after the program's name.
struct stated_failure : std::runtime_error {
  stated_failure(const std::string& message, int exit_status)
      : std::runtime_error(message), status(exit_status) {}
  int status;  // the exit status
};

// The exit status and whole message line of the failure held in `failure` of the run of `request`:
// a stated_failure's own; a scan_error, options_conflict (2) or another kind (1), naming its input,
// with a hint when a later input of `fds` (the inputs opened, if any) was refused at the point of an
// integer part (most likely files given out of order); a std::system_error or bad_alloc (1) naming
// `subject`. Rethrows any other. Throws std::bad_alloc. At most one read of 64 bytes.
std::pair<int, std::string> failure_line(const std::exception_ptr& failure, const scan_request& request,
                                         const std::string& subject, std::span<const int> fds = {});

// Has the engine run the vector code that PIDROMES_VECTOR_CODE names, if set. Throws
// stated_failure (status 2) for a name the processor can't run; std::bad_alloc.
void choose_vector_code();

// Every input of a run, opened before any is read, so that a missing one fails at once rather than
// after a long scan. Not copyable: it owns the descriptors.
class scan_inputs {
 public:
  // Opens `paths` in order ("-": standard input). With `non_regular` set, a path that is not a
  // regular file is refused with that reason, before it is opened (a named pipe would wait for a
  // writer). Throws stated_failure naming the first path that is refused (status 2) or can't be
  // opened or is a directory (status 1); std::bad_alloc. O(paths) system calls.
  explicit scan_inputs(std::span<const std::string> paths, const char* non_regular = nullptr);

  // The descriptors, in the order of the paths.
  std::span<const int> fds() const { return fds_; }

 private:
  std::vector<scan_input> inputs_;
  std::vector<int> fds_;
};

// Writes the report of `rows` as `request` asks, once `progress` is erased (after a note on standard
// error when the inputs held no digits, as the run may not have been meant so), then removes the
// checkpoint files `checkpoints`, which the finished `of` ("run", "job") needs no more; a report
// that can't be written leaves them, to be run again from. Returns the exit status: 0, or 1 after
// one line on standard error when the report can't be written or memory runs out. O(records).
int deliver_report(pidromes::table_rows& rows, const scan_request& request, progress_line& progress,
                   std::span<const std::string> checkpoints, const char* of);
