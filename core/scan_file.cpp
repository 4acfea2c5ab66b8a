// Reading a digit file once, block by block, and feeding the scanner.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "core/digit_decoder.h"
#include "core/stream_scan.h"

namespace {

constexpr std::size_t read_block = std::size_t{4} << 20;

// Fills `buffer` from `fd` as far as it goes. Returns the bytes read; fewer
// than asked only at end of input. Throws input_error on a read error.
std::size_t read_fully(int fd, std::span<uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw input_error(std::string("reading failed: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace

scan_table scan_file(int fd, const scan_options& options) {
  stream_scanner::settings settings;
  settings.threads = options.threads != 0 ? options.threads : std::max(1U, std::thread::hardware_concurrency());
  stream_scanner scanner(settings);
  digit_decoder decoder(options.base, options.raw);

  scan_progress progress;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) progress.bytes_total = static_cast<uint64_t>(info.st_size);

  std::vector<uint8_t> bytes(read_block);
  std::vector<uint8_t> symbols;
  symbols.reserve(read_block + 64);
  const uint64_t limit = options.limit.value_or(UINT64_MAX);
  bool more = true;
  while (more && scanner.digits_fed() < limit) {
    const std::size_t got = read_fully(fd, bytes);
    more = got == bytes.size();
    symbols.clear();
    decoder.decode(std::span<const uint8_t>(bytes.data(), got), symbols);
    if (!more) decoder.finish(symbols);
    const uint64_t room = limit - scanner.digits_fed();
    if (symbols.size() > room) symbols.resize(static_cast<std::size_t>(room));
    scanner.feed(symbols);
    progress.bytes_read += got;
    if (options.progress) options.progress(progress);
  }
  return scanner.finish(options.base);
}
