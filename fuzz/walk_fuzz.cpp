// Differential target: the input is a digit file after a two-byte setting; the
// programs' path (fused load and walk) must give, for every length, the rows
// of the plain reference counter of the tests, which shares no code with the
// core, over the digits taken straight from the input bytes.
//
// Setting bytes: capacity = 1 + (byte0 | byte1 << 8) % 300; the low bit of
// byte0 picks the scan range: all positions, zeros included, as palprobe does,
// or only the filled ones, as the analysis programs do. Bits 1 and 2 pick when
// the walk goes dense: at once, for 3 persisting starts, or as the programs do.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/length_walk.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "reference_palindromes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t total_length = 1 + (data[0] | data[1] << 8) % 300;
  const bool whole_sequence = (data[0] & 1) != 0;
  // fmemopen refuses an empty buffer, so the file always has room for one byte.
  std::vector<char> text(data + 2, data + size);
  const std::size_t file_size = text.size();
  text.push_back('\0');
  std::FILE* file = fmemopen(text.data(), file_size, "r");
  FUZZ_CHECK(file != nullptr);

  walk_options options;
  if ((data[0] & 2) != 0) {
    options.dense_threshold = 0;
  } else if ((data[0] & 4) != 0) {
    options.dense_threshold = 3;
  }
  digit_sequence seq;
  length_walk walk;
  FUZZ_CHECK(load_walking(file, total_length, &seq, &walk, options) == core_status::ok);
  const std::size_t after_skip = file_size > 2 ? file_size - 2 : 0;
  FUZZ_CHECK(seq.filled ==
             static_cast<int32_t>(std::min(after_skip, static_cast<std::size_t>(total_length))));
  const int32_t scanned = whole_sequence ? total_length : seq.filled;
  FUZZ_CHECK(walk_seal(&walk, scanned) == core_status::ok);

  // Byte i + 2 minus '0' at position i; positions past the file stay 0.
  std::vector<int32_t> digits(static_cast<std::size_t>(scanned), 0);
  for (std::size_t i = 0; i < digits.size() && i + 2 < file_size; ++i) {
    digits[i] = static_cast<unsigned char>(text[i + 2]) - '0';
  }
  for (const reference_row& expected : reference_table(digits)) {
    length_row row;
    FUZZ_CHECK(walk_next(&walk, &row) == core_status::ok);
    FUZZ_CHECK(row.palin_length == expected.palin_length);
    FUZZ_CHECK(row.num_palin == expected.num_palin);
    FUZZ_CHECK(row.has_median == expected.has_median);
    if (row.has_median) FUZZ_CHECK(row.median == expected.median);
  }
  return 0;
}
