// Reading a digit file once and feeding the scanner: a reading thread reads
// and decodes the next blocks while the scanner works on the last ones, so
// that the time spent in read() overlaps the scan.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/digit_decoder.h"
#include "core/stream_scan.h"

namespace {

constexpr std::size_t read_block = std::size_t{4} << 20;
constexpr std::size_t blocks_ahead = 3;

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

struct decoded_block {
  std::vector<uint8_t> symbols;
  uint64_t bytes = 0;  // bytes of the file it came from
  bool last = false;
  std::exception_ptr failure;
};

// Blocks passed from the reading thread to the scanning one, at most
// blocks_ahead at a time so that memory stays bounded when reading is faster.
class block_queue {
 public:
  // Returns false if the consumer has gone.
  bool push(decoded_block block) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return blocks_.size() < blocks_ahead || closed_; });
    if (closed_) return false;
    blocks_.push_back(std::move(block));
    changed_.notify_all();
    return true;
  }

  decoded_block pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !blocks_.empty(); });
    decoded_block block = std::move(blocks_.front());
    blocks_.pop_front();
    changed_.notify_all();
    return block;
  }

  // Hands a block's storage back for the reader to fill again: fresh
  // storage for every block would fault in every page of the file anew.
  void recycle(std::vector<uint8_t> storage) {
    const std::lock_guard lock(mutex_);
    spare_.push_back(std::move(storage));
  }

  std::vector<uint8_t> storage() {
    const std::lock_guard lock(mutex_);
    if (spare_.empty()) return {};
    std::vector<uint8_t> storage = std::move(spare_.back());
    spare_.pop_back();
    storage.clear();
    return storage;
  }

  // The consumer stops taking blocks; a waiting producer gives up.
  void close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<decoded_block> blocks_;
  std::vector<std::vector<uint8_t>> spare_;
  bool closed_ = false;
};

// Reads and decodes until the end of the input or until `limit` symbols are
// decoded: what follows them is neither needed nor checked.
void read_blocks(int fd, unsigned base, bool raw, uint64_t limit, block_queue& queue) {
  digit_decoder decoder(base, raw);
  std::vector<uint8_t> bytes(read_block);
  uint64_t decoded = 0;
  for (bool last = false; !last;) {
    decoded_block block;
    block.symbols = queue.storage();
    try {
      block.bytes = read_fully(fd, bytes);
      last = block.bytes < bytes.size();
      block.symbols.reserve(block.bytes + 64);
      try {
        decoder.decode(std::span<const uint8_t>(bytes.data(), block.bytes), block.symbols);
        if (last) decoder.finish(block.symbols);
      } catch (const input_error&) {
        if (decoded + block.symbols.size() < limit) throw;
      }
      decoded += block.symbols.size();
      last = last || decoded >= limit;
    } catch (...) {
      block.failure = std::current_exception();
      last = true;
    }
    block.last = last;
    if (!queue.push(std::move(block))) return;
  }
}

}  // namespace

scan_table scan_file(int fd, const scan_options& options) {
  stream_scanner::settings settings;
  settings.threads = options.threads != 0 ? options.threads : std::max(1U, std::thread::hardware_concurrency());
  stream_scanner scanner(settings);

  scan_progress progress;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) progress.bytes_total = static_cast<uint64_t>(info.st_size);

  const uint64_t limit = options.limit.value_or(UINT64_MAX);
  // The reader shares the queue, so that when the scan ends first (at the
  // limit, or on a failure) it can be left behind, perhaps blocked reading
  // a pipe that never ends, without waiting for it.
  auto queue = std::make_shared<block_queue>();
  std::thread reader([queue, base = options.base, raw = options.raw, limit, fd] {
    read_blocks(fd, base, raw, limit, *queue);
  });
  struct reader_release {
    std::thread& reader;
    block_queue& queue;
    bool finished = false;
    ~reader_release() {
      queue.close();
      if (finished) {
        reader.join();
      } else {
        reader.detach();
      }
    }
  } release{reader, *queue};

  for (bool last = false; !last && scanner.digits_fed() < limit;) {
    decoded_block block = queue->pop();
    if (block.failure) std::rethrow_exception(block.failure);
    last = block.last;
    release.finished = last;
    const uint64_t room = limit - scanner.digits_fed();
    if (block.symbols.size() > room) block.symbols.resize(static_cast<std::size_t>(room));
    scanner.feed(block.symbols);
    progress.bytes_read += block.bytes;
    if (options.progress) options.progress(progress);
    queue->recycle(std::move(block.symbols));
  }
  return scanner.finish(options.base);
}
