// Reading back by pread and a fresh decoder: the stream's own reader and
// decoder are never disturbed, and the integer part at the file's start is
// decoded again only for digits in its first block.
#include "file_read_back.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "pidromes/digit_decoder.h"
#include "pidromes/failure.h"
#include "symbol_storage.h"

namespace pidromes::detail {

namespace {

constexpr std::size_t chunk_bytes = std::size_t{1} << 20;

}  // namespace

file_read_back::file_read_back(std::span<const int> fds, uint64_t start, unsigned base, bool raw,
                               std::optional<uint8_t> pad)
    : fds_(fds.begin(), fds.end()), base_(base), raw_(raw), pad_(pad) {
  for (const int fd : fds_) {
    const off_t now = ::lseek(fd, 0, SEEK_CUR);
    starts_.push_back(starts_.empty() ? start : static_cast<uint64_t>(std::max<off_t>(now, 0)));
  }
}

void file_read_back::note(std::size_t file, uint64_t offset, uint64_t digits) {
  entries_.push_back({file, offset, digits});
  if (entries_.size() < 2 * dense_entries) return;
  // Every other one of the older half goes: an entry's distance to the
  // next grows with its age, as reads reaching far back are long anyway.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i >= dense_entries || i % 2 == 0) entries_[kept++] = entries_[i];
  }
  entries_.resize(kept);
}

std::vector<read_back_mark> file_read_back::marks() const { return entries_; }

void file_read_back::read(uint64_t from, std::span<uint8_t> out) const {
  const auto after = std::upper_bound(entries_.begin(), entries_.end(), from,
                                      [](uint64_t digits, const entry& e) { return digits < e.digits; });
  const bool at_start = after == entries_.begin();
  const entry begin = at_start ? entry{} : *(after - 1);
  digit_decoder decoder =
      at_start ? digit_decoder(base_, raw_) : digit_decoder(base_, raw_, begin.file, begin.offset);
  symbol_storage bytes(chunk_bytes);
  symbol_storage symbols(chunk_bytes + digit_decoder::most_held);
  std::size_t file = begin.file;
  uint64_t offset = begin.offset;
  uint64_t position = begin.digits;  // of the next digit decoded
  const uint64_t end = from + out.size();
  while (position < end) {
    ssize_t got = 0;
    do {
      got = ::pread(fds_[file], bytes.data(), bytes.size(), static_cast<off_t>(starts_[file] + offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw input_error(std::string("reading back failed: ") + std::strerror(errno));
    if (got == 0 && file + 1 < fds_.size()) {  // the stream goes on in the next file
      ++file;
      offset = 0;
      decoder.next_file();
      continue;
    }
    const auto wanted = static_cast<std::size_t>(end - position);
    const std::size_t decoded =
        got == 0 ? decoder.finish(symbols, wanted)
                 : decoder.decode({bytes.data(), static_cast<std::size_t>(got)}, symbols, wanted);
    // The decoded digits [position, position + decoded) that fall in [from, end).
    const uint64_t first = std::max(position, from);
    if (position + decoded > first) {
      std::copy_n(symbols.data() + (first - position), static_cast<std::size_t>(position + decoded - first),
                  out.data() + (first - from));
    }
    position += decoded;
    offset += static_cast<uint64_t>(got);
    if (got == 0) break;
  }
  if (position >= end) return;
  if (!pad_) {
    throw input_error("reading back digit " + std::to_string(position + 1) +
                      " found the end of the file: it changed while it was read");
  }
  const uint64_t first = std::max(position, from);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(first - from), out.end(), *pad_);
}

}  // namespace pidromes::detail
