#include "byte_sequence.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "pidromes/failure.h"

byte_sequence::byte_sequence(std::span<const int> fds) : fds_(fds.begin(), fds.end()), starts_{0} {
  for (const int fd : fds_) {
    struct stat info {};
    const uint64_t size = ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    starts_.push_back(starts_.back() + size);
  }
}

std::size_t byte_sequence::file_of(uint64_t at) const {
  // The last file starting at or before `at` may end there (empty files
  // start where the next one does): the first whose end is past `at`.
  const auto end = std::upper_bound(starts_.begin() + 1, starts_.end(), at);
  return static_cast<std::size_t>(end - (starts_.begin() + 1));
}

void byte_sequence::read(std::size_t file, uint64_t offset, std::span<uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got =
        ::pread(fds_[file], out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw pidromes::input_error(std::string("reading failed: ") + std::strerror(errno), file);
    if (got == 0) throw pidromes::input_error("reading failed: the file shrank while it was read", file);
    done += static_cast<std::size_t>(got);
  }
}
