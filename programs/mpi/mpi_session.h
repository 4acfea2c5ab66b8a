// MPI for pidromes-scan-mpi: the library started and ended by one object, and the communicator its
// ranks talk through, with the few collective and point-to-point steps the scan takes.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <span>
#include <vector>

// MPI started (threads funnelled: only the thread that started it calls it; the scan's own threads
// never do) and ended when this goes. One per process, made first in main.
class mpi_session {
 public:
  // Starts MPI with the program's arguments. A failure ends the job through MPI's error handler;
  // nothing is thrown.
  mpi_session(int& argc, char**& argv);
  ~mpi_session();
  mpi_session(const mpi_session&) = delete;
  mpi_session& operator=(const mpi_session&) = delete;
};

// A communicator of its own, a duplicate of another, freed when it goes, so that the scan's
// messages never meet a library's. Moves, never copies. Every collective member must be called by
// every rank of it, in the same order; a failed MPI call ends the job through MPI's error handler.
class mpi_communicator {
 public:
  // Duplicates `of` (collective). Requires MPI running.
  explicit mpi_communicator(MPI_Comm of);
  ~mpi_communicator();
  mpi_communicator(mpi_communicator&& other) noexcept;
  mpi_communicator& operator=(mpi_communicator&&) = delete;
  mpi_communicator(const mpi_communicator&) = delete;
  mpi_communicator& operator=(const mpi_communicator&) = delete;

  int rank() const { return rank_; }
  int size() const { return size_; }
  MPI_Comm handle() const { return comm_; }

  // The ranks of this communicator running on this rank's machine (that share its memory), for
  // sharing its cores among them (collective). O(1) messages.
  int ranks_on_this_machine() const;

  // Each value summed over the ranks before this one, element by element
  // (0 on rank 0), through MPI_Exscan (collective). O(log ranks) messages.
  std::vector<uint64_t> sums_before(std::span<const uint64_t> values) const;

  // Each value summed over every rank (collective). O(log ranks) messages.
  std::vector<uint64_t> sums(std::span<const uint64_t> values) const;

  // The smallest `key` over the ranks and the lowest rank that gave it
  // (MPI_MINLOC, collective). Requires key <= INT64_MAX.
  struct lowest {
    uint64_t key;
    int rank;
  };
  lowest minimum(uint64_t key) const;

  // `value` as rank `root` gave it (collective).
  int broadcast(int value, int root) const;

  // Sends `bytes` to rank `to`, in pieces that MPI's int counts can hold after their number, so
  // that a summary of any size goes; blocks until MPI has taken them. O(bytes).
  void send(int to, std::span<const uint8_t> bytes) const;

  // What rank `from` sent with send(). Throws std::bad_alloc (after taking
  // the message, so that the sender is never left waiting). O(bytes).
  std::vector<uint8_t> receive(int from) const;

 private:
  MPI_Comm comm_ = MPI_COMM_NULL;
  int rank_ = 0;
  int size_ = 1;
};
