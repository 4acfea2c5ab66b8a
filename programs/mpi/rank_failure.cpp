/*
 * Agrees on one failure across all ranks: a minimum over the ranks' keys picks the failure to
 * report, that rank broadcasts its status to all, and its message travels to rank 0, which alone
 * writes it.
 */
#include "rank_failure.h"

#include <cstdio>
#include <span>
#include <vector>

int agree_on_failure(const mpi_communicator& ranks, const std::optional<rank_failure>& mine,
                     const std::function<void()>& before_writing) {
  // INT64_MAX stands for no failure, hence keys may not exceed it; when every rank gives it, all
  // return 0 at once.
  constexpr uint64_t none = INT64_MAX;
  const mpi_communicator::lowest first = ranks.minimum(mine ? mine->key : none);
  if (first.key == none) return 0;
  const bool reported_here = first.rank == ranks.rank();
  const int status = ranks.broadcast(reported_here ? mine->status : 0, first.rank);
  std::string message = reported_here ? mine->message : "";
  // Only a reporter other than rank 0 sends its message; rank 0 already holds its own.
  if (first.rank != 0 && reported_here) {
    ranks.send(0, {reinterpret_cast<const uint8_t*>(message.data()), message.size()});
  } else if (first.rank != 0 && ranks.rank() == 0) {
    // Should even this fail for memory, the status still says what happened.
    try {
      const std::vector<uint8_t> bytes = ranks.receive(first.rank);
      message.assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
    }
  }
  if (ranks.rank() == 0) {
    if (before_writing) before_writing();
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  }
  return status;
}
