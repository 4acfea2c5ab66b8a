// The direct implementation that pidromes is measured against: the digits
// read one character at a time, then one full pass per length with
// scan_length and a full sort of every gap list with median_gap. Prints the
// same table as pidromes.
#include <cstdio>
#include <vector>

#include "direct_scan.h"
#include "program_support.h"

int main() {
  constexpr int32_t total_length = 50'000'000;
  std::FILE* file = std::fopen("pi_50m.txt", "r");
  if (file == nullptr) {
    std::fputs(cant_open_message, stdout);
    return -1;
  }
  std::fputs(table_header, stdout);
  const std::vector<int32_t> digits = pidromes::load_digits(file, total_length);
  const int32_t* const file_digits = digits.data();
  pidromes::gap_list gaps;
  for (int32_t palin_length = 2;; ++palin_length) {
    const pidromes::length_result result =
        pidromes::scan_length(file_digits, total_length, palin_length, &gaps);
    if (result.num_palin == 0) {
      std::printf("%10d\t%9d\t         -", palin_length, 0);
      break;
    }
    if (gaps.dig_dist_array.empty()) {
      std::printf("%10d\t%9d\t         -\n", palin_length, result.num_palin);
    } else {
      std::printf("%10d\t%9d\t%10d\n", palin_length, result.num_palin, pidromes::median_gap(&gaps));
    }
  }
  return 0;
}
