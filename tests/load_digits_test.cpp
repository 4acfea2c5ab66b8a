// Loading the digit file: the skip, the capacity, the zero fill, characters
// stored as they come, and read errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "direct_scan.h"
#include "reference_palindromes.h"

namespace {

using pidromes::load_digits;

// A temporary file holding `text`, read from its start; nullptr (a failure
// recorded) if none could be made.
std::FILE* stream_holding(const std::string& text) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return nullptr;
  }
  EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  std::rewind(file);
  return file;
}

std::vector<int32_t> loaded(const std::string& text, int32_t total_length) {
  std::FILE* file = stream_holding(text);
  if (file == nullptr) return {};
  return load_digits(file, total_length);
}

struct load_case {
  std::string text;
  int32_t total_length;
  std::vector<int32_t> digits;
};

TEST(LoadDigits, StoresCharactersAfterTheFirstTwo) {
  const std::vector<load_case> cases = {
      {"3.14159", 14, {1, 4, 1, 5, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"3.14159265358979323846", 14, {1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9}},
      {"3.", 4, {0, 0, 0, 0}},
      {"3", 4, {0, 0, 0, 0}},
      {"", 4, {0, 0, 0, 0}},
      {"3.14\n", 6, {1, 4, -38, 0, 0, 0}},
      {"1415", 4, {1, 5, 0, 0}},  // the skip doesn't look at what it skips
      {std::string("3. A\xff\r", 6), 5, {-16, 17, 207, -35, 0}},
      {"3.1", 0, {}},
  };
  for (const load_case& c : cases)
    EXPECT_EQ(loaded(c.text, c.total_length), c.digits) << '"' << c.text << '"';
}

// Files longer than one read block: every block lands in its own place.
TEST(LoadDigits, CrossesBlockBoundaries) {
  const std::vector<int32_t> digits = random_digits(5, 200'000, 10);
  std::string text = "3.";
  for (int32_t digit : digits) text += static_cast<char>('0' + digit);
  for (const int32_t total_length : {65'536, 131'073, 200'000, 250'000}) {
    const std::vector<int32_t> got = loaded(text, total_length);
    const auto stored = std::min<std::size_t>(digits.size(), static_cast<std::size_t>(total_length));
    EXPECT_TRUE(
        std::equal(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(stored), got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + static_cast<std::ptrdiff_t>(stored), got.end(),
                            [](int32_t d) { return d == 0; }));
  }
}

}  // namespace
