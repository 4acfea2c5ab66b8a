// Opening and scanning the digit file, and making sure a failed report
// never ends in success.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "pidromes/failure.h"
#include "pidromes/scan_file.h"
#include "pidromes/vector_code.h"
#include "program_support.h"

std::FILE* open_digit_file(const char* name, const char* mode, const char* program) {
  std::FILE* file = std::fopen(name, mode);
  struct stat info {};
  // When fstat fails, the opened file is kept, as if it were no directory.
  if (file != nullptr && fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(file);
    file = nullptr;
  }
  // The refusal goes to standard output, not standard error, and finish_report's result is not
  // used here.
  if (file == nullptr && program != nullptr) {
    std::fputs(cant_open_message, stdout);
    finish_report(program);
  }
  return file;
}

std::optional<pidromes::table_rows> scan_digit_file(const char* program, const char* name, std::FILE* file,
                                                    int32_t total_length, bool zero_filled,
                                                    uint64_t grown_below) {
  // Closes the file on every return path: after a refused vector code, after scan_file returns,
  // and after any exception caught below or passed on.
  struct closer {
    std::FILE* file;
    ~closer() { std::fclose(file); }
  } const closing{file};
  try {
    // Read before scanning; a bad value ends the scan with one line naming the variable, and the
    // file is still closed.
    pidromes::use_vector_code_from_environment();
  } catch (const pidromes::scan_error& error) {
    std::fprintf(stderr, "%s: %s: %s\n", program, pidromes::vector_code_variable, error.what());
    return std::nullopt;
  }
  pidromes::scan_options options;
  // Raw mode is what skips bytes 0 and 1 and takes every later byte as a digit.
  options.raw = true;
  // The fixed programs read every byte as a digit, whatever the file starts with.
  options.read_ycd = false;
  options.limit = static_cast<uint64_t>(total_length);
  // The whole sequence is small enough to keep, so no palindrome is ever refused.
  options.keep_every_digit = true;
  // Without padding, positions past the file's end are left out of the analysis.
  if (zero_filled) options.pad = '0';
  options.grown_below = grown_below;
  try {
    // Only the descriptor is handed over.
    return pidromes::scan_file(fileno(file), options);
  } catch (const pidromes::scan_error& error) {
    // Each failure kind gets its own line on standard error; any other exception propagates after
    // the file is closed.
    std::fprintf(stderr, "%s: %s: %s\n", program, name, error.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: not enough memory for the analysis\n", program);
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "%s: can't start the analysis threads: %s\n", program, error.what());
  }
  return std::nullopt;
}

int finish_report(const char* program) {
  // Cleared so that a failure that leaves errno unset is reported as EIO.
  errno = 0;
  // Both are checked, because a write that failed before this flush shows only in the stream's
  // error flag.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  std::fprintf(stderr, "%s: writing the report to standard output failed: %s\n", program,
               std::strerror(errno != 0 ? errno : EIO));
  return -1;
}
