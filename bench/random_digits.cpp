// Writes "3.", N pseudo-random decimals and a line feed to standard output:
// the benchmark's stand-in for a billion-digit file, made where it is timed
// and never kept in the repository. With --grouped, the digits come in
// groups of ten with a space between and 100 digits to a CR LF line, as
// published digit files often are.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const bool grouped = argc > 1 && std::strcmp(argv[argc - 1], "--grouped") == 0;
  const int numbers = argc - (grouped ? 1 : 0);
  if (numbers < 2) {
    std::fputs("usage: random_digits N [SEED] [--grouped] > FILE\n", stderr);
    return 2;
  }
  uint64_t remaining = std::strtoull(argv[1], nullptr, 10);
  uint64_t state = numbers > 2 ? std::strtoull(argv[2], nullptr, 10) : 88172645463325252ULL;
  if (state == 0) state = 1;
  std::string block;
  std::fputs("3.", stdout);
  for (uint64_t written = 0; remaining > 0;) {
    block.clear();
    for (std::size_t i = 0; i < (std::size_t{1} << 20) && remaining > 0; ++i, --remaining, ++written) {
      if (grouped && written > 0 && written % 10 == 0) block += written % 100 == 0 ? "\r\n" : " ";
      state ^= state << 13;  // xorshift64: fast, and its decimals show no palindrome bias
      state ^= state >> 7;
      state ^= state << 17;
      block += static_cast<char>('0' + (((state >> 32) * 10) >> 32));
    }
    if (std::fwrite(block.data(), 1, block.size(), stdout) != block.size()) return 1;
  }
  std::fputs(grouped ? "\r\n" : "\n", stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
