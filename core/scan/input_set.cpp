// The inputs opened once: each regular file's extent taken where it stands, a .ycd set's headers
// read and checked against the options, before any scan reads a digit.
#include "pidromes/input_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <string>

#include "digit_decoder.h"
#include "input_set_state.h"
#include "pidromes/failure.h"
#include "pidromes/scan_file.h"
#include "ycd_files.h"

namespace pidromes {

namespace {

// The extents of regular files `fds`, each from where it stands now to its end, which must lie at
// `sizes[i]` where sizes are given; nothing when one is not a regular file.
std::optional<std::vector<detail::extent>> regular_extents(std::span<const int> fds,
                                                           std::span<const uint64_t> sizes) {
  std::vector<detail::extent> extents;
  for (const int fd : fds) {
    struct stat info {};
    const off_t now = ::lseek(fd, 0, SEEK_CUR);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || now < 0) return std::nullopt;
    const auto size = static_cast<uint64_t>(info.st_size);
    // A file of the kernel's (in /proc) says it is empty, and holds bytes only read() gives, or
    // fails: the stream reads it, or says why not.
    if (size == 0) {
      uint8_t byte = 0;
      const ssize_t got = ::pread(fd, &byte, 1, now);
      if (got < 0) throw scan_error::read_failure(extents.size(), errno);
      if (got > 0) return std::nullopt;
    }
    if (!sizes.empty() && sizes[extents.size()] != size) {
      throw scan_error(error_kind::bad_input,
                       "it changed while it was being opened: it held " +
                           std::to_string(sizes[extents.size()]) + " bytes when first measured, " +
                           std::to_string(size) + " now",
                       extents.size());
    }
    extents.push_back({fd, std::min(static_cast<uint64_t>(now), size), size});
  }
  return extents;
}

// The .ycd set that `files` form, every header read and `options` checked against it; nothing when
// they are text (or options.read_ycd is off). Throws scan_error placed in the first file of the
// other kind when they are not all alike.
std::optional<detail::ycd_set> ycd_set_of(const std::vector<detail::extent>& files,
                                          const scan_options& options) {
  if (!options.read_ycd) return std::nullopt;
  const bool ycd = detail::starts_as_ycd(files.front(), 0);
  for (std::size_t i = 1; i < files.size(); ++i) {
    if (detail::starts_as_ycd(files[i], i) != ycd) {
      throw scan_error(error_kind::bad_input,
                       ycd ? "a text file after .ycd files: a .ycd set is read on its own"
                           : "a .ycd file after text files: a .ycd set is read on its own",
                       i);
    }
  }
  if (!ycd) return std::nullopt;
  detail::ycd_set set = detail::read_ycd_set(files);
  detail::check_ycd_options(set.base(), set.extents().front().file, options);
  return set;
}

}  // namespace

input_set::input_set(std::span<const int> fds, const scan_options& options) : input_set(fds, options, {}) {}

input_set::input_set(std::span<const int> fds, const scan_options& options, std::span<const uint64_t> sizes) {
  assert(!fds.empty() && (sizes.empty() || sizes.size() == fds.size()));
  auto state = std::make_unique<detail::input_set_state>();
  state->fds.assign(fds.begin(), fds.end());
  state->base = options.base;
  state->extents = regular_extents(fds, sizes);
  if (state->extents) {
    state->set = ycd_set_of(*state->extents, options);
    if (state->set) {
      const detail::ycd_set& set = *state->set;
      state->bytes = set.bytes_for(std::min(set.digits(), options.limit.value_or(UINT64_MAX)));
      state->base = set.base();
    } else {
      state->bytes = state->text.emplace(*state->extents).size();
    }
  }
  state_ = std::move(state);
}

input_set::~input_set() = default;
input_set::input_set(input_set&&) noexcept = default;
input_set& input_set::operator=(input_set&&) noexcept = default;

std::size_t input_set::size() const noexcept { return state_->fds.size(); }

bool input_set::regular() const noexcept { return state_->extents.has_value(); }

uint64_t input_set::bytes() const {
  assert(regular());
  return state_->bytes;
}

uint64_t input_set::unit() const {
  assert(regular());
  return state_->set ? 8 : 1;
}

uint64_t input_set::start_least() const {
  assert(regular());
  // A .ycd word decodes alone; text needs what text_decoding::settled_from() says.
  return state_->set ? 8 : 2 * digit_decoder::most_held;
}

std::vector<uint64_t> input_set::sizes() const {
  assert(regular());
  std::vector<uint64_t> sizes;
  for (const detail::extent& e : *state_->extents) sizes.push_back(e.end);
  return sizes;
}

unsigned input_set::base() const noexcept { return state_->base; }

byte_place input_set::place_of(uint64_t byte) const {
  assert(regular());
  if (const std::optional<detail::ycd_set>& set = state_->set) {
    const detail::ycd_extent& words =
        set->extents()[set->extent_of(std::min(byte, set->sequence_bytes() - 1))];
    return {words.file, words.first_byte + (byte - words.sequence_start)};
  }
  const detail::byte_sequence& text = *state_->text;
  const std::size_t input = text.extent_of(byte);
  return {input, byte - text.extent_start(input)};
}

std::optional<uint64_t> input_set::digits_before(uint64_t byte) const {
  assert(regular());
  if (state_->set) return state_->set->digit_at(byte);
  return std::nullopt;
}

}  // namespace pidromes
