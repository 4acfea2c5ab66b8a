// Opening and loading the digit file.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "program_support.h"

std::FILE* open_digit_file(const char* name, const char* mode) {
  std::FILE* file = std::fopen(name, mode);
  // A file that can't be opened gives nullptr at once, before any fstat; when fstat itself fails,
  // the file is returned as if it were no directory.
  if (file == nullptr) return nullptr;
  struct stat info {};
  // A directory can open and yet never yield a character, so it is closed and refused like a
  // missing file.
  if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

bool load_digit_file(const char* program, const char* name, std::FILE* file, int32_t total_length,
                     digit_sequence* seq, length_walk* walk) {
  // Cleared so that a read failure that sets no errno is reported as EIO rather than a stale error
  // from earlier.
  errno = 0;
  const core_status status = load_walking(file, total_length, seq, walk);
  if (status == core_status::ok) return true;
  if (status == core_status::read_failed) {
    std::fprintf(stderr, "%s: reading %s failed after %d characters: %s\n", program, name,
                 static_cast<int>(seq->filled), std::strerror(errno != 0 ? errno : EIO));
  } else if (seq->status == core_status::out_of_memory) {
    std::fprintf(stderr, "%s: not enough memory for %d digit positions\n", program,
                 static_cast<int>(total_length));
  } else {
    report_out_of_memory(program);
  }
  return false;
}
