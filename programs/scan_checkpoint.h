// pidromes-scan --checkpoint: the checkpoint a run takes up and the ones it
// saves, checked against the run's inputs and options.
#pragma once

#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "pidromes/checkpoint_file.h"
#include "pidromes/scan_state.h"
#include "scan_command_line.h"

// A failure due to the checkpoint: what() is the whole message line after the program's name.
struct checkpoint_failure : std::runtime_error {
  checkpoint_failure(const std::string& message, int exit_status)
      : std::runtime_error(message), status(exit_status) {}
  int status;  // the exit status
};

// The exit status and whole message line of the failure held in `failure` of the run of `request`:
// a checkpoint_failure's own; an option_error (2) or input_error (1) naming its input; a
// std::system_error or bad_alloc (1) naming `subject`. Rethrows any other. Throws std::bad_alloc.
std::pair<int, std::string> failure_line(const std::exception_ptr& failure, const scan_request& request,
                                         const std::string& subject);

// Removes the checkpoint at `path` once the table of the finished `of` ("run", "job") is written;
// when it can't, warns on standard error naming `program`.
void remove_checkpoint(const char* program, const std::string& path, const char* of);

// The checkpoint file of one run. Not copyable: it stands for the file.
class run_checkpoint {
 public:
  // Identifies the inputs `fds` (named as in request.files) and reads the checkpoint at `path`, if
  // any, to resume from; with `rank`, that rank's. Throws checkpoint_failure: status 2 when an
  // input is not a regular file or is the checkpoint (or its .tmp); 1 when an input or the
  // checkpoint can't be read, or the checkpoint is damaged or of another run, saying which;
  // std::bad_alloc. Reads 128 KiB of every input and the checkpoint.
  run_checkpoint(const scan_request& request, std::span<const int> fds, std::string path,
                 const std::optional<pidromes::checkpoint_rank>& rank = std::nullopt);
  run_checkpoint(const run_checkpoint&) = delete;
  run_checkpoint& operator=(const run_checkpoint&) = delete;

  // The state to resume from, if the checkpoint was there.
  const std::optional<pidromes::scan_state>& resume() const { return resume_; }
  // The rank section of the checkpoint resumed from, if it had one.
  const std::optional<pidromes::checkpoint_rank>& resumed_rank() const { return resumed_rank_; }

  // Has the checkpoints saved from now on carry `rank` as their rank section.
  void keep_range(const pidromes::checkpoint_rank& rank) { identity_.rank = rank; }

  // Saves `state` in place of the checkpoint, atomically. Throws checkpoint_failure (status 1) when
  // it can't be written, leaving the last checkpoint as it was; std::bad_alloc. O(size of the
  // state) plus two flushes to disk.
  void save(const pidromes::scan_state& state);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  pidromes::checkpoint identity_;  // the run's: its state is filled in by save()
  std::optional<pidromes::scan_state> resume_;
  std::optional<pidromes::checkpoint_rank> resumed_rank_;
};
