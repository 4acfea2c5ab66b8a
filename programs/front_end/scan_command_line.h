// What pidromes-scan or pidromes-scan-mpi was asked to do, read from its command line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "pidromes/scan_file.h"

inline constexpr char scan_program_name[] = "pidromes-scan";
inline constexpr char mpi_program_name[] = "pidromes-scan-mpi";

enum class report_format { table, tsv, csv, json };

// How a program of the scan family presents itself on its command line:
// pidromes-scan, or another front end over the same options and reports.
struct scan_program {
  const char* name = scan_program_name;   // in messages, --version, the progress line and the JSON header
  const char* usage_files = "[FILE]...";  // after "[OPTIONS]" in the usage line
  const char* files_help = "Digit files, read as one; - or none: standard input";
  const char* threads_help = "N threads, 1 to 1024 (default: cores)";
  std::string footer;  // --help after the options
  // When set, why standard input is refused: a line after the name, with no usage hint.
  const char* standard_input_refusal = nullptr;
  // Whether a usage error, --help and --version are written; a silent copy
  // (an MPI rank other than the first) returns the same status, writing nothing.
  bool speaks = true;
};

// pidromes-scan's own presentation. Throws std::bad_alloc.
scan_program pidromes_scan_program();
// pidromes-scan-mpi's: pidromes-scan's options, less what can't be split among ranks; only a rank
// that `speaks` writes help, version and usage errors. Throws std::bad_alloc.
scan_program pidromes_scan_mpi_program(bool speaks);

struct scan_request {
  const char* program = scan_program_name;  // the name in messages and the JSON header
  std::vector<std::string> files = {"-"};   // read in turn as one stream; "-": standard input
  pidromes::scan_options engine;            // everything but the progress callback
  report_format format = report_format::table;
  bool quiet = false;                     // no progress line
  bool verbose = false;                   // a line on how the scan runs
  std::optional<std::string> checkpoint;  // the checkpoint file, if any
  std::optional<std::string> output;      // the report's file instead of standard output
  uint64_t checkpoint_every = 60;         // seconds between checkpoints
};

// Parses `args` (argv, program name first) with CLI11 as `program` presents them. Returns the
// request, or the exit status when the program should end at once: 0 after --help or --version were
// written to standard output (1 when they could not be), 2 after a usage error (a bad option or
// value, an input named twice, standard input with --checkpoint or refused by `program`) was
// reported on standard error; a program that doesn't speak writes nothing. Throws std::bad_alloc.
// O(args + files log files).
std::variant<scan_request, int> parse_command_line(std::span<const char* const> args,
                                                   const scan_program& program = pidromes_scan_program());
