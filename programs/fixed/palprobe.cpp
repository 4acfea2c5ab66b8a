// palprobe: the same analysis over the 14 decimals of "test.txt", one line
// per length, small enough to check by hand.
#include <cstdio>
#include <string>

#include "program_support.h"

constexpr char program[] = "palprobe";
constexpr char digit_file_name[] = "test.txt";
constexpr int32_t total_length = 14;

int main() {
  // Update mode, although the file is only read: a read-only test.txt is refused.
  std::FILE* file = open_digit_file(digit_file_name, "r+", program);
  if (file == nullptr) return -1;
  // Positions the file doesn't fill take part as zeros.
  std::optional<pidromes::table_rows> rows =
      scan_digit_file(program, digit_file_name, file, total_length, /*zero_filled=*/true);
  if (rows) {
    for (;;) {
      const pidromes::length_record row = rows->next();
      const std::string median = row.median_gap ? std::to_string(static_cast<int>(*row.median_gap)) : "-";
      std::printf("\n%d\t%d\tMedian dist = %s\n", static_cast<int>(row.length), static_cast<int>(row.count),
                  median.c_str());
      if (row.count == 0) break;
    }
  }
  return finish_report(program) == 0 && rows ? 0 : -1;
}
