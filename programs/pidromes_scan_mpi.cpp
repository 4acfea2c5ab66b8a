// pidromes-scan-mpi: pidromes-scan's table of digit files, scanned by the ranks of an MPI job, each
// a stretch of the files' bytes. Every step that can fail on one rank ends in a status that all
// ranks agree on, so that a failure ends the whole job with one message and no table.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <future>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "mpi_session.h"
#include "partial_merge.h"
#include "pidromes/failure.h"
#include "pidromes/scan_file.h"
#include "pidromes/vector_code.h"
#include "rank_failure.h"
#include "scan_checkpoint.h"
#include "scan_command_line.h"
#include "scan_input.h"
#include "scan_progress.h"
#include "scan_report.h"
#include "test_seam.h"

namespace {

// The message line of a failure concerning `subject`.
std::string line(const std::string& subject, const std::string& what) {
  return std::string(mpi_program_name) + ": " + subject + ": " + what;
}

// Where rank `rank` of `ranks` starts reading: bytes divided evenly at the layout's units (a .ycd
// set's words), but the first start_least stay with rank 0, which alone decodes an integer part.
uint64_t first_byte_of(int rank, int ranks, const pidromes::sequence_layout& layout) {
  if (rank == 0) return 0;
  const uint64_t size = layout.bytes;
  const auto r = static_cast<uint64_t>(rank);
  const auto n = static_cast<uint64_t>(ranks);
  const uint64_t even = size / n * r + size % n * r / n;
  const uint64_t unit = layout.unit;
  return std::clamp(even / unit * unit, std::min(layout.start_least, size), size);
}

// The threads of a rank: those asked for, or the machine's cores shared among the `neighbours`
// ranks on it, at most those the rank may run on (mpirun may have bound it to some).
unsigned rank_threads(const pidromes::scan_options& options, int neighbours) {
  if (options.threads != 0) return options.threads;
  return std::max(1U, std::min(pidromes::usable_cores(),
                               std::thread::hardware_concurrency() / static_cast<unsigned>(neighbours)));
}

// Whether the rank draws a progress line: the first, on a terminal, unless --quiet.
bool shows_progress(const scan_request& request, int rank) {
  return rank == 0 && !request.quiet && isatty(STDERR_FILENO) == 1;
}

// The rank's part of the table: the centres of bytes [first, end), from digit `first_digit` on.
pidromes::partial_table scan_rank(std::span<const int> fds, uint64_t first, uint64_t end,
                                  uint64_t first_digit, const pidromes::scan_options& options) {
  return pidromes::scan_files_range(fds, first, end, first_digit, options);
}

// Opens every input on every rank, as pidromes-scan opens them all before reading any. Returns the
// failure of the first that can't be opened or isn't a regular file.
std::optional<rank_failure> open_inputs(const std::vector<std::string>& files,
                                        std::vector<scan_input>& inputs, std::vector<int>& fds) {
  const auto not_regular = [&files](std::size_t i) {
    return rank_failure{i, 2,
                        line(input_name(files[i]),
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
      return rank_failure{i, 1, line(input_name(files[i]), error.what())};
    }
    if (::fstat(inputs.back().fd(), &info) != 0 || !S_ISREG(info.st_mode)) return not_regular(i);
    fds.push_back(inputs.back().fd());
  }
  return std::nullopt;
}

// The rank's scan started before MPI is, so that MPI's start (20 to 50 ms on one machine) runs
// beside it rather than before it. It starts where mpirun's environment names the rank and the job
// size, and the job takes no step with the other ranks before scanning (no --limit or --checkpoint)
// and draws no progress line. The job's own steps still open the inputs and place the rank's range
// once MPI runs; the early scan stands in for theirs only when it scanned that range with as many
// threads, so that the table is the one they would make.
class head_start {
 public:
  // Starts the scan where it may; otherwise, or on any failure here, nothing (the job's own steps
  // meet the failure again and report it).
  explicit head_start(std::span<const char* const> args) noexcept {
    const char* rank = std::getenv("OMPI_COMM_WORLD_RANK");
    const char* ranks = std::getenv("OMPI_COMM_WORLD_SIZE");
    const char* neighbours = std::getenv("OMPI_COMM_WORLD_LOCAL_SIZE");
    if (rank == nullptr || ranks == nullptr || neighbours == nullptr) return;
    try {
      const int r = std::stoi(rank), n = std::stoi(ranks);
      const auto parsed = parse_command_line(args, pidromes_scan_mpi_program(false));
      const scan_request* request = std::get_if<scan_request>(&parsed);
      if (request == nullptr || request->engine.limit || request->checkpoint || shows_progress(*request, r) ||
          r < 0 || r >= n)
        return;
      pidromes::use_vector_code_from_environment();
      std::vector<int> fds;
      if (open_inputs(request->files, inputs_, fds)) return;
      pidromes::scan_options options = request->engine;
      apply_test_sizes(options);
      options.threads = threads_ = rank_threads(options, std::stoi(neighbours));
      const pidromes::sequence_layout layout = pidromes::layout_of(fds, options);
      first_ = first_byte_of(r, n, layout);
      end_ = first_byte_of(r + 1, n, layout);
      first_digit_ = layout.digits_before ? layout.digits_before(first_) : first_;
      options.progress = [this](const pidromes::scan_progress& /*done*/) {
        if (stop_) throw stopped{};
      };
      // With one thread, the blocks are scanned on this new thread, in a glibc arena of its own that,
      // under the default 128 KiB trim bound, gave its free memory back (a madvise, then the pages
      // faulted in anew) after nearly every block: a third more system time. The bounds that glibc's
      // own adjustment goes up to keep it.
      mallopt(M_MMAP_THRESHOLD, 32 << 20);
      mallopt(M_TRIM_THRESHOLD, 64 << 20);
      scan_ = std::async(std::launch::async, [this, fds = std::move(fds), options = std::move(options)] {
        return scan_rank(fds, first_, end_, first_digit_, options);
      });
    } catch (...) {
      inputs_.clear();
    }
  }
  ~head_start() { stop_ = true; }  // and the scan's future waits for it
  head_start(const head_start&) = delete;
  head_start& operator=(const head_start&) = delete;

  // The early scan's table (or its failure, thrown) when it scanned bytes [first, end) from digit
  // `first_digit` with `threads`; otherwise nothing, and the scan is stopped. Waits for it to end.
  std::optional<pidromes::partial_table> take(uint64_t first, uint64_t end, uint64_t first_digit,
                                              unsigned threads) {
    if (!scan_.valid()) return std::nullopt;
    stop_ = first != first_ || end != end_ || first_digit != first_digit_ || threads != threads_;
    if (!stop_) return scan_.get();
    scan_.wait();
    return std::nullopt;
  }

 private:
  struct stopped {};  // thrown into the scan through its progress callback
  std::vector<scan_input> inputs_;
  uint64_t first_ = 0, end_ = 0, first_digit_ = 0;
  unsigned threads_ = 0;
  std::atomic<bool> stop_{false};
  std::future<pidromes::partial_table> scan_;  // last: waited for before the inputs close
};

// What the job was asked for, and what every rank needs to report a failure.
struct job {
  const mpi_communicator& ranks;
  const scan_request& request;
  progress_line& progress;
  head_start& early;

  // The failure held in `failure` (input_error, bad_alloc, system_error), lying at byte `key`.
  rank_failure failure_of(const std::exception_ptr& failure, uint64_t key) const {
    auto [status, message] = failure_line(failure, request, inputs_name(request.files));
    return {key, status, std::move(message)};
  }
  int agree(const std::optional<rank_failure>& mine) const {
    return agree_on_failure(ranks, mine, [this] { progress.erase(); });
  }
  // Runs `work`, then agrees with every rank on a failure, this one's lying at byte `key`
  // (collective). Returns the status reported, or 0.
  template <class Work>
  int step(uint64_t key, Work work) const {
    std::optional<rank_failure> failure;
    try {
      work();
    } catch (...) {
      failure = failure_of(std::current_exception(), key);
    }
    return agree(failure);
  }
};

// Rank `rank` of `ranks` keeps its checkpoint beside CKPT, in a file of its own: the ranks never
// write the same file, and a job of another size can't take up files that don't name it.
std::string rank_checkpoint_path(const std::string& path, int rank, int ranks) {
  return path + ".rank-" + std::to_string(rank) + "-of-" + std::to_string(ranks);
}

// The checkpoint files of CKPT saved by a job of another number of ranks than `ranks`: the first of
// them by name, or nothing. Such files would otherwise lie unseen while the job started afresh.
// O(files in CKPT's folder).
std::optional<std::string> other_jobs_file(const std::string& path, int ranks) {
  namespace fs = std::filesystem;
  const fs::path ckpt(path);
  const std::string prefix = ckpt.filename().string() + ".rank-";
  const fs::path folder = ckpt.has_parent_path() ? ckpt.parent_path() : fs::path(".");
  std::optional<std::string> first;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    const std::size_t of = name.rfind("-of-");
    if (name.compare(0, prefix.size(), prefix) != 0 || of == std::string::npos) continue;
    const std::string count = name.substr(of + 4);
    if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) continue;
    if (count != std::to_string(ranks) && (!first || name < *first)) first = name;
  }
  if (!first) return std::nullopt;
  return ckpt.has_parent_path() ? (folder / *first).string() : *first;
}

// Opens the rank's checkpoint, checked against the job and the rank of `range`; rank 0 also refuses
// the files of a job of another size. Throws as run_checkpoint() does.
void open_checkpoint(const job& run, std::span<const int> fds, const pidromes::checkpoint_rank& range,
                     std::optional<run_checkpoint>& checkpoint) {
  const mpi_communicator& ranks = run.ranks;
  const std::string& path = *run.request.checkpoint;
  if (const auto other = ranks.rank() == 0 ? other_jobs_file(path, ranks.size()) : std::nullopt) {
    throw checkpoint_failure(*other + ": the checkpoint of a job of " +
                                 other->substr(other->rfind("-of-") + 4) + " ranks, not " +
                                 std::to_string(ranks.size()) + ": run it on as many, or remove " + path +
                                 ".rank-* to start afresh",
                             1);
  }
  checkpoint.emplace(run.request, fds, rank_checkpoint_path(path, ranks.rank(), ranks.size()), range);
}

int scan_and_report(const job& run, std::span<const int> fds) {
  const mpi_communicator& ranks = run.ranks;
  const scan_request& request = run.request;
  pidromes::scan_options options = request.engine;
  apply_test_sizes(options);
  // A rank that mpirun bound to some of the machine's cores has only those.
  const unsigned cores = pidromes::usable_cores();
  if (options.threads > cores && ranks.rank() == 0) {
    // Open MPI binds each rank to one core when there are at most two: the threads would share it.
    std::fprintf(stderr,
                 "%s: note: rank 0 may run on %u core(s) only, for %u threads: give mpirun --bind-to none, "
                 "or --map-by slot:PE=%u\n",
                 mpi_program_name, cores, options.threads, options.threads);
  }
  options.threads = rank_threads(options, ranks.ranks_on_this_machine());
  if (request.verbose && ranks.rank() == 0) {
    tell_how_it_runs(mpi_program_name, std::to_string(ranks.size()) + " rank(s) of " +
                                           std::to_string(pidromes::scan_threads(options)) +
                                           " scanning thread(s)");
  }

  // How the inputs divide: a .ycd set's headers are read here, and what
  // is wrong with them ends the job before anything is scanned.
  pidromes::sequence_layout layout;
  if (const int status = run.step(0, [&] { layout = pidromes::layout_of(fds, options); })) return status;
  const uint64_t first_byte = first_byte_of(ranks.rank(), ranks.size(), layout);
  const uint64_t end_byte = first_byte_of(ranks.rank() + 1, ranks.size(), layout);
  const bool last = ranks.rank() + 1 == ranks.size();
  const std::optional<uint64_t> limit = options.limit;
  std::optional<rank_failure> failure;

  // Where the rank's positions count from: with a limit, the digits before its bytes, counted
  // first, so that it knows where the limit falls; otherwise its first byte, at least as many, and
  // the table is moved into place once every rank's digits are known.
  pidromes::checkpoint_rank range;
  range.rank = static_cast<uint64_t>(ranks.rank());
  range.ranks = static_cast<uint64_t>(ranks.size());
  range.first_byte = first_byte;
  // Text has at least as many bytes as digits before any byte; a set's bytes fix its digits.
  range.first_digit = layout.digits_before ? layout.digits_before(first_byte) : first_byte;
  range.ends_stream = last;

  // With --checkpoint, every rank takes up its own file, or none does: a
  // job killed before every rank had saved one can't be resumed.
  std::optional<run_checkpoint> checkpoint;
  bool resuming = false;
  if (request.checkpoint) {
    if (const int status = run.step(first_byte, [&] { open_checkpoint(run, fds, range, checkpoint); }))
      return status;
    const uint64_t have[1] = {checkpoint->resume() ? 1U : 0U};
    const uint64_t found = ranks.sums(have)[0];
    resuming = found == static_cast<uint64_t>(ranks.size());
    const auto check = [&] {
      if (found != 0 && !resuming && !checkpoint->resume()) {
        throw checkpoint_failure(
            checkpoint->path() + ": the checkpoint is incomplete: this rank's file is missing while " +
                std::to_string(found) + " of the " + std::to_string(ranks.size()) +
                " ranks' are there (remove " + *request.checkpoint + ".rank-* to start afresh)",
            1);
      }
      if (resuming && !checkpoint->resumed_rank())
        throw checkpoint_failure(checkpoint->path() + ": it has no rank section", 1);
    };
    if (const int status = run.step(first_byte, check)) return status;
  }

  if (resuming) {
    range = *checkpoint->resumed_rank();
    if (request.verbose && ranks.rank() == 0) {
      std::fprintf(stderr, "%s: %s.rank-*-of-%d: resuming every rank from its checkpoint\n", mpi_program_name,
                   request.checkpoint->c_str(), ranks.size());
    }
  } else {
    // Only a limit needs the digits counted first. The last rank needn't count: where its digits
    // end, and a bad byte among them, its own scan finds.
    pidromes::digit_count count;
    try {
      fault_if_asked(ranks.rank(), "count");
      if (limit && !last && layout.digits_before) {
        count.digits = layout.digits_before(end_byte) - layout.digits_before(first_byte);
      } else if (limit && !last) {
        count = pidromes::count_digits(fds, first_byte, end_byte, options);
      }
    } catch (const std::bad_alloc&) {
      count.failure = std::current_exception();
      count.stopped_at = first_byte;
    }
    const uint64_t mine[2] = {count.digits, count.failure ? 1U : 0U};
    const std::vector<uint64_t> before = ranks.sums_before(mine);
    // A bad byte past the digits wanted is never read, as in one process; a rank after one that
    // stopped can't tell where its digits start, but the earlier failure is reported, or lies past
    // the limit as its own does.
    if (count.failure && before[1] == 0 && before[0] + count.digits < limit.value_or(UINT64_MAX))
      failure = run.failure_of(count.failure, count.stopped_at);
    if (const int status = run.agree(failure)) return status;
    if (limit) {
      range.first_digit = std::min(before[0], *limit);
      range.end_digit = last ? *limit : std::min(before[0] + count.digits, *limit);
      // The rank holding the last digit ends the stream (rank 0 when none is wanted); short of a
      // limit, the last rank, even with no digit of its own.
      range.ends_stream =
          *limit == 0 ? ranks.rank() == 0 : range.first_digit < *limit && range.end_digit == *limit;
      range.scans = range.ends_stream || range.first_digit < range.end_digit;
    }
  }
  if (checkpoint) checkpoint->keep_range(range);
  if (checkpoint && !resuming) {
    // Every rank saves where it starts before any scans, so that a job killed from then on finds a
    // file for every rank.
    const auto [file, offset] = layout.place_of(first_byte);
    const pidromes::scan_state start{.decided = {}, .place = {file, offset, range.first_digit}};
    const auto save = [&] {
      checkpoint->save(start);
      stop_if_asked(ranks.rank(), 1);
    };
    if (const int status = run.step(first_byte, save)) return status;
  }

  std::optional<pidromes::partial_table> summary;
  std::exception_ptr merge_failure;  // the scan's, or the merge's
  try {
    fault_if_asked(ranks.rank(), "scan");
    if (range.scans) {
      options.progress = [&run](const pidromes::scan_progress& done) { run.progress.update(done); };
      if (checkpoint) {
        // A state with nothing decided is the one saved before scanning.
        if (resuming && !checkpoint->resume()->decided.empty()) options.resume = checkpoint->resume();
        options.checkpoint_every = std::chrono::seconds(request.checkpoint_every);
        options.checkpoint = [&checkpoint, &ranks,
                              saved = uint64_t{1}](const pidromes::scan_state& state) mutable {
          checkpoint->save(state);
          stop_if_asked(ranks.rank(), ++saved);
        };
      }
      summary = run.early.take(first_byte, end_byte, range.first_digit, options.threads);
      if (!summary) summary = scan_rank(fds, first_byte, end_byte, range.first_digit, options);
    }
    fault_if_asked(ranks.rank(), "merge");
  } catch (...) {
    merge_failure = std::current_exception();
  }
  // Ranks end their scans at different times; the first done would otherwise spin in the next step.
  ranks.wait_for_all();
  if (!limit) {
    const uint64_t mine[1] = {summary ? summary->end_position() - summary->first_position() : 0};
    const uint64_t first_digit = ranks.sums_before(mine)[0];
    if (summary) summary->move_to(first_digit);
  }
  std::optional<pidromes::partial_table> joined = merge_summaries(ranks, std::move(summary), merge_failure);
  std::optional<pidromes::table_rows> rows;
  const auto finish = [&] {
    if (merge_failure) std::rethrow_exception(merge_failure);
    if (joined) rows = joined->finish(joined->end_position(), layout.base);  // on rank 0 only
  };
  if (const int status = run.step(first_byte, finish)) return status;
  if (ranks.rank() != 0) return 0;
  if (!rows) {  // every rank's part was done, yet no table: never expected
    std::fprintf(stderr, "%s: the ranks' summaries did not make a table\n", mpi_program_name);
    return 1;
  }
  // Nothing reaches standard output until the whole table is known.
  try {
    run.progress.erase();
    if (!write_report(*rows, request)) return 1;
    // The table is out: the ranks' checkpoints, on a file system they all see as they see the
    // FILEs, are of no more use. A job whose table could not be written keeps them to resume from.
    for (int rank = 0; request.checkpoint && rank < ranks.size(); ++rank)
      remove_checkpoint(mpi_program_name, rank_checkpoint_path(*request.checkpoint, rank, ranks.size()),
                        "job");
    return 0;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s\n", line(inputs_name(request.files), "not enough memory").c_str());
    return 1;
  }
}

int run_job(const mpi_communicator& ranks, std::span<const char* const> args, head_start& early) {
  const bool first = ranks.rank() == 0;
  // Every rank reads the same command line to the same end; rank 0 alone speaks.
  const auto parsed = parse_command_line(args, pidromes_scan_mpi_program(first));
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const scan_request& request = std::get<scan_request>(parsed);
  progress_line progress(shows_progress(request, ranks.rank()), mpi_program_name);
  const job run{ranks, request, progress, early};

  std::optional<rank_failure> failure;
  try {
    pidromes::use_vector_code_from_environment();
  } catch (const pidromes::input_error& error) {
    failure = rank_failure{0, 2, line(pidromes::vector_code_variable, error.what())};
  }
  if (const int status = run.agree(failure)) return status;

  std::vector<scan_input> inputs;
  std::vector<int> fds;
  inputs.reserve(request.files.size());
  fds.reserve(request.files.size());
  failure = open_inputs(request.files, inputs, fds);
  if (const int status = run.agree(failure)) return status;
  return scan_and_report(run, fds);
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<const char* const> args{argv, static_cast<std::size_t>(argc)};
  head_start early(args);
  const mpi_session session(argc, argv);
  const mpi_communicator ranks(MPI_COMM_WORLD);
  // Running out of memory outside the steps that agree on failures (reading the command line,
  // composing a message) can't be told to ranks that may be waiting in a step: the job ends here.
  try {
    return run_job(ranks, args, early);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", mpi_program_name, error.what());
    MPI_Abort(ranks.handle(), 1);
  }
  return 1;
}
