// pidromes-scan-mpi: pidromes-scan's table of digit files, scanned by the
// ranks of an MPI job, each a stretch of the files' bytes. Every step that
// can fail on one rank ends in a status that all ranks agree on, so that a
// failure ends the whole job with one message and no table.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "byte_sequence.h"
#include "mpi_command_line.h"
#include "mpi_session.h"
#include "partial_merge.h"
#include "pidromes/failure.h"
#include "pidromes/scan_file.h"
#include "pidromes/vector_code.h"
#include "range_count.h"
#include "rank_failure.h"
#include "rank_scan.h"
#include "scan_input.h"
#include "scan_output.h"
#include "scan_progress.h"
#include "scan_report.h"
#include "sequence_decoder.h"

namespace {

#ifdef PIDROMES_MPI_TEST_FAULTS
// The tests' build only: PIDROMES_MPI_TEST_FAULT=RANK:STEP makes rank RANK
// run out of memory in STEP (count, scan or merge).
void test_fault(const mpi_communicator& ranks, const char* step) {
  const char* chosen = std::getenv("PIDROMES_MPI_TEST_FAULT");
  if (chosen != nullptr && std::to_string(ranks.rank()) + ":" + step == chosen) throw std::bad_alloc();
}
#else
void test_fault(const mpi_communicator& /*ranks*/, const char* /*step*/) {}
#endif

// Where rank `rank` of `ranks` starts reading: the bytes are divided evenly,
// but the first settled_from stay with rank 0, which alone decodes an
// integer part.
uint64_t first_byte_of(int rank, int ranks, uint64_t size) {
  if (rank == 0) return 0;
  const auto r = static_cast<uint64_t>(rank);
  const auto n = static_cast<uint64_t>(ranks);
  const uint64_t even = size / n * r + size % n * r / n;
  return std::clamp(even, std::min(settled_from, size), size);
}

// What the job was asked for, and what every rank needs to report a failure.
struct job {
  const mpi_communicator& ranks;
  const scan_request& request;
  progress_line& progress;

  // The message line of a failure concerning `subject`.
  std::string line(const std::string& subject, const std::string& what) const {
    return std::string(mpi_program_name) + ": " + subject + ": " + what;
  }
  // The failure held in `failure` (input_error, bad_alloc, system_error),
  // lying at byte `key` of the sequence.
  rank_failure failure_of(const std::exception_ptr& failure, uint64_t key) const {
    const std::vector<std::string>& files = request.files;
    try {
      std::rethrow_exception(failure);
    } catch (const pidromes::input_error& error) {
      return {key, 1, line(input_name(files[std::min(error.file_index(), files.size() - 1)]), error.what())};
    } catch (const std::system_error& error) {
      return {key, 1, line(inputs_name(files), error.what())};
    } catch (const std::bad_alloc&) {
      return {key, 1, line(inputs_name(files), "not enough memory")};
    }
  }
  int agree(const std::optional<rank_failure>& mine) const {
    return agree_on_failure(ranks, mine, [this] { progress.erase(); });
  }
};

// Opens every input on every rank, as pidromes-scan opens them all before
// reading any. Returns the failure of the first that can't be opened or
// isn't a regular file.
std::optional<rank_failure> open_inputs(const job& run, std::vector<scan_input>& inputs,
                                        std::vector<int>& fds) {
  const std::vector<std::string>& files = run.request.files;
  const auto not_regular = [&run, &files](std::size_t i) {
    return rank_failure{i, 2,
                        run.line(input_name(files[i]),
                                 "not a regular file: its bytes can't be divided among ranks (give it to "
                                 "pidromes-scan)")};
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    // A named pipe is refused before it is opened, which would wait for a writer.
    struct stat info {};
    if (::stat(files[i].c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
      return not_regular(i);
    try {
      inputs.emplace_back(files[i]);
    } catch (const std::system_error& error) {
      return rank_failure{i, 1, run.line(input_name(files[i]), error.what())};
    }
    if (::fstat(inputs.back().fd(), &info) != 0 || !S_ISREG(info.st_mode)) return not_regular(i);
    fds.push_back(inputs.back().fd());
  }
  return std::nullopt;
}

// The line of --verbose, from rank 0.
void tell_how_it_runs(const mpi_communicator& ranks, const pidromes::scan_options& options) {
  std::string others;
  for (const std::string& name : pidromes::vector_code_variants())
    others += (others.empty() ? "" : ", ") + name;
  std::fprintf(stderr, "%s: vector code %s (this processor runs %s), %d rank(s) of %u scanning thread(s)\n",
               mpi_program_name, pidromes::vector_code_in_use().c_str(), others.c_str(), ranks.size(),
               pidromes::scan_threads(options));
}

int scan_and_report(const job& run, std::span<const int> fds) {
  const mpi_communicator& ranks = run.ranks;
  const scan_request& request = run.request;
  pidromes::scan_options options = request.engine;
#if defined(PIDROMES_SCAN_ROUND_DIGITS) && defined(PIDROMES_SCAN_HISTORY_DIGITS)
  options.round_digits = PIDROMES_SCAN_ROUND_DIGITS;  // the tests' build only
  options.history_digits = PIDROMES_SCAN_HISTORY_DIGITS;
#endif
  // The machine's cores are shared among the ranks on it.
  const int neighbours = ranks.ranks_on_this_machine();
  if (options.threads == 0) {
    options.threads = std::max(1U, std::thread::hardware_concurrency() / static_cast<unsigned>(neighbours));
  }
  if (request.verbose && ranks.rank() == 0) tell_how_it_runs(ranks, options);

  const byte_sequence bytes(fds);
  const uint64_t first_byte = first_byte_of(ranks.rank(), ranks.size(), bytes.size());
  const uint64_t end_byte = first_byte_of(ranks.rank() + 1, ranks.size(), bytes.size());

  // Pass 1: the digits of each rank's bytes, and the first bad byte. The
  // last rank needn't count: where its digits end, and a bad byte among
  // them, its own scan finds (alone, a rank reads the bytes once).
  const bool last = ranks.rank() + 1 == ranks.size();
  range_count count;
  try {
    test_fault(ranks, "count");
    if (!last) count = count_digits(bytes, first_byte, end_byte, options.base, options.raw);
  } catch (const std::bad_alloc&) {
    count.failure = std::current_exception();
    count.stopped_at = first_byte;
  }
  const uint64_t mine[2] = {count.digits, count.failure ? 1U : 0U};
  const std::vector<uint64_t> before = ranks.sums_before(mine);
  const uint64_t first_digit = before[0];
  const uint64_t limit = options.limit.value_or(UINT64_MAX);
  // A bad byte past the digits wanted is never read, as in one process; a
  // rank after one that stopped can't tell where its digits start, but the
  // earlier failure is reported, or lies past the limit as its own does.
  std::optional<rank_failure> failure;
  if (count.failure && before[1] == 0 && first_digit + count.digits < limit)
    failure = run.failure_of(count.failure, count.stopped_at);
  if (const int status = run.agree(failure)) return status;

  // Pass 2: the centres starting in [first, end) of the stream's digits,
  // which end at the limit or with the last byte.
  rank_range range;
  range.first_byte = first_byte;
  range.first_digit = std::min(first_digit, limit);
  range.end_digit = last ? limit : std::min(first_digit + count.digits, limit);
  range.stream_end = limit;
  // The rank holding the last digit ends the stream (rank 0 when none is
  // wanted); short of a limit, the last rank, even with no digit of its own.
  range.ends_stream = limit == 0 ? ranks.rank() == 0 : range.first_digit < limit && range.end_digit == limit;
  const bool scans = range.ends_stream || range.first_digit < range.end_digit;
  std::optional<pidromes::partial_table> summary;
  std::exception_ptr scan_failure;
  try {
    test_fault(ranks, "scan");
    if (scans) {
      const std::function<void(uint64_t)> progress = [&run, end_byte, first_byte](uint64_t read) {
        pidromes::scan_progress done;
        done.bytes_read = read;
        done.bytes_total = end_byte - first_byte;
        run.progress.update(done);
      };
      summary = scan_range(bytes, range, options, progress);
    }
  } catch (...) {
    scan_failure = std::current_exception();
  }
  std::exception_ptr merge_failure = scan_failure;
  try {
    test_fault(ranks, "merge");
  } catch (...) {
    merge_failure = std::current_exception();
  }
  std::optional<pidromes::partial_table> joined = merge_summaries(ranks, std::move(summary), merge_failure);
  std::optional<pidromes::table_rows> rows;
  if (ranks.rank() == 0 && !merge_failure) {
    try {
      if (joined) rows = joined->finish(joined->end_position(), options.base);
    } catch (...) {
      merge_failure = std::current_exception();
    }
  }
  if (merge_failure) failure = run.failure_of(merge_failure, first_byte);
  if (const int status = run.agree(failure)) return status;
  if (ranks.rank() != 0) return 0;
  if (!rows) {  // every rank's part was done, yet no table: never expected
    std::fprintf(stderr, "%s: the ranks' summaries did not make a table\n", mpi_program_name);
    return 1;
  }
  // Nothing reaches standard output until the whole table is known.
  try {
    run.progress.erase();
    report_writer out(mpi_program_name);
    write_report(*rows, request, out);
    return out.finish() ? 0 : 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s\n", run.line(inputs_name(request.files), "not enough memory").c_str());
    return 1;
  }
}

int run_job(const mpi_communicator& ranks, std::span<const char* const> args) {
  const bool first = ranks.rank() == 0;
  // Every rank reads the same command line to the same end; rank 0 alone speaks.
  const auto parsed = parse_command_line(args, pidromes_scan_mpi_program(first));
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const scan_request& request = std::get<scan_request>(parsed);
  if (const std::optional<std::string> refusal = refused_across_ranks(request)) {
    if (first) std::fprintf(stderr, "%s: %s\n", mpi_program_name, refusal->c_str());
    return 2;
  }
  progress_line progress(first && !request.quiet && isatty(STDERR_FILENO) == 1, mpi_program_name);
  const job run{ranks, request, progress};

  std::optional<rank_failure> failure;
  try {
    pidromes::use_vector_code_from_environment();
  } catch (const pidromes::input_error& error) {
    failure = rank_failure{0, 2, run.line(pidromes::vector_code_variable, error.what())};
  }
  if (const int status = run.agree(failure)) return status;

  std::vector<scan_input> inputs;
  std::vector<int> fds;
  inputs.reserve(request.files.size());
  fds.reserve(request.files.size());
  failure = open_inputs(run, inputs, fds);
  if (const int status = run.agree(failure)) return status;
  return scan_and_report(run, fds);
}

}  // namespace

int main(int argc, char** argv) {
  const mpi_session session(argc, argv);
  const mpi_communicator ranks(MPI_COMM_WORLD);
  // Memory running out outside the steps that agree on failures (reading
  // the command line, composing a message) can't be told to the other
  // ranks, which may be waiting in a step: the job ends here.
  try {
    return run_job(ranks, {argv, static_cast<std::size_t>(argc)});
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", mpi_program_name, error.what());
    MPI_Abort(ranks.handle(), 1);
  }
  return 1;
}
