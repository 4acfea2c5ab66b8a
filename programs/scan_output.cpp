#include "scan_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "scan_command_line.h"

bool write_standard_output(std::string_view text) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // fclose flushes; a descriptor that was never open only fails here.
  const bool delivered = written && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  const int write_errno = errno;
  if (std::fclose(stdout) == 0 && delivered) return true;
  const int reported = write_errno != 0 ? write_errno : (errno != 0 ? errno : EIO);
  std::fprintf(stderr, "%s: writing to standard output failed: %s\n", scan_program_name,
               std::strerror(reported));
  return false;
}
