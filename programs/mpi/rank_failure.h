// Failures in a distributed scan: whatever stops one rank is told to every
// rank at the next step they all take, so that none waits for a rank that
// has given up, and exactly one message is written for the whole job.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "mpi_session.h"

struct rank_failure {
  // Which failure is reported when several ranks fail: the lowest key (then
  // the lowest rank). A byte of the sequence where the failure lies (or
  // the rank was), so that the first in the digits wins, as in one process.
  uint64_t key = 0;
  int status = 1;       // the exit status of the job
  std::string message;  // the whole line, without its line feed
};

// Collective: every rank gives its failure, if any. Returns the status of
// the one reported (0 when no rank failed), the same on every rank; that
// one's message is sent to rank 0, which writes it on standard error after
// calling `before_writing` (there, to erase a progress line). Requires
// key <= INT64_MAX. Throws nothing of its own; O(log ranks) messages.
int agree_on_failure(const mpi_communicator& ranks, const std::optional<rank_failure>& mine,
                     const std::function<void()>& before_writing = {});
