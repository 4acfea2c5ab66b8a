// Regular files go to the range scan, read where they lie; anything else
// (standard input, pipes) is read once, as a stream, by a reading thread
// while each block is decoded straight into the scanner's storage.
#include "pidromes/scan_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "block_reader.h"
#include "byte_sequence.h"
#include "pidromes/digit_decoder.h"
#include "pidromes/failure.h"
#include "pidromes/partial_table.h"
#include "pidromes/stream_scanner.h"
#include "range_scan.h"

namespace pidromes {

namespace {

// One pass over the inputs `fds` in turn, which can't be read again:
// keeping every digit, or only what the stream needs; `reading` follows
// the index of the input being read.
table_rows scan_stream(std::span<const int> fds, const scan_options& options, std::size_t& reading) {
  stream_scanner::settings settings;
  settings.round_digits = options.round_digits;
  settings.history_digits = options.history_digits;
  settings.threads = scan_threads(options);
  settings.keep_all = options.keep_every_digit;
  settings.grown_below = options.grown_below;
  if (settings.keep_all) settings.expected_digits = options.limit.value_or(0);
  stream_scanner scanner(settings);
  const uint64_t limit = options.limit.value_or(UINT64_MAX);
  digit_decoder decoder(options.base, options.raw);
  scan_progress progress;
  std::optional<detail::block_reader> reader(std::in_place, fds[reading = 0]);
  while (scanner.digits_fed() < limit) {
    const std::span<const uint8_t> bytes = reader->next();
    // The end of an input but the last: the stream goes on in the next.
    if (bytes.empty() && reading + 1 < fds.size()) {
      reader.reset();
      reader.emplace(fds[++reading]);
      decoder.next_file();
      continue;
    }
    const auto most = static_cast<std::size_t>(std::min<uint64_t>(limit - scanner.digits_fed(), SIZE_MAX));
    const std::span<uint8_t> room = scanner.reserve(bytes.size() + digit_decoder::most_held);
    scanner.commit(bytes.empty() ? decoder.finish(room, most) : decoder.decode(bytes, room, most));
    if (bytes.empty()) break;
    progress.bytes_read += bytes.size();
    if (options.progress) options.progress(progress);
  }
  if (options.pad && limit != UINT64_MAX) {
    for (uint64_t missing = limit - scanner.digits_fed(); missing > 0;) {
      const auto piece =
          static_cast<std::size_t>(std::min<uint64_t>(missing, detail::block_reader::block_bytes));
      std::fill_n(scanner.reserve(piece).begin(), piece, *options.pad);
      scanner.commit(piece);
      missing -= piece;
    }
  }
  return scanner.finish(options.base);
}

// The extents of regular files `fds`, each from where it stands now to
// its end; nothing when one is not a regular file.
std::optional<std::vector<detail::extent>> regular_extents(std::span<const int> fds) {
  std::vector<detail::extent> extents;
  for (const int fd : fds) {
    struct stat info {};
    const off_t now = ::lseek(fd, 0, SEEK_CUR);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || now < 0) return std::nullopt;
    const auto size = static_cast<uint64_t>(info.st_size);
    // A file of the kernel's (in /proc) says it is empty, and holds bytes
    // only read() gives, or fails: the stream reads it, or says why not.
    if (size == 0) {
      uint8_t byte = 0;
      const ssize_t got = ::pread(fd, &byte, 1, now);
      if (got < 0) throw input_error(std::string("reading failed: ") + std::strerror(errno), extents.size());
      if (got > 0) return std::nullopt;
    }
    extents.push_back({fd, std::min(static_cast<uint64_t>(now), size), size});
  }
  return extents;
}

// The state of a scan whose joined blocks end at byte `byte` of `sequence`, at position `position`.
scan_state state_at(const detail::byte_sequence& sequence, std::vector<uint8_t> decided, uint64_t byte,
                    uint64_t position) {
  scan_state state;
  state.decided = std::move(decided);
  const std::size_t file = sequence.extent_of(byte);
  state.place = {file, byte - sequence.extent_start(file), position};
  return state;
}

// The byte where `state` takes the scan of bytes [first, end) up, its
// summary moved into `settings`.
uint64_t resume_from(const scan_state& state, const detail::byte_sequence& sequence, std::size_t files,
                     uint64_t first, uint64_t end, const scan_options& options,
                     detail::range_settings& settings) {
  partial_table decided = partial_table::from_bytes(state.decided);
  if (decided.first_position() != settings.first_position || decided.stream_ended()) {
    throw input_error("the saved summary is not of the start of a scan");
  }
  const input_place& at = state.place;
  const uint64_t byte = at.file < files ? sequence.extent_start(at.file) + at.offset : UINT64_MAX;
  if (byte < first || byte > end || byte > sequence.extent_end(std::min(at.file, files - 1)) ||
      (byte > 0 && byte < range_start_least) || at.digits != decided.end_position()) {
    throw input_error("the saved place of the scan lies outside these files");
  }
  if (at.digits > options.limit.value_or(UINT64_MAX)) {
    throw input_error("the saved place of the scan lies past the limit");
  }
  settings.resume = std::move(decided);
  return byte;
}

partial_table scan_regular(std::vector<detail::extent> extents, uint64_t first, uint64_t end,
                           uint64_t first_position, const scan_options& options) {
  const std::size_t files = extents.size();
  // In raw mode, one byte per digit: the digits past the limit are never read.
  if (options.raw && options.limit) {
    uint64_t left = *options.limit > UINT64_MAX - 2 ? UINT64_MAX : *options.limit + 2;
    for (detail::extent& e : extents) {
      e.end = e.first + std::min(e.end - e.first, left);
      left -= e.end - e.first;
    }
  }
  // Positions past the files' digits hold the pad: bytes that decode to it,
  // as many as the limit could want, of which the limit takes what it needs.
  if (options.pad && options.limit && *options.limit < UINT64_MAX - 2) {
    const uint8_t pad = *options.pad;
    const uint8_t byte = options.raw ? pad : static_cast<uint8_t>(pad < 10 ? '0' + pad : 'a' + pad - 10);
    extents.push_back({-1, 0, *options.limit + 2, byte});
  }
  const detail::byte_sequence sequence(std::move(extents));
  end = std::min(end, sequence.size());
  first = std::min(first, end);
  const detail::text_decoding decoding(options.base, options.raw);
  detail::range_settings settings;
  settings.threads = scan_threads(options);
  settings.block_bytes = options.round_digits / 8;
  settings.margin_bytes = options.history_digits / 16;
  settings.limit = options.limit;
  settings.grown_below = options.grown_below;
  settings.first_position = first_position;
  uint64_t from = first;
  if (options.resume) from = resume_from(*options.resume, sequence, files, first, end, options, settings);
  if (options.progress) {
    settings.progress = [&options, first, from, end](uint64_t joined) {
      scan_progress progress;
      progress.bytes_total = end - first;
      progress.bytes_resumed = from - first;
      progress.bytes_read = std::min(end - first, from - first + joined);
      options.progress(progress);
    };
  }
  if (options.checkpoint) {
    settings.save_every = options.checkpoint_every;
    // A state a round apart at most, as the stream's rounds once gave them.
    settings.save_bytes = std::max<uint64_t>(options.round_digits, 4096);
    settings.save = [&options, &sequence](std::vector<uint8_t> decided, uint64_t byte, uint64_t position) {
      options.checkpoint(state_at(sequence, std::move(decided), byte, position));
    };
  }
  return detail::scan_range(sequence, decoding, from, end, std::move(settings));
}

}  // namespace

unsigned scan_threads(const scan_options& options) {
  return options.threads != 0 ? options.threads : std::max(1U, std::thread::hardware_concurrency());
}

table_rows scan_file(int fd, const scan_options& options) { return scan_files({&fd, 1}, options); }

table_rows scan_files(std::span<const int> fds, const scan_options& options) {
  // The decoder knows which input holds a bad byte, and the reading which
  // one failed; the stream places what it can't in the input being read.
  std::size_t reading = 0;
  try {
    if (std::optional<std::vector<detail::extent>> extents = regular_extents(fds)) {
      partial_table table = scan_regular(std::move(*extents), 0, UINT64_MAX, 0, options);
      const uint64_t digits = table.end_position();
      return table.finish(digits, options.base);
    }
    if (options.checkpoint || options.resume)
      throw input_error("checkpoints need regular files, which can be read again");
    return scan_stream(fds, options, reading);
  } catch (input_error& error) {
    error.place_in(reading);
    throw;
  }
}

}  // namespace pidromes

namespace pidromes {

partial_table scan_files_range(std::span<const int> fds, uint64_t first, uint64_t end,
                               uint64_t first_position, const scan_options& options) {
  std::optional<std::vector<detail::extent>> extents = regular_extents(fds);
  if (!extents) throw input_error("not a regular file: its bytes can't be divided");
  return scan_regular(std::move(*extents), first, end, first_position, options);
}

digit_count count_digits(std::span<const int> fds, uint64_t first, uint64_t end,
                         const scan_options& options) {
  digit_count count;
  try {
    std::optional<std::vector<detail::extent>> extents = regular_extents(fds);
    if (!extents) throw input_error("not a regular file: its bytes can't be divided");
    const detail::byte_sequence sequence(std::move(*extents));
    const detail::text_decoding decoding(options.base, options.raw);
    end = std::min(end, sequence.size());
    const std::unique_ptr<detail::symbol_pieces> pieces = decoding.start(sequence, first);
    constexpr std::size_t chunk = std::size_t{4} << 20;
    std::vector<uint8_t> bytes(chunk + decoding.room());
    for (uint64_t at = first; at < end || end == sequence.size();) {
      const auto size = static_cast<std::size_t>(std::min<uint64_t>(chunk, end - at));
      count.stopped_at = at;
      try {
        sequence.read(at, {bytes.data(), size});
        count.digits += size > 0 ? pieces->decode({bytes.data(), size}, bytes, SIZE_MAX)
                                 : pieces->finish(bytes, SIZE_MAX);
      } catch (const input_error&) {
        count.digits += pieces->written_before_failure();
        throw;
      }
      if (size == 0) break;
      at += size;
    }
  } catch (...) {
    count.failure = std::current_exception();
  }
  return count;
}

}  // namespace pidromes
