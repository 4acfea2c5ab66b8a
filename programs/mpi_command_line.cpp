#include "mpi_command_line.h"

#include <algorithm>

scan_program pidromes_scan_mpi_program(bool speaks) {
  scan_program program;
  program.name = mpi_program_name;
  program.usage_files = "FILE...";
  program.files_help = "Regular digit files, read as one";
  program.threads_help = "N threads per rank, 1 to 1024";
  program.speaks = speaks;
  program.footer =
      wrapped(
          "Run by mpirun or srun: the bytes of the FILEs, read in turn as one sequence as pidromes-scan "
          "reads them, are divided among the ranks in contiguous stretches; each rank counts its digits, "
          "then scans the palindromes centred in them with --threads threads (default: the machine's "
          "cores shared among its ranks), reading the other ranks' bytes where its palindromes reach; "
          "rank 0 joins the summaries and prints the table pidromes-scan prints for the same FILEs and "
          "options. Every rank must see the FILEs at the same paths (a shared file system).\n\n"
          "Only regular files can be divided: standard input, pipes and compressed files are refused "
          "(xz -dc pi.xz | pidromes-scan - reads them in one process). Only rank 0 draws a progress line, "
          "for its own share of the bytes.\n\n"
          "Each record has: length, count, median_gap, first_position, expected_count, expected_sd, "
          "z_score; a field with no value is '-' (table), empty (tsv, csv) or null (json).\n\n"
          "Exit status: 0 after the whole table; 1 when a FILE can't be read, holds a character that is "
          "not a digit of the base, or memory runs out on any rank, or standard output can't be written; "
          "2 for a bad option, an input named twice, or standard input or a FILE that is not a regular "
          "file. One message is written for the whole job, nothing on standard output.\n",
          79) +
      "\nExamples:\n"
      "  mpirun -np 4 pidromes-scan-mpi pi1e12.txt     four ranks, one table\n"
      "  srun pidromes-scan-mpi -j 16 -f tsv pi-*      Slurm, 16 threads per rank\n";
  return program;
}

std::optional<std::string> refused_across_ranks(const scan_request& request) {
  if (std::find(request.files.begin(), request.files.end(), "-") != request.files.end()) {
    return "standard input can't be divided among ranks: name regular files (or pipe it to pidromes-scan -)";
  }
  // A checkpoint holds the summary of a scan from the sequence's start up
  // to where one process reads: the ranks would each need their own.
  if (request.checkpoint) {
    return "--checkpoint is taken by pidromes-scan only, not yet across ranks: run without it, or "
           "pidromes-scan --checkpoint on one machine";
  }
  return std::nullopt;
}
