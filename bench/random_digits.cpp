// Writes "3.", N pseudo-random decimals and a line feed to standard output:
// the benchmark's stand-in for a billion-digit file, made where it is timed
// and never kept in the repository.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: random_digits N [SEED] > FILE\n", stderr);
    return 2;
  }
  uint64_t remaining = std::strtoull(argv[1], nullptr, 10);
  uint64_t state = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 88172645463325252ULL;
  if (state == 0) state = 1;
  std::vector<char> block(std::size_t{1} << 20);
  std::fputs("3.", stdout);
  while (remaining > 0) {
    const std::size_t size = remaining < block.size() ? static_cast<std::size_t>(remaining) : block.size();
    for (std::size_t i = 0; i < size; ++i) {
      state ^= state << 13;  // xorshift64: fast, and its decimals show no palindrome bias
      state ^= state >> 7;
      state ^= state << 17;
      block[i] = static_cast<char>('0' + (((state >> 32) * 10) >> 32));
    }
    if (std::fwrite(block.data(), 1, size, stdout) != size) return 1;
    remaining -= size;
  }
  std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
