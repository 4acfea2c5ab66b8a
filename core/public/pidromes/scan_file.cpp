// Reading a digit file once and feeding the scanner: a reading thread reads
// the next blocks while each is decoded straight into the scanner's storage
// and scanned, so that the time spent in read() overlaps the rest.
#include "pidromes/scan_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "block_reader.h"
#include "checkpointed_scan.h"
#include "file_read_back.h"
#include "file_window.h"
#include "in_place_scan.h"
#include "pidromes/digit_decoder.h"
#include "pidromes/failure.h"
#include "pidromes/stream_scanner.h"

namespace pidromes {

namespace {

// One pass over the inputs `fds` in turn, keeping every digit or only what
// the stream needs and reading older digits back through `history`, if
// any; `reading` follows the index of the input being read.
table_rows scan_once(std::span<const int> fds, const scan_options& options, std::optional<uint64_t> file_size,
                     bool keep_all, detail::file_read_back* history, std::size_t& reading) {
  stream_scanner::settings settings;
  settings.round_digits = options.round_digits;
  settings.history_digits = options.history_digits;
  if (history != nullptr)
    settings.read_back = [history](uint64_t from, std::span<uint8_t> out) { history->read(from, out); };
  settings.threads = scan_threads(options);
  settings.keep_all = keep_all;
  settings.grown_below = options.grown_below;
  // A file shorter than the limit needs no more room than its size.
  if (keep_all)
    settings.expected_digits = std::min(options.limit.value_or(0), file_size.value_or(UINT64_MAX));
  scan_progress progress;
  progress.bytes_total = file_size;
  stream_scanner scanner(settings);

  const uint64_t limit = options.limit.value_or(UINT64_MAX);
  digit_decoder decoder(options.base, options.raw);
  reading = 0;
  std::optional<detail::block_reader> reader(std::in_place, fds[reading]);
  uint64_t file_bytes = 0;  // of the input being read, before the block in hand
  for (;;) {
    const uint64_t wanted = limit - scanner.digits_fed();
    if (wanted == 0) break;
    const std::span<const uint8_t> bytes = reader->next();
    // The end of an input but the last: the stream goes on in the next.
    if (bytes.empty() && reading + 1 < fds.size()) {
      reader.reset();
      reader.emplace(fds[++reading]);
      decoder.next_file();
      file_bytes = 0;
      continue;
    }
    if (history != nullptr && decoder.settled()) {
      const std::size_t file = reading;
      history->note(file, file_bytes, scanner.digits_fed());
    }
    const auto most = static_cast<std::size_t>(std::min<uint64_t>(wanted, SIZE_MAX));
    const std::span<uint8_t> room = scanner.reserve(bytes.size() + digit_decoder::most_held);
    if (bytes.empty()) {
      scanner.commit(decoder.finish(room, most));
    } else if (reader->mapped()) {
      scanner.commit(detail::read_mapped([&] { return decoder.decode(bytes, room, most); }));
    } else {
      scanner.commit(decoder.decode(bytes, room, most));
    }
    if (bytes.empty()) break;
    progress.bytes_read += bytes.size();
    file_bytes += bytes.size();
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

// scan_files() but for placing a failure in the input being read.
table_rows scan_inputs(std::span<const int> fds, const scan_options& options, std::size_t& reading) {
  std::optional<uint64_t> size = 0;  // of them all, when every one is a regular file
  for (const int fd : fds) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) size.reset();
    if (size) *size += static_cast<uint64_t>(info.st_size);
  }
  if (options.checkpoint || options.resume) {
    if (!size) throw input_error("checkpoints need regular files, which can be read again");
    return detail::scan_with_checkpoints(fds, options, *size, reading);
  }
  // Regular files can be read again where a palindrome reaches past what
  // the stream kept, from where the stream starts; anything else keeps
  // every digit if nothing may be refused.
  const off_t start = size ? ::lseek(fds.front(), 0, SEEK_CUR) : -1;
  if (start < 0) return scan_once(fds, options, size, options.refuse_nothing, nullptr, reading);
  // One file is scanned where it lies, by every thread, when where its
  // digits end is known: at its end, or in raw mode, one byte per digit,
  // at the limit.
  const auto from = static_cast<uint64_t>(start);
  uint64_t end = *size;
  bool whole = !options.limit;
  if (options.raw && options.limit && from <= end) {
    const uint64_t most =
        std::min(end - from, *options.limit > UINT64_MAX - 2 ? UINT64_MAX : *options.limit + 2);
    end = from + most;
    whole = !options.pad || most == *options.limit + 2;  // no digit to make up
  }
  scan_options streamed = options;
  if (fds.size() == 1 && whole && from + detail::in_place_least_bytes <= end) {
    uint64_t reported = 0;
    scan_options in_place = options;
    if (options.progress) {
      in_place.progress = [&](const scan_progress& progress) {
        reported = progress.bytes_read;
        options.progress(progress);
      };
    }
    if (auto rows = detail::scan_in_place(fds.front(), in_place, from, end, *size)) return std::move(*rows);
    // Handed to the stream, which starts again: progress told stays told.
    if (reported > 0) {
      streamed.progress = [&options, reported](const scan_progress& progress) {
        scan_progress at_least = progress;
        at_least.bytes_read = std::max(progress.bytes_read, reported);
        options.progress(at_least);
      };
    }
  }
  detail::file_read_back history(fds, static_cast<uint64_t>(start), options.base, options.raw, options.pad);
  return scan_once(fds, streamed, size, false, &history, reading);
}

}  // namespace

unsigned scan_threads(const scan_options& options) {
  return options.threads != 0 ? options.threads : std::max(1U, std::thread::hardware_concurrency());
}

table_rows scan_file(int fd, const scan_options& options) { return scan_files({&fd, 1}, options); }

table_rows scan_files(std::span<const int> fds, const scan_options& options) {
  // The decoder knows which input holds a bad byte; a failed read or a
  // palindrome that reaches too far is placed in the input being read.
  std::size_t reading = 0;
  try {
    return scan_inputs(fds, options, reading);
  } catch (input_error& error) {
    error.place_in(reading);
    throw;
  }
}

}  // namespace pidromes
