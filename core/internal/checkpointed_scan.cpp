// The reading loop of scan_file.cpp, able to start part way through the
// files and to stop at round ends to hand out where it stands: kept apart
// so that the plain scan pays nothing for it.
#include "checkpointed_scan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "block_reader.h"
#include "file_read_back.h"
#include "file_window.h"
#include "pidromes/digit_decoder.h"
#include "pidromes/failure.h"
#include "pidromes/partial_table.h"
#include "pidromes/stream_scanner.h"

namespace pidromes::detail {

namespace {

using clock = std::chrono::steady_clock;

// Smaller pieces would only add calls: a chance to save comes once a round.
constexpr uint64_t smallest_piece = 4096;

uint64_t file_size(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    throw input_error("a scan resumes from regular files only");
  }
  return static_cast<uint64_t>(info.st_size);
}

// Checks that `place` can be read from in `fds`, whose reading starts at
// `starts`; input_error otherwise, for a state that is not of these files.
void check_place(const scan_place& place, std::span<const int> fds, std::span<const uint64_t> starts,
                 uint64_t decided_end) {
  const auto within = [&](const read_back_mark& mark) {
    return mark.file < fds.size() && starts[mark.file] + mark.offset <= file_size(fds[mark.file]);
  };
  bool fits = within(place.at) && decided_end <= place.at.digits;
  read_back_mark last;
  for (const read_back_mark& mark : place.marks) {
    fits = fits && within(mark) && mark.file >= last.file && mark.digits >= last.digits &&
           (mark.file > last.file || mark.offset >= last.offset) && mark.digits <= place.at.digits;
    last = mark;
  }
  if (!fits) throw input_error("the saved place of the scan lies outside these files");
}

// The stream's symbols from the files, decoded straight into the
// scanner, with a state handed out at the chances the options ask for.
class checkpointed_scan {
 public:
  checkpointed_scan(std::span<const int> fds, const scan_options& options, uint64_t total_bytes,
                    std::size_t& reading)
      : fds_(fds),
        options_(options),
        reading_(reading),
        history_(fds, static_cast<uint64_t>(std::max<off_t>(::lseek(fds.front(), 0, SEEK_CUR), 0)),
                 options.base, options.raw, options.pad),
        decoder_(options.base, options.raw) {
    for (const int fd : fds)
      starts_.push_back(static_cast<uint64_t>(std::max<off_t>(::lseek(fd, 0, SEEK_CUR), 0)));
    progress_.bytes_total = total_bytes;
    piece_ = options.checkpoint ? std::max(options.round_digits, smallest_piece) : UINT64_MAX;
    due_ = clock::now() + options.checkpoint_every;
  }

  table_rows run() {
    stream_scanner::settings settings;
    settings.round_digits = options_.round_digits;
    settings.history_digits = options_.history_digits;
    settings.read_back = [this](uint64_t from, std::span<uint8_t> out) { history_.read(from, out); };
    settings.threads = scan_threads(options_);
    settings.grown_below = options_.grown_below;
    stream_scanner scanner = options_.resume ? resumed(settings) : stream_scanner(settings);
    read_on(scanner);
    return scanner.finish(options_.base);
  }

 private:
  // A scanner fed up to the saved place, the reading set to go on there.
  stream_scanner resumed(const stream_scanner::settings& settings) {
    const scan_state& state = *options_.resume;
    partial_table decided = partial_table::from_bytes(state.decided);
    if (decided.first_position() != 0 || decided.stream_ended()) {
      throw input_error("the saved summary is not of the start of a scan");
    }
    check_place(state.place, fds_, starts_, decided.end_position());
    saved_end_ = decided.end_position();
    stream_scanner scanner(settings, std::move(decided));
    const read_back_mark& at = state.place.at;
    if (at.digits > options_.limit.value_or(UINT64_MAX)) {
      throw input_error("the saved place of the scan lies past the limit");
    }
    for (const read_back_mark& mark : state.place.marks) history_.note(mark.file, mark.offset, mark.digits);
    // The digits between what was decided and where reading stopped.
    for (uint64_t from = saved_end_; from < at.digits;) {
      const auto piece =
          static_cast<std::size_t>(std::min<uint64_t>(at.digits - from, block_reader::block_bytes));
      history_.read(from, scanner.reserve(piece));
      scanner.commit(piece);
      from += piece;
    }
    reading_ = at.file;
    file_bytes_ = at.offset;
    for (std::size_t i = 0; i < at.file; ++i) progress_.bytes_read += file_size(fds_[i]) - starts_[i];
    progress_.bytes_read += at.offset;
    progress_.bytes_resumed = progress_.bytes_read;
    if (::lseek(fds_[at.file], static_cast<off_t>(starts_[at.file] + at.offset), SEEK_SET) < 0) {
      throw input_error(std::string("can't go to the saved place: ") + std::strerror(errno));
    }
    decoder_ = digit_decoder(options_.base, options_.raw, at.file, at.offset);
    return scanner;
  }

  void read_on(stream_scanner& scanner) {
    const uint64_t limit = options_.limit.value_or(UINT64_MAX);
    std::optional<block_reader> reader(std::in_place, fds_[reading_]);
    for (;;) {
      if (scanner.digits_fed() >= limit) break;
      const std::span<const uint8_t> bytes = reader->next();
      if (bytes.empty() && reading_ + 1 < fds_.size()) {
        reader.reset();
        reader.emplace(fds_[++reading_]);
        decoder_.next_file();
        file_bytes_ = 0;
        continue;
      }
      if (bytes.empty()) {
        const std::span<uint8_t> room = scanner.reserve(digit_decoder::most_held);
        scanner.commit(decoder_.finish(room, wanted(scanner, limit)));
        break;
      }
      for (std::size_t used = 0; used < bytes.size() && scanner.digits_fed() < limit;) {
        const std::span<const uint8_t> piece =
            bytes.subspan(used, static_cast<std::size_t>(std::min<uint64_t>(piece_, bytes.size() - used)));
        take(scanner, piece, reader->mapped(), limit);
        used += piece.size();
        file_bytes_ += piece.size();
        progress_.bytes_read += piece.size();
        if (options_.progress) options_.progress(progress_);
        if (options_.checkpoint && scanner.digits_fed() < limit) offer_state(scanner);
      }
    }
    if (options_.pad && limit != UINT64_MAX) {
      for (uint64_t missing = limit - scanner.digits_fed(); missing > 0;) {
        const auto piece = static_cast<std::size_t>(std::min<uint64_t>(missing, block_reader::block_bytes));
        std::fill_n(scanner.reserve(piece).begin(), piece, *options_.pad);
        scanner.commit(piece);
        missing -= piece;
      }
    }
  }

  static std::size_t wanted(const stream_scanner& scanner, uint64_t limit) {
    return static_cast<std::size_t>(std::min<uint64_t>(limit - scanner.digits_fed(), SIZE_MAX));
  }

  void take(stream_scanner& scanner, std::span<const uint8_t> bytes, bool mapped, uint64_t limit) {
    if (decoder_.settled()) history_.note(reading_, file_bytes_, scanner.digits_fed());
    const std::size_t most = wanted(scanner, limit);
    const std::span<uint8_t> room = scanner.reserve(bytes.size() + digit_decoder::most_held);
    if (mapped) {
      scanner.commit(read_mapped([&] { return decoder_.decode(bytes, room, most); }));
    } else {
      scanner.commit(decoder_.decode(bytes, room, most));
    }
  }

  // Hands out the state when one is due and the scan is at a chance.
  void offer_state(stream_scanner& scanner) {
    if (clock::now() < due_ || !decoder_.settled()) return;
    std::optional<stream_scanner::decided_part> decided = scanner.decided_so_far(saved_end_);
    if (!decided) return;
    scan_state state;
    state.decided = std::move(decided->bytes);
    state.place.at = {reading_, file_bytes_, scanner.digits_fed()};
    state.place.marks = history_.marks();
    options_.checkpoint(state);
    saved_end_ = decided->end_position;
    due_ = clock::now() + options_.checkpoint_every;
  }

  std::span<const int> fds_;
  const scan_options& options_;
  std::size_t& reading_;
  std::vector<uint64_t> starts_;  // where reading each file started
  file_read_back history_;
  digit_decoder decoder_;
  scan_progress progress_;
  uint64_t file_bytes_ = 0;  // of the input being read, before the piece in hand
  uint64_t piece_ = UINT64_MAX;
  uint64_t saved_end_ = 0;  // where the decided centres of the last state ended
  clock::time_point due_;
};

}  // namespace

table_rows scan_with_checkpoints(std::span<const int> fds, const scan_options& options, uint64_t total_bytes,
                                 std::size_t& reading) {
  reading = 0;
  checkpointed_scan scan(fds, options, total_bytes, reading);
  return scan.run();
}

}  // namespace pidromes::detail
