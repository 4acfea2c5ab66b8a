// The per-length scan and the median of its gaps, one full pass per length.
#include <cstdlib>

#include "core/length_statistics.h"

namespace {

bool is_palindrome(const int32_t* window, int32_t palin_length) {
  for (int32_t i = 0; i < palin_length / 2; ++i) {
    if (window[i] != window[palin_length - 1 - i]) return false;
  }
  return true;
}

}  // namespace

length_result scan_length(const int32_t* file_digits, int32_t total_length, int32_t palin_length,
                          gap_list* gaps) {
  length_result result;
  result.palin_length = palin_length;
  // Only this length's gaps are kept, in storage reused from earlier lengths.
  gaps->dig_dist_array.set_size(0);
  if (palin_length > total_length) return result;
  const uint32_t last_start = static_cast<uint32_t>(total_length - palin_length);
  int32_t prev_palin = 0;
  for (uint32_t count = 0; count <= last_start; ++count) {
    if (!is_palindrome(file_digits + count, palin_length)) continue;
    const int32_t start = static_cast<int32_t>(count);
    // Palindromes starting at 3 and 7 give a gap of 3, for positions 4, 5 and 6; the first
    // palindrome pushes no gap.
    const int32_t digit_dist = start - prev_palin - 1;
    if (result.num_palin > 0 && !gaps->dig_dist_array.push_back(digit_dist)) {
      // Counting goes on, so num_palin stays exact while the gap list is incomplete.
      result.status = core_status::out_of_memory;
    }
    ++result.num_palin;
    prev_palin = start;
  }
  return result;
}

int comparator(const void* a, const void* b) {
  return *static_cast<const int32_t*>(a) - *static_cast<const int32_t*>(b);
}

int32_t median_gap(gap_list* gaps) {
  const int32_t n = gaps->dig_dist_array.size();
  std::qsort(gaps->dig_dist_array.data(), static_cast<std::size_t>(n), sizeof(int32_t), comparator);
  // For n = 4 this is index 1, the lower middle; for n = 5 it is index 2.
  const int32_t median_index = (n + 1) / 2 - 1;
  return gaps->dig_dist_array[median_index];
}

void release_gaps(gap_list* gaps) { *gaps = gap_list{}; }
