/*
 * Buffers report text and writes it to standard output, keeping the errno of the first failed
 * write and dropping later text; finish() flushes and closes standard output, printing one error
 * line unless everything arrived.
 */
#include "scan_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

report_writer::report_writer(const char* program) : program_(program) { text_.reserve(piece + piece / 2); }

void report_writer::write_out() {
  if (!failed_) {
    errno = 0;
    if (std::fwrite(text_.data(), 1, text_.size(), stdout) != text_.size()) {
      failed_ = true;
      failure_errno_ = errno;
    }
  }
  text_.clear();
}

bool report_writer::finish() {
  write_out();
  errno = 0;
  // fclose flushes; a descriptor that was never open only fails here.
  const bool delivered = !failed_ && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (failure_errno_ == 0) failure_errno_ = errno;
  if (std::fclose(stdout) == 0 && delivered) return true;
  // The first recorded errno wins; with none at all, EIO is reported.
  const int reported = failure_errno_ != 0 ? failure_errno_ : (errno != 0 ? errno : EIO);
  std::fprintf(stderr, "%s: writing to standard output failed: %s\n", program_, std::strerror(reported));
  return false;
}
