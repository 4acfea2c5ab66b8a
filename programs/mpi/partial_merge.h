// Joining the ranks' summaries into one on rank 0, exactly, in a binomial
// tree (docs/how-it-works.md, MPI ranks).
#pragma once

#include <exception>
#include <optional>

#include "mpi_session.h"
#include "pidromes/partial_table.h"

// Collective. `mine` is this rank's summary, or none for a rank with no
// digits to scan; `failure`, a failure this rank already had, or null.
// Returns on rank 0 the summaries of all ranks joined in order; none
// elsewhere, when no rank had one, or after a failure on any rank, which
// is stored in `failure` there (std::bad_alloc, or scan_error for
// summaries that don't join) and reaches rank 0 as a mark, never as a
// wait. O(log ranks) steps, each O(summary bytes).
std::optional<pidromes::partial_table> merge_summaries(const mpi_communicator& ranks,
                                                       std::optional<pidromes::partial_table> mine,
                                                       std::exception_ptr& failure);
