// One pread loop for every reading of regular files, and the text decoder told of each file edge it
// crosses, so that a bad byte names its file.
#include "byte_sequence.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "digit_decoder.h"
#include "pidromes/failure.h"
#include "pidromes/scan_file.h"

namespace pidromes::detail {

byte_sequence::byte_sequence(std::vector<extent> extents) : extents_(std::move(extents)), starts_{0} {
  for (const extent& e : extents_) starts_.push_back(starts_.back() + (e.end - e.first));
}

std::size_t byte_sequence::extent_of(uint64_t at) const {
  // Empty extents start where the next one does: the first whose end is past `at`.
  const auto end = std::upper_bound(starts_.begin() + 1, starts_.end(), at);
  return std::min(static_cast<std::size_t>(end - (starts_.begin() + 1)), extents_.size() - 1);
}

void byte_sequence::read(uint64_t at, std::span<uint8_t> out) const {
  for (std::size_t index = extent_of(at); !out.empty(); ++index) {
    const extent& e = extents_[index];
    const auto length = static_cast<std::size_t>(std::min<uint64_t>(out.size(), extent_end(index) - at));
    const uint64_t offset = e.first + (at - starts_[index]);
    if (e.fd < 0) std::fill_n(out.begin(), length, e.fill);
    for (std::size_t done = 0; e.fd >= 0 && done < length;) {
      const ssize_t got = ::pread(e.fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      const std::size_t file = e.file == no_file ? index : e.file;
      if (got < 0) throw scan_error::read_failure(file, errno);
      if (got == 0)
        throw scan_error(error_kind::read_failed, "reading failed: the file shrank while it was read", file);
      done += static_cast<std::size_t>(got);
    }
    out = out.subspan(length);
    at += length;
  }
}

namespace {

class text_pieces : public symbol_pieces {
 public:
  text_pieces(const byte_source& sequence, uint64_t from, unsigned base, bool raw)
      : sequence_(sequence),
        extent_(sequence.extent_of(from)),
        at_(from),
        decoder_(from == 0 ? digit_decoder(base, raw)
                           : digit_decoder(base, raw, extent_, from - sequence.extent_start(extent_))) {
    // From the start, the empty extents before the first byte are files too.
    if (from == 0) extent_ = 0;
  }

  std::size_t decode(std::span<const uint8_t> bytes, std::span<uint8_t> out, std::size_t wanted) override {
    std::size_t written = 0;
    failed_before_ = 0;
    while (!bytes.empty() && written < wanted) {
      while (at_ >= sequence_.extent_end(extent_) && extent_ + 1 < sequence_.extents()) {
        ++extent_;
        decoder_.next_file();
      }
      const auto piece =
          static_cast<std::size_t>(std::min<uint64_t>(bytes.size(), sequence_.extent_end(extent_) - at_));
      try {
        written += decoder_.decode(bytes.first(piece), out.subspan(written), wanted - written);
      } catch (const scan_error&) {
        failed_before_ = written + decoder_.written_before_failure();
        throw;
      }
      bytes = bytes.subspan(piece);
      at_ += piece;
    }
    return written;
  }

  std::size_t finish(std::span<uint8_t> out, std::size_t wanted) override {
    failed_before_ = 0;
    try {
      return decoder_.finish(out, wanted);
    } catch (const scan_error&) {
      failed_before_ = decoder_.written_before_failure();
      throw;
    }
  }

  std::size_t written_before_failure() const override { return failed_before_; }

 private:
  const byte_source& sequence_;
  std::size_t extent_;
  uint64_t at_;
  digit_decoder decoder_;
  std::size_t failed_before_ = 0;
};

}  // namespace

std::size_t text_decoding::most_symbols(std::size_t bytes) const { return bytes + digit_decoder::most_held; }

// Raw mode skips two bytes and text an integer part within most_held: a window starting past twice
// that is clear of both.
uint64_t text_decoding::settled_from() const { return 2 * digit_decoder::most_held; }

std::unique_ptr<symbol_pieces> text_decoding::start(const byte_source& sequence, uint64_t from) const {
  return std::make_unique<text_pieces>(sequence, from, base_, raw_);
}

}  // namespace pidromes::detail
