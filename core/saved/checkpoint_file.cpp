// Checkpoint bytes: integers as LEB128 so that a checkpoint of a small run is small, everything
// checked on the way back in so that a damaged or foreign file is refused with a reason rather than
// resumed from.
#include "pidromes/checkpoint_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "framed_bytes.h"
#include "pidromes/failure.h"
#include "pidromes/partial_table.h"

namespace pidromes {

namespace {

constexpr std::string_view magic = "PDRMCKPT";
// Raised whenever the payload's layout changes. An older file is refused rather than read: its
// scan is started again, which costs less than keeping readers of every layout correct.
constexpr uint32_t format_version = 3;

[[noreturn]] void refuse(const std::string& what) { throw scan_error(error_kind::bad_input, what); }

// The payload of checkpoint bytes in a whole frame of this format version; refuses anything else,
// an older version with the line that tells to start the run again. O(bytes).
std::span<const uint8_t> payload_of(std::span<const uint8_t> bytes) {
  if (bytes.size() < magic.size() || !std::equal(magic.begin(), magic.end(), bytes.begin())) {
    refuse("it is not a checkpoint of this program");
  }
  if (bytes.size() < detail::frame_header_size + detail::frame_checksum_size) refuse("it is cut short");
  const uint64_t version = detail::get_fixed(bytes.subspan(8), 4);
  if (version < format_version) {
    refuse("it was saved by an older version of this program (remove it to start the run again)");
  }
  if (version > format_version) {
    refuse("its format is version " + std::to_string(version) + ", this program reads version " +
           std::to_string(format_version));
  }
  const uint64_t size = detail::get_fixed(bytes.subspan(12), 8);
  const uint64_t held = bytes.size() - detail::frame_header_size - detail::frame_checksum_size;
  if (size > held) refuse("it is cut short");
  if (size < held) refuse("it has bytes past its end");
  const std::size_t end = detail::frame_header_size + static_cast<std::size_t>(size);
  if (detail::fnv1a(bytes.first(end)) != detail::get_fixed(bytes.subspan(end), detail::frame_checksum_size)) {
    refuse("it is damaged: its checksum doesn't match");
  }
  return bytes.subspan(detail::frame_header_size, static_cast<std::size_t>(size));
}

// The rank section that follows a flag of 1, or nothing after a flag of 0.
std::optional<checkpoint_rank> read_rank(detail::varint_reader& in) {
  const uint64_t ranked = in.next("the rank section");
  if (ranked > 1) refuse("its rank section is out of range");
  if (ranked == 0) return std::nullopt;
  checkpoint_rank rank;
  for (uint64_t* value : {&rank.rank, &rank.ranks, &rank.first_byte, &rank.first_digit, &rank.end_digit})
    *value = in.next("the rank section");
  const uint64_t flags = in.next("the rank section");
  if (flags > 3) refuse("its rank section is out of range");
  rank.ends_stream = (flags & 1U) != 0;
  rank.scans = (flags & 2U) != 0;
  return rank;
}

// Refuses a state no run could have saved for `inputs` inputs (by the rank `rank`, if any).
void check_state(const scan_state& state, std::size_t inputs, const std::optional<checkpoint_rank>& rank) {
  const input_place& at = state.place;
  const uint64_t first = rank ? rank->first_digit : 0;
  if (rank && (rank->ranks == 0 || rank->rank >= rank->ranks || at.digits < first)) {
    refuse("its rank section doesn't fit its place");
  }
  if (!rank || !state.decided.empty()) {
    partial_table decided;
    try {
      decided = partial_table::from_bytes(state.decided);
    } catch (const scan_error& error) {
      refuse(std::string("its summary: ") + error.what());
    }
    if (decided.first_position() != first || decided.stream_ended() || decided.end_position() > at.digits) {
      refuse("its summary doesn't end before the place it was saved at");
    }
  }
  if (at.file >= inputs) refuse("it was saved in an input it doesn't list");
}

std::string plural(uint64_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string limit_text(const std::optional<uint64_t>& limit) {
  return limit ? "--limit " + std::to_string(*limit) : "no --limit";
}

[[noreturn]] void fail_system(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Reads up to `out.size()` bytes of `fd` from `offset`; returns how many there were.
std::size_t read_at(int fd, std::span<uint8_t> out, uint64_t offset) {
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_system("can't read it");
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// As fail_system, once the file at `path`, made by the caller, is removed.
[[noreturn]] void fail_removing(const std::string& path, const std::string& what) {
  const int error = errno;
  ::unlink(path.c_str());
  errno = error;
  fail_system(what);
}

// Closes a descriptor when it goes.
class descriptor {
 public:
  explicit descriptor(int fd) : fd_(fd) {}
  ~descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  int get() const { return fd_; }
  // Closes it now, so that a failure to close is seen. Returns 0 or -1 with errno set.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

}  // namespace

checkpoint_input identify_input(int fd, const std::string& name) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) refuse("it is not a regular file");
  checkpoint_input input;
  input.name = name;
  input.size = static_cast<uint64_t>(info.st_size);
  // The head and the tail, overlapping in a small file: each is hashed as it is.
  const uint64_t span = std::min(input.size, checkpoint_input::fingerprint_bytes);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(span));
  uint64_t hash = detail::fnv1a({}, detail::fnv1a_start ^ input.size);
  for (const uint64_t from : {uint64_t{0}, input.size - span}) {
    std::size_t got = 0;
    try {
      got = read_at(fd, bytes, from);
    } catch (const std::system_error& error) {
      refuse(std::string("reading it failed: ") + std::strerror(error.code().value()));
    }
    if (got != bytes.size()) refuse("it changed while it was read");
    hash = detail::fnv1a(bytes, hash);
  }
  input.fingerprint = hash;
  input.modified = static_cast<uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000U +
                   static_cast<uint64_t>(info.st_mtim.tv_nsec);
  return input;
}

std::vector<uint8_t> checkpoint_to_bytes(const checkpoint& saved) {
  std::vector<uint8_t> payload;
  const auto put = [&payload](uint64_t value) { detail::put_varint(payload, value); };
  const auto put_bytes = [&](std::span<const uint8_t> bytes) {
    put(bytes.size());
    payload.insert(payload.end(), bytes.begin(), bytes.end());
  };
  const auto text = [&](const std::string& s) {
    put_bytes({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
  };
  text(saved.program);
  put(saved.inputs.size());
  for (const checkpoint_input& input : saved.inputs) {
    text(input.name);
    for (const uint64_t value : {input.size, input.fingerprint, input.modified}) put(value);
  }
  for (const uint64_t value : {uint64_t{saved.base}, uint64_t{saved.raw}, uint64_t{saved.limit.has_value()}})
    put(value);
  if (saved.limit) put(*saved.limit);
  const input_place& at = saved.state.place;
  for (const uint64_t value : {uint64_t{at.file}, at.offset, at.digits}) put(value);
  put_bytes(saved.state.decided);
  put(saved.rank ? 1 : 0);
  if (const std::optional<checkpoint_rank>& rank = saved.rank) {
    for (const uint64_t value :
         {rank->rank, rank->ranks, rank->first_byte, rank->first_digit, rank->end_digit})
      put(value);
    put((rank->ends_stream ? 1U : 0U) | (rank->scans ? 2U : 0U));
  }
  return detail::framed(magic, format_version, payload);
}

checkpoint checkpoint_from_bytes(std::span<const uint8_t> bytes) {
  detail::varint_reader in(payload_of(bytes), "");
  const auto text = [&in](const char* what) {
    const std::span<const uint8_t> taken = in.bytes(what);
    return std::string(taken.begin(), taken.end());
  };
  checkpoint saved;
  saved.program = text("the program's name");
  saved.inputs.resize(static_cast<std::size_t>(in.count("the inputs", 4)));
  for (checkpoint_input& input : saved.inputs) {
    input.name = text("an input's name");
    input.size = in.next("an input's size");
    input.fingerprint = in.next("an input's fingerprint");
    input.modified = in.next("an input's modification time");
  }
  const uint64_t base = in.next("the base");
  const uint64_t raw = in.next("the raw flag");
  const uint64_t limited = in.next("the limit");
  if (base < 2 || base > 36 || raw > 1 || limited > 1) refuse("its options are out of range");
  saved.base = static_cast<unsigned>(base);
  saved.raw = raw == 1;
  if (limited == 1) saved.limit = in.next("the limit");
  // A braced list reads in order.
  saved.state.place = {static_cast<std::size_t>(in.next("the place")), in.next("the place"),
                       in.next("the place")};
  const std::span<const uint8_t> decided = in.bytes("the summary");
  saved.state.decided.assign(decided.begin(), decided.end());
  saved.rank = read_rank(in);
  if (!in.done()) refuse("it has bytes past its contents");
  if (saved.inputs.empty()) refuse("it lists no input");
  check_state(saved.state, saved.inputs.size(), saved.rank);
  return saved;
}

std::string checkpoint_difference(const checkpoint& saved, const checkpoint& now) {
  if (saved.program != now.program) return "it was saved by " + saved.program + ", not " + now.program;
  if (saved.inputs.size() != now.inputs.size()) {
    return "it was saved for " + plural(saved.inputs.size(), "file") + ", not " +
           plural(now.inputs.size(), "file");
  }
  for (std::size_t i = 0; i < saved.inputs.size(); ++i) {
    const checkpoint_input& was = saved.inputs[i];
    const checkpoint_input& is = now.inputs[i];
    const std::string which = is.name + (is.name == was.name ? "" : " (where it had " + was.name + ")");
    if (was.size != is.size) {
      return which + " has " + plural(is.size, "byte") + ", not the " + plural(was.size, "byte") +
             " it was saved for";
    }
    if (was.fingerprint != is.fingerprint)
      return which + " is not the file it was saved for: its content differs";
  }
  if (saved.base != now.base) {
    return "it was saved for base " + std::to_string(saved.base) + ", not base " + std::to_string(now.base);
  }
  if (saved.raw != now.raw) return std::string("it was saved ") + (saved.raw ? "with" : "without") + " --raw";
  if (saved.limit != now.limit)
    return "it was saved with " + limit_text(saved.limit) + ", not " + limit_text(now.limit);
  if (saved.rank.has_value() != now.rank.has_value())
    return saved.rank ? "it was saved by one rank of a job" : "it was saved by one process, not a rank";
  if (saved.rank && now.rank) {
    const checkpoint_rank& was = *saved.rank;
    const checkpoint_rank& is = *now.rank;
    if (was.ranks != is.ranks) {
      return "it was saved by a job of " + plural(was.ranks, "rank") + ", not " + plural(is.ranks, "rank");
    }
    if (was.rank != is.rank)
      return "it was saved by rank " + std::to_string(was.rank) + ", not rank " + std::to_string(is.rank);
    if (was.first_byte != is.first_byte)
      return "it was saved for the bytes from " + std::to_string(was.first_byte) + ", not from " +
             std::to_string(is.first_byte);
  }
  // Last, so that every other difference is told first.
  for (std::size_t i = 0; i < saved.inputs.size(); ++i) {
    if (saved.inputs[i].modified != now.inputs[i].modified)
      return now.inputs[i].name + " was written after it was saved: its modification time differs";
  }
  return {};
}

void write_file_atomically(const std::string& path, std::span<const uint8_t> bytes) {
  // A name of its own beside `path`, made and opened at once (O_EXCL): no file of the user's is
  // ever opened or removed, and the rename stays within one folder, so is atomic.
  std::string temporary = path + ".tmp-XXXXXX";
  descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) fail_system("can't create a temporary file beside it");
  for (std::span<const uint8_t> left = bytes; !left.empty();) {
    const ssize_t n = ::write(file.get(), left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_removing(temporary, "can't write " + temporary);
    left = left.subspan(static_cast<std::size_t>(n));
  }
  if (::fsync(file.get()) != 0) fail_removing(temporary, "can't flush " + temporary + " to disk");
  if (file.close() != 0) fail_removing(temporary, "can't write " + temporary);
  if (::rename(temporary.c_str(), path.c_str()) != 0)
    fail_removing(temporary, "can't rename " + temporary + " to " + path);
  // The rename itself lasts only once the directory is on disk.
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0 || ::fsync(directory.get()) != 0) fail_system("can't flush the folder of " + path);
}

std::optional<std::vector<uint8_t>> read_checkpoint_file(const std::string& path) {
  descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0 && errno == ENOENT) return std::nullopt;
  if (file.get() < 0) fail_system("can't open it");
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) fail_system("can't read it");
  if (S_ISDIR(info.st_mode)) throw std::system_error(EISDIR, std::generic_category(), "can't read it");
  std::vector<uint8_t> bytes(detail::frame_header_size);
  bytes.resize(read_at(file.get(), bytes, 0));
  if (bytes.size() < detail::frame_header_size || !std::equal(magic.begin(), magic.end(), bytes.begin()))
    return bytes;
  // The size the header gives, and one byte more to tell a longer file, but never more than the
  // file holds, whatever the header says.
  const uint64_t whole = detail::get_fixed(std::span<const uint8_t>(bytes).subspan(12), 8);
  const uint64_t held = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
  const uint64_t wanted = std::min(
      held, whole > held ? held : whole + detail::frame_header_size + detail::frame_checksum_size + 1);
  if (wanted <= detail::frame_header_size) return bytes;
  bytes.resize(static_cast<std::size_t>(wanted));
  bytes.resize(detail::frame_header_size +
               read_at(file.get(), std::span<uint8_t>(bytes).subspan(detail::frame_header_size),
                       detail::frame_header_size));
  return bytes;
}

}  // namespace pidromes
