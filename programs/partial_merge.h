// Joining the ranks' summaries into one on rank 0, exactly, in a binomial
// tree (docs/how-it-works.md, MPI ranks).
#pragma once

#include <exception>
#include <optional>

#include "mpi_session.h"
#include "pidromes/partial_table.h"

// Collective. `mine` is this rank's summary, or none for a rank with no
// digits to scan; `failure`, a failure this rank already had, or null.
// Returns on rank 0 the summaries of all ranks joined in order (none when
// no rank had one, or a rank failed); elsewhere none. A failure in a rank's
// part (std::bad_alloc, or pidromes::input_error for summaries that don't
// join) is stored in `failure`; one anywhere in a subtree reaches its root
// as a mark, never as a wait: every rank receives from all its children
// and sends to its parent whatever happened. O(log ranks) steps, each
// O(summary bytes) to send, read back and append.
std::optional<pidromes::partial_table> merge_summaries(const mpi_communicator& ranks,
                                                       std::optional<pidromes::partial_table> mine,
                                                       std::exception_ptr& failure);
