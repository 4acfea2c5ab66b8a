// Reading the first bytes of each file: the header, or enough to tell that a file is no .ycd file.
#include "ycd_files.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "pidromes/failure.h"
#include "ycd_header.h"

namespace pidromes::detail {

namespace {

// The first `most` bytes of `bytes` (fewer where it ends), read as any sequence is, failures placed
// in the caller's input `file`.
std::vector<uint8_t> read_start(const extent& bytes, std::size_t most, std::size_t file) {
  extent start = bytes;
  start.end = start.first + std::min<uint64_t>(most, bytes.end - bytes.first);
  start.file = file;
  const byte_sequence sequence({start});
  std::vector<uint8_t> out(static_cast<std::size_t>(sequence.size()));
  sequence.read(0, out);
  return out;
}

}  // namespace

bool starts_as_ycd(const extent& bytes, std::size_t file) {
  constexpr std::size_t enough = 64;  // more than the first line
  return looks_like_ycd(read_start(bytes, enough, file));
}

ycd_set read_ycd_set(std::span<const extent> files) {
  std::vector<ycd_file> headers;
  headers.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const extent& e = files[i];
    headers.push_back({read_ycd_header(read_start(e, ycd_header_most, i), i), e.end - e.first});
  }
  ycd_set set(headers);
  for (std::size_t i = 0; i < files.size(); ++i) {
    extent whole = files[i];
    whole.file = i;
    refuse_ycd_after(byte_sequence({whole}), headers[i].header.words_end(), i);
  }
  return set;
}

std::vector<extent> ycd_extents(const ycd_set& set, std::span<const extent> files, uint64_t end) {
  std::vector<extent> extents;
  for (const ycd_extent& words : set.extents()) {
    if (!extents.empty() && words.sequence_start >= end) break;
    const extent& file = files[words.file];
    const uint64_t last =
        std::min(words.end_byte, words.first_byte + (end - std::min(end, words.sequence_start)));
    extents.push_back({file.fd, file.first + words.first_byte, file.first + last, 0, words.file});
  }
  return extents;
}

void refuse_ycd_after(const byte_source& bytes, uint64_t from, std::size_t file) {
  constexpr std::size_t piece = std::size_t{64} << 10;
  const std::size_t line = ycd_signature.size();
  // Each piece is searched after the last line - 1 bytes of the one before, so that a first line
  // cut between two pieces is found.
  std::vector<uint8_t> held;
  uint64_t held_from = from;
  for (uint64_t at = from;;) {
    const uint64_t had = bytes.reach(at + piece);
    if (had <= at) return;
    const std::size_t kept = held.size();
    held.resize(kept + static_cast<std::size_t>(had - at));
    bytes.read(at, std::span(held).subspan(kept));
    bytes.forget_before(had);
    const std::string_view text(reinterpret_cast<const char*>(held.data()), held.size());
    if (const std::size_t found = text.find(ycd_signature); found != std::string_view::npos) {
      throw scan_error::bad_byte(file, held_from + found,
                                 "another .ycd file follows this one's words: a set is read from its files, "
                                 "each named on its own");
    }
    const std::size_t keep = std::min(held.size(), line - 1);
    held.erase(held.begin(), held.end() - static_cast<std::ptrdiff_t>(keep));
    held_from = had - keep;
    at = had;
  }
}

void check_ycd_options(unsigned base, std::size_t file, const scan_options& options) {
  if (options.raw)
    throw scan_error(error_kind::options_conflict, "a .ycd file is read as such, not in raw mode", file);
  if (options.base_chosen && options.base != base) {
    throw scan_error(
        error_kind::options_conflict,
        "a .ycd set of base " + std::to_string(base) + ", not " + std::to_string(options.base) + " as asked",
        file);
  }
  if (options.pad) throw scan_error(error_kind::options_conflict, "a .ycd set is not padded", file);
}

}  // namespace pidromes::detail
