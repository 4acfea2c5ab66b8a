// The table by its definition: one full pass per length.
#include "direct_scan.h"

#include <cstdlib>

namespace pidromes {

namespace {

// Compares mirrored pairs from both ends, so the middle element of an odd length is never
// compared, and lengths 0 and 1 return true.
bool is_palindrome(const int32_t* window, int32_t palin_length) {
  for (int32_t i = 0; i < palin_length / 2; ++i) {
    if (window[i] != window[palin_length - 1 - i]) return false;
  }
  return true;
}

}  // namespace

std::vector<int32_t> load_digits(std::FILE* file, int32_t total_length) {
  struct closer {
    std::FILE* file;
    // Runs on every exit, so the file is closed even when the vector allocation below throws.
    ~closer() { std::fclose(file); }
  } const closing{file};
  // Value-initialised, so positions past the end of the file stay 0.
  std::vector<int32_t> file_digits(static_cast<std::size_t>(total_length));
  // Read rather than seek past the first two bytes, so that a pipe loads right too.
  for (int skipped = 0; skipped < 2 && std::getc(file) != EOF; ++skipped) {
  }
  int32_t counter = 0;
  for (int c = 0; counter < total_length && (c = std::getc(file)) != EOF; ++counter)
    file_digits[static_cast<std::size_t>(counter)] = c - '0';
  return file_digits;
}

length_result scan_length(const int32_t* file_digits, int32_t total_length, int32_t palin_length,
                          gap_list* gaps) {
  length_result result;
  result.palin_length = palin_length;
  gaps->dig_dist_array.clear();
  // Checked before the unsigned cast below, which would otherwise turn a negative difference into
  // a huge bound.
  if (palin_length > total_length) return result;
  const auto last_start = static_cast<uint32_t>(total_length - palin_length);
  int32_t prev_palin = 0;
  for (uint32_t count = 0; count <= last_start; ++count) {
    if (!is_palindrome(file_digits + count, palin_length)) continue;
    const auto start = static_cast<int32_t>(count);
    // Counts positions strictly between starts: palindromes at 2 and 5 give 5 - 2 - 1 = 2; the
    // first has no predecessor, so n palindromes give n - 1 gaps.
    if (result.num_palin > 0) gaps->dig_dist_array.push_back(start - prev_palin - 1);
    ++result.num_palin;
    prev_palin = start;
  }
  return result;
}

int comparator(const void* a, const void* b) {
  return *static_cast<const int32_t*>(a) - *static_cast<const int32_t*>(b);
}

int32_t median_gap(gap_list* gaps) {
  std::vector<int32_t>& list = gaps->dig_dist_array;
  std::qsort(list.data(), list.size(), sizeof(int32_t), comparator);
  // For 4 entries (5 / 2) - 1 = 1, the lower middle; for 5 entries, 2.
  const std::size_t median_index = (list.size() + 1) / 2 - 1;
  return list[median_index];
}

}  // namespace pidromes
