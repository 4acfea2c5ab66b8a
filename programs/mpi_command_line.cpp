/*
 * Builds the scan_program through which the shared command-line parser presents pidromes-scan-mpi:
 * its help texts, its refusal of standard input, and a long footer on how the ranks divide the
 * files, how checkpoints resume a job, and what the exit statuses mean. It only fills fields;
 * parse_command_line decides what to print and when.
 */
#include "mpi_command_line.h"

// run_job calls this on every rank with `speaks` true on rank 0 alone, so help and usage errors
// appear once per job instead of once per rank.
scan_program pidromes_scan_mpi_program(bool speaks) {
  scan_program program;
  program.name = mpi_program_name;
  program.usage_files = "FILE...";
  // Read as one: the ranks divide the bytes of all the files taken in turn, not whole files.
  program.files_help = "Regular digit files, read as one";
  program.threads_help = "N threads per rank, 1 to 1024";
  program.speaks = speaks;
  // Its bytes can't be divided among the ranks, nor can any input's but a regular file's.
  program.standard_input_refusal =
      "standard input can't be divided among ranks: name regular files (or pipe it to pidromes-scan -)";
  // Only the prose goes through wrapped at width 79; the examples are appended after it, so their
  // aligned columns keep their spacing.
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
          "--checkpoint CKPT has each rank save what it has decided and where it reads to a file of its "
          "own, CKPT.rank-R-of-N, every --checkpoint-every seconds (at the end of a round), the first "
          "before any rank scans; the same job run again (same FILEs, options and number of ranks) "
          "resumes every rank from its file, skipping the count, and prints the same table; a finished "
          "job removes them. Rank files that are damaged, of another scan, of a job of another number of "
          "ranks, or missing for some ranks (the checkpoint is incomplete) are refused: remove "
          "CKPT.rank-* to start afresh. CKPT must be on a file system every rank sees.\n\n"
          "Each record has: length, count, median_gap, first_position, expected_count, expected_sd, "
          "z_score; a field with no value is '-' (table), empty (tsv, csv) or null (json).\n\n"
          "Exit status: 0 after the whole table; 1 when a FILE can't be read, holds a character that is "
          "not a digit of the base, or memory runs out on any rank, or standard output can't be written, or "
          "the checkpoint is refused or can't be saved; 2 for a bad option, an input named twice, or "
          "standard input or a FILE that is not a regular "
          "file. One message is written for the whole job, nothing on standard output.\n",
          79) +
      "\nExamples:\n"
      "  mpirun -np 4 pidromes-scan-mpi pi1e12.txt     four ranks, one table\n"
      "  srun pidromes-scan-mpi -j 16 -f tsv pi-*      Slurm, 16 threads per rank\n"
      "  srun pidromes-scan-mpi --checkpoint c pi-*    resubmit if killed: goes on\n";
  // Returned by value; building these strings is where the std::bad_alloc that the header declares
  // can arise.
  return program;
}
