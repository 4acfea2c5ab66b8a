// pidromes-scan-mpi --checkpoint CKPT: each rank keeps its checkpoint beside CKPT in a file of its
// own, CKPT.rank-R-of-N, so that the ranks never write the same file and a job of another number
// of ranks can't take up files that don't name it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mpi_session.h"
#include "pidromes/checkpoint_file.h"
#include "scan_checkpoint.h"
#include "scan_command_line.h"

// The checkpoint files of the job of `ranks` with --checkpoint `path`, in rank order. Throws
// std::bad_alloc. O(ranks).
std::vector<std::string> rank_checkpoint_paths(const std::string& path, int ranks);

// Opens the checkpoint of this rank of `ranks` as run_checkpoint() does, in `checkpoint`, checked
// against the job of `request` (with --checkpoint) and the rank's `range`. Not collective. Throws
// as run_checkpoint(); on rank 0 also stated_failure (status 1) when the folder holds the files of
// a job of another number of ranks, which would otherwise lie unseen while the job started afresh.
// O(files in the checkpoint's folder) on rank 0.
void open_rank_checkpoint(const mpi_communicator& ranks, const scan_request& request,
                          std::span<const int> fds, const pidromes::checkpoint_rank& range,
                          std::optional<run_checkpoint>& checkpoint);
