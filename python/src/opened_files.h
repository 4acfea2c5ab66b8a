// The files a scan reads, opened for it and closed after it, whatever happens between.
#pragma once

#include <pybind11/pybind11.h>

#include <span>
#include <string>
#include <vector>

namespace pidromes::python {

// Not copyable: it owns the descriptors.
class opened_files {
 public:
  // Opens each of `paths` (the file system's bytes) for reading. Raises OSError (with errno)
  // naming it by `names` (the same order) when one can't be opened or is a directory, having
  // closed those opened. Requires: the GIL. Cost: two system calls per file.
  opened_files(const std::vector<std::string>& paths, const pybind11::list& names);
  ~opened_files();
  opened_files(const opened_files&) = delete;
  opened_files& operator=(const opened_files&) = delete;

  std::span<const int> fds() const { return fds_; }

 private:
  std::vector<int> fds_;
};

}  // namespace pidromes::python
