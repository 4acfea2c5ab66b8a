#include "opened_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "python_failures.h"

namespace pidromes::python {

opened_files::opened_files(const std::vector<std::string>& paths, const pybind11::list& names) {
  fds_.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
    int failure = fd < 0 ? errno : 0;
    if (fd >= 0) fds_.push_back(fd);
    // A directory opens for reading on Linux; say what it is rather than report the read that
    // would fail.
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) failure = EISDIR;
    if (failure != 0) {
      for (const int opened : fds_) ::close(opened);
      fds_.clear();
      raise_os_error(
          failure,
          std::string(failure == EISDIR ? "can't read it: " : "can't open it: ") + std::strerror(failure),
          names[i]);
    }
  }
}

opened_files::~opened_files() {
  for (const int fd : fds_) ::close(fd);
}

}  // namespace pidromes::python
