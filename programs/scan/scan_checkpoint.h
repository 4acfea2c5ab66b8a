// pidromes-scan --checkpoint: the checkpoint a run takes up and the ones it
// saves, checked against the run's inputs and options.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "pidromes/checkpoint_file.h"
#include "pidromes/scan_state.h"
#include "scan_command_line.h"
#include "scan_run.h"

// Removes the checkpoint at `path` once the table of the finished `of` ("run", "job") is written;
// when it can't, warns on standard error naming `program`.
void remove_checkpoint(const char* program, const std::string& path, const char* of);

// The checkpoint file of one run. Not copyable: it stands for the file.
class run_checkpoint {
 public:
  // Identifies the inputs `fds` (named as in request.files) and reads the checkpoint at `path`, if
  // any, to resume from; with `rank`, that rank's. Throws stated_failure: status 2 when an
  // input is not a regular file or is the checkpoint; 1 when an input or the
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

  // Has the scan of `options` save its state here every request.checkpoint_every seconds (as
  // options.checkpoint), then call `saved` with it, and the test seam stop rank `rank` after its
  // Nth save, counting `before` saves already made. Requires this to outlive the scan.
  void attach(pidromes::scan_options& options, int rank, uint64_t before,
              std::function<void(const pidromes::scan_state&)> saved = {});

  // Has the checkpoints saved from now on carry `rank` as their rank section.
  void keep_range(const pidromes::checkpoint_rank& rank) { identity_.rank = rank; }

  // Saves `state` in place of the checkpoint, atomically. Throws stated_failure (status 1) when
  // it can't be written, leaving the last checkpoint as it was; std::bad_alloc. O(size of the
  // state) plus two flushes to disk.
  void save(const pidromes::scan_state& state);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  uint64_t every_;                 // seconds between saves
  pidromes::checkpoint identity_;  // the run's: its state is filled in by save()
  std::optional<pidromes::scan_state> resume_;
  std::optional<pidromes::checkpoint_rank> resumed_rank_;
};
