// Thin wrappers: MPI's own error handler ends the job on a failed call, so
// no return code is looked at but where the standard leaves a choice.
#include "mpi_session.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// The most bytes of one MPI message: small, so that a receiver that can't
// hold a whole summary can still take it piece by piece and drop it.
constexpr uint64_t piece_bytes = uint64_t{16} << 20;

int count_of(uint64_t bytes) { return static_cast<int>(std::min(bytes, piece_bytes)); }

}  // namespace

mpi_session::mpi_session(int& argc, char**& argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
}

mpi_session::~mpi_session() { MPI_Finalize(); }

mpi_communicator::mpi_communicator(MPI_Comm of) {
  MPI_Comm_dup(of, &comm_);
  MPI_Comm_rank(comm_, &rank_);
  MPI_Comm_size(comm_, &size_);
}

mpi_communicator::~mpi_communicator() {
  if (comm_ != MPI_COMM_NULL) MPI_Comm_free(&comm_);
}

mpi_communicator::mpi_communicator(mpi_communicator&& other) noexcept
    : comm_(std::exchange(other.comm_, MPI_COMM_NULL)), rank_(other.rank_), size_(other.size_) {}

int mpi_communicator::ranks_on_this_machine() const {
  MPI_Comm local = MPI_COMM_NULL;
  MPI_Comm_split_type(comm_, MPI_COMM_TYPE_SHARED, rank_, MPI_INFO_NULL, &local);
  int ranks = 1;
  MPI_Comm_size(local, &ranks);
  MPI_Comm_free(&local);
  return ranks;
}

std::vector<uint64_t> mpi_communicator::sums_before(std::span<const uint64_t> values) const {
  std::vector<uint64_t> before(values.size(), 0);
  MPI_Exscan(values.data(), before.data(), static_cast<int>(values.size()), MPI_UINT64_T, MPI_SUM, comm_);
  // MPI leaves rank 0's result undefined.
  if (rank_ == 0) std::fill(before.begin(), before.end(), 0);
  return before;
}

std::vector<uint64_t> mpi_communicator::sums(std::span<const uint64_t> values) const {
  std::vector<uint64_t> total(values.size(), 0);
  MPI_Allreduce(values.data(), total.data(), static_cast<int>(values.size()), MPI_UINT64_T, MPI_SUM, comm_);
  return total;
}

mpi_communicator::lowest mpi_communicator::minimum(uint64_t key) const {
  struct {
    long value;
    int rank;
  } mine{static_cast<long>(key), rank_}, least{0, 0};
  static_assert(sizeof(long) == sizeof(uint64_t), "MPI_LONG_INT must hold a 64-bit key");
  MPI_Allreduce(&mine, &least, 1, MPI_LONG_INT, MPI_MINLOC, comm_);
  return {static_cast<uint64_t>(least.value), least.rank};
}

int mpi_communicator::broadcast(int value, int root) const {
  MPI_Bcast(&value, 1, MPI_INT, root, comm_);
  return value;
}

void mpi_communicator::send(int to, std::span<const uint8_t> bytes) const {
  uint64_t size = bytes.size();
  MPI_Send(&size, 1, MPI_UINT64_T, to, 0, comm_);
  for (uint64_t at = 0; at < size; at += piece_bytes)
    MPI_Send(bytes.data() + at, count_of(size - at), MPI_BYTE, to, 0, comm_);
}

std::vector<uint8_t> mpi_communicator::receive(int from) const {
  uint64_t size = 0;
  MPI_Recv(&size, 1, MPI_UINT64_T, from, 0, comm_, MPI_STATUS_IGNORE);
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    // The sender waits until its pieces are taken: take them into one piece's room and drop them,
    // then fail. Without even that room, no rank could go on: the job ends here.
    std::vector<uint8_t> sink;
    try {
      sink.resize(static_cast<std::size_t>(std::min(size, piece_bytes)));
    } catch (const std::bad_alloc&) {
      MPI_Abort(comm_, 1);
    }
    for (uint64_t at = 0; at < size; at += piece_bytes)
      MPI_Recv(sink.data(), count_of(size - at), MPI_BYTE, from, 0, comm_, MPI_STATUS_IGNORE);
    throw;
  }
  for (uint64_t at = 0; at < size; at += piece_bytes)
    MPI_Recv(bytes.data() + at, count_of(size - at), MPI_BYTE, from, 0, comm_, MPI_STATUS_IGNORE);
  return bytes;
}
