// Reading a digit file once and feeding the scanner: a reading thread reads
// the next blocks while they are decoded straight into the scanner's storage
// and scanned, so that the time spent in read() overlaps the rest.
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
constexpr std::size_t blocks_ahead = 2;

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

struct read_block_of_file {
  symbol_storage bytes;  // grows without zeroing: read() fills it at once
  bool last = false;
  std::exception_ptr failure;
};

// Blocks passed from the reading thread to the scanning one, at most
// blocks_ahead at a time so that memory stays bounded when reading is faster.
class block_queue {
 public:
  // Returns false if the consumer has gone.
  bool push(read_block_of_file block) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return blocks_.size() < blocks_ahead || closed_; });
    if (closed_) return false;
    blocks_.push_back(std::move(block));
    changed_.notify_all();
    return true;
  }

  read_block_of_file pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !blocks_.empty(); });
    read_block_of_file block = std::move(blocks_.front());
    blocks_.pop_front();
    changed_.notify_all();
    return block;
  }

  // Hands a block's storage back for the reader to fill again: fresh
  // storage for every block would fault in every page of the file anew.
  void recycle(symbol_storage storage) {
    const std::lock_guard lock(mutex_);
    spare_.push_back(std::move(storage));
  }

  symbol_storage storage() {
    const std::lock_guard lock(mutex_);
    if (spare_.empty()) return {};
    symbol_storage storage = std::move(spare_.back());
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
  std::deque<read_block_of_file> blocks_;
  std::vector<symbol_storage> spare_;
  bool closed_ = false;
};

void read_blocks(int fd, block_queue& queue) {
  for (bool last = false; !last;) {
    read_block_of_file block;
    block.bytes = queue.storage();
    try {
      block.bytes.resize(read_block);
      block.bytes.resize(read_fully(fd, block.bytes));
      last = block.bytes.size() < read_block;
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
  settings.threads =
      options.threads != 0 ? options.threads : std::max(1U, std::thread::hardware_concurrency());
  stream_scanner scanner(settings);

  scan_progress progress;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    progress.bytes_total = static_cast<uint64_t>(info.st_size);

  const uint64_t limit = options.limit.value_or(UINT64_MAX);
  // The reader shares the queue, so that when the scan ends first (at the
  // limit, or on a failure) it can be left behind, perhaps blocked reading
  // a pipe that never ends, without waiting for it.
  auto queue = std::make_shared<block_queue>();
  std::thread reader([queue, fd] { read_blocks(fd, *queue); });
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

  digit_decoder decoder(options.base, options.raw);
  for (bool last = false; !last && scanner.digits_fed() < limit;) {
    read_block_of_file block = queue->pop();
    if (block.failure) std::rethrow_exception(block.failure);
    last = block.last;
    release.finished = last;
    const uint64_t room = limit - scanner.digits_fed();
    scanner.feed([&](symbol_storage& symbols) {
      const std::size_t before = symbols.size();
      try {
        decoder.decode(block.bytes, symbols);
        if (last) decoder.finish(symbols);
      } catch (const input_error&) {
        // A bad byte past the digits analysed is none of the analysis' business.
        if (symbols.size() - before < room) throw;
      }
      if (symbols.size() - before > room) symbols.resize(before + static_cast<std::size_t>(room));
    });
    progress.bytes_read += block.bytes.size();
    if (options.progress) options.progress(progress);
    queue->recycle(std::move(block.bytes));
  }
  return scanner.finish(options.base);
}
