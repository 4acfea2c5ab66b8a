/*
 * Gathers report text in a buffer and writes it to standard output in large pieces, remembering
 * the first failed write and its errno; finish() then flushes and closes standard output and turns
 * any failure into one message. send_output_to, called before any of this, points standard output
 * at a file.
 */
#include "scan_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

report_writer::report_writer(const char* program, std::string destination)
    : program_(program), destination_(std::move(destination)) {
  // Half a piece more than the threshold of pass_on() leaves room for the few hundred bytes
  // appended after the text reaches a piece, so the string never reallocates.
  text_.reserve(piece + piece / 2);
}

void report_writer::write_out() {
  errno = 0;
  if (!failed_ && std::fwrite(text_.data(), 1, text_.size(), stdout) != text_.size()) {
    failed_ = true;
    failure_errno_ = errno;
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
  // The first failed write's errno wins, then the errno of flush or close; EIO covers a failure
  // that set none.
  const int reported = failure_errno_ != 0 ? failure_errno_ : (errno != 0 ? errno : EIO);
  std::fprintf(stderr, "%s: writing to %s failed: %s\n", program_, destination_.c_str(),
               std::strerror(reported));
  return false;
}

bool send_output_to(const std::string& path, const char* program) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const bool sent = fd >= 0 && ::dup2(fd, STDOUT_FILENO) >= 0;
  if (!sent)
    std::fprintf(stderr, "%s: %s: can't write it: %s\n", program, path.c_str(), std::strerror(errno));
  // dup2 has already given standard output its own descriptor, so closing this one leaves the file
  // open.
  if (fd >= 0) ::close(fd);
  return sent;
}
