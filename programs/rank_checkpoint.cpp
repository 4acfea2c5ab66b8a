/*
 * Names each rank's checkpoint file after the job's --checkpoint path, its rank and the rank
 * count, and opens this rank's file through run_checkpoint. Before it opens anything, rank 0 alone
 * searches the checkpoint's folder for rank files of the same path whose count differs from this
 * job's, and refuses to go on if it finds one. The other ranks skip that search, so only rank 0
 * throws for it.
 */
#include "rank_checkpoint.h"

#include <filesystem>
#include <system_error>

#include "scan_run.h"

namespace {

// For path out/ck, rank 2 of 4 gives out/ck.rank-2-of-4.
std::string rank_checkpoint_path(const std::string& path, int rank, int ranks) {
  return path + ".rank-" + std::to_string(rank) + "-of-" + std::to_string(ranks);
}

// The first by name of the rank files of `path` saved by a job of another number of ranks than
// `ranks`, or nothing. O(files in the folder).
std::optional<std::string> other_jobs_file(const std::string& path, int ranks) {
  namespace fs = std::filesystem;
  const fs::path ckpt(path);
  const std::string prefix = ckpt.filename().string() + ".rank-";
  const fs::path folder = ckpt.has_parent_path() ? ckpt.parent_path() : fs::path(".");
  std::optional<std::string> first;
  std::error_code error;
  // The error_code form keeps a folder that can't be listed from throwing: the loop just ends, and
  // whatever was found so far is returned.
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    const std::size_t of = name.rfind("-of-");
    if (name.compare(0, prefix.size(), prefix) != 0 || of == std::string::npos) continue;
    const std::string count = name.substr(of + 4);
    // A name is kept only when the text after its last -of- is all digits. That count is compared
    // as text with this job's count, and among the names that differ the smallest wins.
    if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) continue;
    if (count != std::to_string(ranks) && (!first || name < *first)) first = name;
  }
  if (!first) return std::nullopt;
  // Keeps the folder prefix only when path had one, so a bare path yields a bare file name.
  return ckpt.has_parent_path() ? (folder / *first).string() : *first;
}

}  // namespace

std::vector<std::string> rank_checkpoint_paths(const std::string& path, int ranks) {
  std::vector<std::string> paths;
  for (int rank = 0; rank < ranks; ++rank) paths.push_back(rank_checkpoint_path(path, rank, ranks));
  return paths;
}

void open_rank_checkpoint(const mpi_communicator& ranks, const scan_request& request,
                          std::span<const int> fds, const pidromes::checkpoint_rank& range,
                          std::optional<run_checkpoint>& checkpoint) {
  const std::string& path = *request.checkpoint;
  if (const auto other = ranks.rank() == 0 ? other_jobs_file(path, ranks.size()) : std::nullopt) {
    throw stated_failure(*other + ": the checkpoint of a job of " + other->substr(other->rfind("-of-") + 4) +
                             " ranks, not " + std::to_string(ranks.size()) +
                             ": run it on as many, or remove " + path + ".rank-* to start afresh",
                         1);
  }
  checkpoint.emplace(request, fds, rank_checkpoint_path(path, ranks.rank(), ranks.size()), range);
}
