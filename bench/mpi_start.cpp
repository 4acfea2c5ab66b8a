// An MPI program that starts MPI and ends it, nothing else: what Open MPI's
// start and end cost any program, for bench/reading-paths to set beside
// pidromes-scan-mpi's time.
#include <mpi.h>

int main(int argc, char** argv) {
  if (MPI_Init(&argc, &argv) != MPI_SUCCESS) return 1;
  return MPI_Finalize() == MPI_SUCCESS ? 0 : 1;
}
