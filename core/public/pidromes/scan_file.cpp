// Reading a digit file once and feeding the scanner: a reading thread reads
// the next blocks while each is decoded straight into the scanner's storage
// and scanned, so that the time spent in read() overlaps the rest.
#include "pidromes/scan_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "block_reader.h"
#include "file_read_back.h"
#include "pidromes/digit_decoder.h"
#include "pidromes/failure.h"
#include "pidromes/stream_scanner.h"

namespace pidromes {

namespace {

// One pass over `fd`, keeping every digit or only what the stream needs and
// reading older digits back through `history`, if any.
table_rows scan_once(int fd, const scan_options& options, std::optional<uint64_t> file_size, bool keep_all,
                     detail::file_read_back* history) {
  stream_scanner::settings settings;
  settings.round_digits = options.round_digits;
  settings.history_digits = options.history_digits;
  if (history != nullptr)
    settings.read_back = [history](uint64_t from, std::span<uint8_t> out) { history->read(from, out); };
  settings.threads =
      options.threads != 0 ? options.threads : std::max(1U, std::thread::hardware_concurrency());
  settings.keep_all = keep_all;
  // A file shorter than the limit needs no more room than its size.
  if (keep_all)
    settings.expected_digits = std::min(options.limit.value_or(0), file_size.value_or(UINT64_MAX));
  scan_progress progress;
  progress.bytes_total = file_size;
  stream_scanner scanner(settings);

  const uint64_t limit = options.limit.value_or(UINT64_MAX);
  digit_decoder decoder(options.base, options.raw);
  detail::block_reader reader(fd);
  for (;;) {
    const uint64_t wanted = limit - scanner.digits_fed();
    if (wanted == 0) break;
    const std::span<const uint8_t> bytes = reader.next();
    if (history != nullptr && decoder.settled()) history->note(progress.bytes_read, scanner.digits_fed());
    const auto most = static_cast<std::size_t>(std::min<uint64_t>(wanted, SIZE_MAX));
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

}  // namespace

table_rows scan_file(int fd, const scan_options& options) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return scan_once(fd, options, std::nullopt, options.refuse_nothing, nullptr);
  const auto size = static_cast<uint64_t>(info.st_size);
  // A regular file can be read again where a palindrome reaches past what
  // the stream kept, from where the stream starts.
  const off_t start = ::lseek(fd, 0, SEEK_CUR);
  if (start < 0) return scan_once(fd, options, size, options.refuse_nothing, nullptr);
  detail::file_read_back history(fd, static_cast<uint64_t>(start), options.base, options.raw, options.pad);
  return scan_once(fd, options, size, false, &history);
}

}  // namespace pidromes
