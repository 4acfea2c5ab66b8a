// What pidromes-scan was asked to do, read from its command line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "pidromes/scan_file.h"

inline constexpr char scan_program_name[] = "pidromes-scan";

enum class report_format { table, tsv, csv, json };

struct scan_request {
  std::vector<std::string> files = {"-"};  // read in turn as one stream; "-": standard input
  pidromes::scan_options engine;           // everything but the progress callback
  report_format format = report_format::table;
  bool quiet = false;                     // no progress line
  bool verbose = false;                   // a line on how the scan runs
  std::optional<std::string> checkpoint;  // the checkpoint file, if any
  uint64_t checkpoint_every = 60;         // seconds between checkpoints
};

// Parses `args` (argv, program name first) with CLI11. Returns the request,
// or the exit status when the program should end at once: 0 after --help or
// --version were written to standard output, 2 after a bad option or value
// (or an input named twice, "-" included, or standard input with
// --checkpoint) was reported on standard error
// with a usage hint, 1 when the help text could not be written. O(args),
// and O(files log files) for the names.
std::variant<scan_request, int> parse_command_line(std::span<const char* const> args);
