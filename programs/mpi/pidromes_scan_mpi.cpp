// pidromes-scan-mpi: pidromes-scan's table of digit files, scanned by the ranks of an MPI job, each
// a stretch of the files' bytes. The job is a sequence of steps that every rank takes together;
// each that can fail on one rank ends in a status that all ranks agree on, so that a failure ends
// the whole job with one message and no table.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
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
#include "pidromes/checkpoint_file.h"
#include "pidromes/failure.h"
#include "pidromes/scan_file.h"
#include "rank_failure.h"
#include "scan_checkpoint.h"
#include "scan_command_line.h"
#include "scan_input.h"
#include "scan_progress.h"
#include "scan_run.h"
#include "test_seam.h"

namespace {

// Where rank `rank` of `ranks` starts reading: bytes divided evenly at the units of the inputs (a .ycd
// set's words), but the first start_least stay with rank 0, which alone decodes an integer part.
uint64_t first_byte_of(int rank, int ranks, const pidromes::input_set& inputs) {
  if (rank == 0) return 0;
  const uint64_t size = inputs.bytes();
  const auto r = static_cast<uint64_t>(rank);
  const auto n = static_cast<uint64_t>(ranks);
  const uint64_t even = size / n * r + size % n * r / n;
  const uint64_t unit = inputs.unit();
  return std::clamp(even / unit * unit, std::min(inputs.start_least(), size), size);
}

// The threads of a rank: those asked for, or the machine's cores shared among the `neighbours`
// ranks on it, at most those the rank may run on (mpirun may have bound it to some).
unsigned rank_threads(const pidromes::scan_options& options, int neighbours) {
  if (options.threads != 0) return options.threads;
  return std::max(1U, std::min(pidromes::usable_cores(),
                               std::thread::hardware_concurrency() / static_cast<unsigned>(neighbours)));
}

// Rank `rank` of `ranks` keeps its checkpoint beside CKPT, in a file of its own: the ranks never
// write the same file, and a job of another size can't take up files that don't name it.
std::string rank_checkpoint_path(const std::string& path, int rank, int ranks) {
  return path + ".rank-" + std::to_string(rank) + "-of-" + std::to_string(ranks);
}

// The first by name of the rank files of `path` saved by a job of another number of ranks than
// `ranks`, or nothing. O(files in the folder).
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

// The rank files of the job of `ranks` with --checkpoint `path`, in rank order.
std::vector<std::string> rank_checkpoint_paths(const std::string& path, int ranks) {
  std::vector<std::string> paths;
  for (int rank = 0; rank < ranks; ++rank) paths.push_back(rank_checkpoint_path(path, rank, ranks));
  return paths;
}

// Opens this rank's checkpoint in `checkpoint`, checked against the job and the rank's `range`;
// rank 0 also refuses the files of a job of another number of ranks, which would otherwise lie
// unseen while the job started afresh. Throws as run_checkpoint() does.
void open_rank_checkpoint(const mpi_communicator& ranks, const scan_request& request,
                          std::span<const int> fds, const pidromes::checkpoint_rank& range,
                          std::optional<run_checkpoint>& checkpoint) {
  const std::string& path = *request.checkpoint;
  if (const auto other = ranks.rank() == 0 ? other_jobs_file(path, ranks.size()) : std::nullopt) {
    throw stated_failure(*other + ": the checkpoint of a job of " + other->substr(other->rfind("-of-") + 4) +
                             " ranks, not " + std::to_string(ranks.size()) +
                             ": run it on as many, or remove " + path + ".rank-* to start afresh",
                         1);
  }
  checkpoint.emplace(request, fds, rank_checkpoint_path(path, ranks.rank(), ranks.size()), range);
}

// One rank's part of the job of `request`. Every step is collective: each rank takes them all, in
// the order of run(), and each returns the status the ranks agreed on, 0 to go on.
class mpi_job {
 public:
  mpi_job(const mpi_communicator& ranks, const scan_request& request)
      : ranks_(ranks),
        request_(request),
        progress_(ranks.rank() == 0 && !request.quiet && isatty(STDERR_FILENO) == 1, mpi_program_name) {}

  // Takes every step. Returns the job's exit status (rank 0's tells the report's fate).
  int run() {
    for (int (mpi_job::*next)() :
         {&mpi_job::open_inputs, &mpi_job::lay_out, &mpi_job::take_up_checkpoints,
          &mpi_job::count_digits_before, &mpi_job::save_starts, &mpi_job::scan, &mpi_job::join})
      if (const int status = (this->*next)()) return status;
    return report();
  }

 private:
  int open_inputs();
  int lay_out();
  int take_up_checkpoints();
  int count_digits_before();
  int save_starts();
  int scan();
  int join();
  int report();

  // The rank's digits as far as they were counted, and what stopped the count, if anything.
  struct own_count {
    pidromes::digit_count count;
    std::exception_ptr failure;
  };
  own_count own_digits() const;
  bool last() const { return ranks_.rank() + 1 == ranks_.size(); }

  // Runs `work`, then agrees with every rank on a failure, this one's (what `work` threw) lying at
  // byte `key`. Returns the status reported, or 0.
  template <class Work>
  int step(uint64_t key, Work work) {
    std::optional<rank_failure> failure;
    try {
      work();
    } catch (...) {
      failure = failure_of(std::current_exception(), key);
    }
    return agree(failure);
  }
  int agree(const std::optional<rank_failure>& mine) {
    return agree_on_failure(ranks_, mine, [this] { progress_.erase(); });
  }
  rank_failure failure_of(const std::exception_ptr& failure, uint64_t key) const {
    auto [status, message] = failure_line(failure, request_, inputs_name(request_.files),
                                          inputs_ ? inputs_->fds() : std::span<const int>{});
    return {key, status, std::move(message)};
  }

  const mpi_communicator& ranks_;
  const scan_request& request_;
  progress_line progress_;  // drawn by rank 0 alone
  std::optional<scan_inputs> inputs_;
  pidromes::scan_options options_;
  std::optional<pidromes::input_set> set_;  // the inputs as the engine reads them
  uint64_t first_byte_ = 0, end_byte_ = 0;  // the bytes whose centres the rank scans
  pidromes::checkpoint_rank range_;         // and its digits
  std::optional<run_checkpoint> checkpoint_;
  bool resuming_ = false;
  std::optional<pidromes::partial_table> summary_;  // the rank's part of the table
  std::exception_ptr failure_;                      // the scan's or the join's, told in join()
  std::optional<pidromes::table_rows> rows_;        // the whole table, on rank 0
};

// Opens every input on every rank, as pidromes-scan opens them all before reading any.
int mpi_job::open_inputs() {
  if (const int status = step(0, choose_vector_code)) return status;
  return step(0, [this] {
    inputs_.emplace(request_.files,
                    "not a regular file: its bytes can't be divided among ranks (give it to pidromes-scan)");
  });
}

// The rank's threads and bytes. A .ycd set's headers are read here, and what is wrong with them
// ends the job before anything is scanned.
int mpi_job::lay_out() {
  options_ = request_.engine;
  apply_test_sizes(options_);
  // A rank that mpirun bound to some of the machine's cores has only those.
  const unsigned cores = pidromes::usable_cores();
  if (options_.threads > cores && ranks_.rank() == 0) {
    // Open MPI binds each rank to one core when there are at most two: the threads would share it.
    std::fprintf(stderr,
                 "%s: note: rank 0 may run on %u core(s) only, for %u threads: give mpirun --bind-to none, "
                 "or --map-by slot:PE=%u\n",
                 mpi_program_name, cores, options_.threads, options_.threads);
  }
  options_.threads = rank_threads(options_, ranks_.ranks_on_this_machine());
  if (request_.verbose && ranks_.rank() == 0) {
    tell_how_it_runs(mpi_program_name, std::to_string(ranks_.size()) + " rank(s) of " +
                                           std::to_string(pidromes::scan_threads(options_)) +
                                           " scanning thread(s)");
  }
  // Rank 0 measures the files, and the others open them at the sizes it found (or refuse them, changed
  // meanwhile): sizes measured on each rank, of a file still growing, would divide different bytes.
  const auto open_set = [this](std::span<const uint64_t> sizes) {
    set_.emplace(inputs_->fds(), options_, sizes);
    if (!set_->regular())
      throw pidromes::scan_error(pidromes::error_kind::bad_input,
                                 "not a regular file: its bytes can't be divided");
  };
  if (const int status = step(0, [&] {
        if (ranks_.rank() == 0) open_set({});
      }))
    return status;
  std::vector<uint64_t> sizes(inputs_->fds().size(), 0);
  if (ranks_.rank() == 0) sizes = set_->sizes();
  sizes = ranks_.sums(sizes);  // rank 0's sizes on every rank: the others gave zeros
  if (const int status = step(0, [&] {
        if (ranks_.rank() != 0) open_set(sizes);
      }))
    return status;
  first_byte_ = first_byte_of(ranks_.rank(), ranks_.size(), *set_);
  end_byte_ = first_byte_of(ranks_.rank() + 1, ranks_.size(), *set_);
  range_.rank = static_cast<uint64_t>(ranks_.rank());
  range_.ranks = static_cast<uint64_t>(ranks_.size());
  range_.first_byte = first_byte_;
  // Text has at least as many bytes as digits before any byte; a set's bytes fix its digits.
  range_.first_digit = set_->digits_before(first_byte_).value_or(first_byte_);
  range_.ends_stream = last();
  return 0;
}

// With --checkpoint, every rank takes up its own file, or none does: a job killed before every rank
// had saved one can't be resumed.
int mpi_job::take_up_checkpoints() {
  if (!request_.checkpoint) return 0;
  const auto open = [this] { open_rank_checkpoint(ranks_, request_, inputs_->fds(), range_, checkpoint_); };
  if (const int status = step(first_byte_, open)) return status;
  const uint64_t have[1] = {checkpoint_->resume() ? 1U : 0U};
  const uint64_t found = ranks_.sums(have)[0];
  resuming_ = found == static_cast<uint64_t>(ranks_.size());
  const auto check = [this, found] {
    if (found != 0 && !resuming_ && !checkpoint_->resume()) {
      throw stated_failure(
          checkpoint_->path() + ": the checkpoint is incomplete: this rank's file is missing while " +
              std::to_string(found) + " of the " + std::to_string(ranks_.size()) +
              " ranks' are there (remove " + *request_.checkpoint + ".rank-* to start afresh)",
          1);
    }
    if (resuming_ && !checkpoint_->resumed_rank())
      throw stated_failure(checkpoint_->path() + ": it has no rank section", 1);
  };
  if (const int status = step(first_byte_, check)) return status;
  if (!resuming_) return 0;
  range_ = *checkpoint_->resumed_rank();
  if (request_.verbose && ranks_.rank() == 0) {
    std::fprintf(stderr, "%s: %s.rank-*-of-%d: resuming every rank from its checkpoint\n", mpi_program_name,
                 request_.checkpoint->c_str(), ranks_.size());
  }
  return 0;
}

// The digits of the rank's bytes where a limit needs them counted before the scan, or none. The
// last rank needn't count: where its digits end, and a bad byte among them, its own scan finds.
mpi_job::own_count mpi_job::own_digits() const {
  own_count own;
  try {
    fault_if_asked(ranks_.rank(), "count");
    if (!options_.limit || last()) return own;
    if (const std::optional<uint64_t> first = set_->digits_before(first_byte_)) {
      own.count.digits = *set_->digits_before(end_byte_) - *first;
      return own;
    }
    try {
      pidromes::count_digits(*set_, first_byte_, end_byte_, options_, own.count);
    } catch (...) {
      own.failure = std::current_exception();
    }
  } catch (const std::bad_alloc&) {
    own.failure = std::current_exception();
    own.count.stopped_at = first_byte_;
  }
  return own;
}

// Where the rank's positions count from: with a limit, the digits before its bytes, counted first,
// so that it knows where the limit falls; otherwise its first byte, at least as many, and join()
// moves its part of the table into place once every rank's digits are known.
int mpi_job::count_digits_before() {
  if (resuming_) return 0;
  const auto [count, counting_failure] = own_digits();
  const std::optional<uint64_t> limit = options_.limit;
  const uint64_t mine[2] = {count.digits, counting_failure ? 1U : 0U};
  const std::vector<uint64_t> before = ranks_.sums_before(mine);
  // A bad byte past the digits wanted is never read, as in one process; a rank after one that
  // stopped can't tell where its digits start, but the earlier failure is reported, or lies past
  // the limit as its own does.
  std::optional<rank_failure> failure;
  if (counting_failure && before[1] == 0 && before[0] + count.digits < limit.value_or(UINT64_MAX))
    failure = failure_of(counting_failure, count.stopped_at);
  if (const int status = agree(failure)) return status;
  if (!limit) return 0;
  range_.first_digit = std::min(before[0], *limit);
  range_.end_digit = last() ? *limit : std::min(before[0] + count.digits, *limit);
  // The rank holding the last digit ends the stream (rank 0 when none is wanted); short of a
  // limit, the last rank, even with no digit of its own.
  range_.ends_stream =
      *limit == 0 ? ranks_.rank() == 0 : range_.first_digit < *limit && range_.end_digit == *limit;
  range_.scans = range_.ends_stream || range_.first_digit < range_.end_digit;
  return 0;
}

// With --checkpoint, every rank saves where it starts before any scans, so that a job killed from
// then on finds a file for every rank.
int mpi_job::save_starts() {
  if (!checkpoint_) return 0;
  checkpoint_->keep_range(range_);
  if (resuming_) return 0;
  const auto [file, offset] = set_->place_of(first_byte_);
  const pidromes::scan_state start{.decided = {}, .place = {file, offset, range_.first_digit}};
  return step(first_byte_, [this, &start] {
    checkpoint_->save(start);
    stop_if_asked(ranks_.rank(), 1);
  });
}

// The rank's part of the table. A failure is kept for join(), where every rank waits for the last
// to end its scan.
int mpi_job::scan() {
  try {
    fault_if_asked(ranks_.rank(), "scan");
    if (range_.scans) {
      pidromes::scan_options options = options_;
      options.progress = [this](const pidromes::scan_progress& done) { progress_.update(done); };
      if (checkpoint_) {
        // A state with nothing decided is the one saved before scanning.
        if (resuming_ && !checkpoint_->resume()->decided.empty()) options.resume = checkpoint_->resume();
        checkpoint_->attach(options, ranks_.rank(), 1);
      }
      summary_ = pidromes::scan_files_range(*set_, first_byte_, end_byte_, range_.first_digit, options);
    }
    fault_if_asked(ranks_.rank(), "merge");
  } catch (...) {
    failure_ = std::current_exception();
  }
  return 0;
}

// The ranks' parts joined into the table on rank 0.
int mpi_job::join() {
  if (!options_.limit) {
    const uint64_t mine[1] = {summary_ ? summary_->end_position() - summary_->first_position() : 0};
    const uint64_t first_digit = ranks_.sums_before(mine)[0];
    if (summary_) summary_->move_to(first_digit);
  }
  std::optional<pidromes::partial_table> joined = merge_summaries(ranks_, std::move(summary_), failure_);
  return step(first_byte_, [this, &joined] {
    if (failure_) std::rethrow_exception(failure_);
    if (joined) rows_ = joined->finish(joined->end_position(), set_->base());
  });
}

// Rank 0 writes the table. The ranks' checkpoints, on a file system they all see as they see the
// FILEs, are of no more use once it is out.
int mpi_job::report() {
  if (ranks_.rank() != 0) return 0;
  if (!rows_) {  // every rank's part was done, yet no table: never expected
    std::fprintf(stderr, "%s: the ranks' summaries did not make a table\n", mpi_program_name);
    return 1;
  }
  std::vector<std::string> checkpoints;
  if (request_.checkpoint) checkpoints = rank_checkpoint_paths(*request_.checkpoint, ranks_.size());
  return deliver_report(*rows_, request_, progress_, checkpoints, "job");
}

int run_job(const mpi_communicator& ranks, std::span<const char* const> args) {
  // Every rank reads the same command line to the same end; rank 0 alone speaks.
  const auto parsed = parse_command_line(args, pidromes_scan_mpi_program(ranks.rank() == 0));
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  return mpi_job(ranks, std::get<scan_request>(parsed)).run();
}

}  // namespace

int main(int argc, char** argv) {
  const mpi_session session(argc, argv);
  const mpi_communicator ranks(MPI_COMM_WORLD);
  // Running out of memory outside the steps that agree on failures (reading the command line,
  // composing a message) can't be told to ranks that may be waiting in a step: the job ends here.
  try {
    return run_job(ranks, {argv, static_cast<std::size_t>(argc)});
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", mpi_program_name, error.what());
    MPI_Abort(ranks.handle(), 1);
  }
  return 1;
}
