// pidromes / pidromes-zero: the table of palindrome counts and median gaps
// over the first 50,000,000 decimals of pi in "pi_50m.txt".
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <new>
#include <optional>
#include <string_view>

#include "program_support.h"

namespace {

constexpr const char* program = PIDROMES_ZERO_MEDIAN ? "pidromes-zero" : "pidromes";
constexpr char digit_file_name[] = "pi_50m.txt";
constexpr int32_t total_length = 50'000'000;

// Writes `value` right-aligned in `width` characters at `out`, as "%*d"
// would (the table's numbers are never negative). Returns the end.
char* put_number(char* out, uint64_t value, int width) {
  char digits[20];
  const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const auto size = static_cast<int>(end - digits);
  for (int pad = width - size; pad > 0; --pad) *out++ = ' ';
  return std::copy(static_cast<const char*>(digits), end, out);
}

// One row as "%10d\t%9d\t%10d\n" would write it; a run of one digit gives a row per digit, and
// printf's parsing of its format would be a quarter of the run's time. A length with under two
// palindromes has no gap, so no median; the final row (count 0) and a count-1 row mark it alike.
void write_row(const pidromes::length_record& row, bool final_row) {
  char line[64];
  char* end = put_number(line, row.length, 10);
  *end++ = '\t';
  end = put_number(end, row.count, 9);
  *end++ = '\t';
  if (row.median_gap || PIDROMES_ZERO_MEDIAN) {
    end = put_number(end, row.median_gap.value_or(0), 10);
  } else {
    constexpr std::string_view dash = "         -";
    end = std::copy(dash.begin(), dash.end(), end);
  }
  if (!final_row) *end++ = '\n';
  std::fwrite(line, 1, static_cast<std::size_t>(end - line), stdout);
}

// A row should show once its length is done, even through a pipe. But a long run of one digit gives
// millions of rows in a burst, and a write per row would cost more than the analysis: from length
// 100 on, the table is flushed at most every 20 ms, the clock read every 256 rows.
void flush_now_and_then(int32_t palin_length, timespec* last_flush) {
  if (palin_length >= 100 && palin_length % 256 != 0) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const int64_t elapsed_ns =
      (int64_t{now.tv_sec} - last_flush->tv_sec) * 1'000'000'000 + (now.tv_nsec - last_flush->tv_nsec);
  if (palin_length < 100 || elapsed_ns >= 20'000'000) {
    std::fflush(stdout);
    *last_flush = now;
  }
}

// The table stops at the first length with no palindrome, about 18 for digits of pi. So the file is
// first scanned for lengths below first_lengths only, where a run or a periodic stretch costs no
// more than other digits (50,000,000 alternating 0 and 1 would otherwise grow a palindrome of up to
// the whole file around each digit, for a table ending at length 2), and again in full only if all
// of those have palindromes. Takes `file` (closing it); a pipe is scanned once, in full.
std::optional<pidromes::table_rows> scan_until_first_empty_length(std::FILE* file) {
  constexpr uint64_t first_lengths = 24;
  // A pipe can't be read twice.
  struct stat info {};
  const bool regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
  std::FILE* const again = regular ? open_digit_file(digit_file_name, "r") : nullptr;
  if (again == nullptr) return scan_digit_file(program, digit_file_name, file, total_length, false);
  std::optional<pidromes::table_rows> rows =
      scan_digit_file(program, digit_file_name, file, total_length, false, first_lengths);
  if (!rows) {
    std::fclose(again);
    return rows;
  }
  for (pidromes::length_record row = rows->next(); row.length < first_lengths; row = rows->next()) {
    if (row.count > 0) continue;
    std::fclose(again);
    try {
      rows->rewind();
      return rows;
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "%s: not enough memory for the analysis\n", program);
      return std::nullopt;
    }
  }
  rows.reset();
  return scan_digit_file(program, digit_file_name, again, total_length, false);
}

}  // namespace

int main() {
  std::FILE* file = open_digit_file(digit_file_name, "r", program);
  if (file == nullptr) return -1;
  std::fputs(table_header, stdout);
  std::fflush(stdout);  // the header shows while the digits are read

  // Positions the file doesn't fill would be zeros, and a long run of zeros
  // holds palindromes of every length up to its own: analyse what was read.
  std::optional<pidromes::table_rows> rows = scan_until_first_empty_length(file);
  if (rows) {
    const auto filled = static_cast<int32_t>(rows->digits());
    if (filled < total_length) {
      std::fprintf(stderr,
                   "%s: %s holds %d of the %d symbols read after its first two bytes (every byte counts, a "
                   "line end too); the table covers those %d only\n",
                   program, digit_file_name, filled, total_length, filled);
    }
    timespec last_flush{};
    clock_gettime(CLOCK_MONOTONIC, &last_flush);
    for (;;) {
      const pidromes::length_record row = rows->next();
      write_row(row, row.count == 0);
      if (row.count == 0) break;
      flush_now_and_then(static_cast<int32_t>(row.length), &last_flush);
    }
  }
  return finish_report(program) == 0 && rows ? 0 : -1;
}
