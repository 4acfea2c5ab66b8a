// Runs the program it was built for (PROGRAM) with the same arguments, asking it through its test
// seam for blocks of 8 Ki digits and 4 Ki kept behind, beside whatever the test asked of the seam.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int /*argc*/, char** argv) {
  std::string seam = "sizes=8192:4096";
  if (const char* asked = std::getenv("PIDROMES_TEST_SEAM"); asked != nullptr && *asked != '\0')
    seam.append(",").append(asked);
  if (::setenv("PIDROMES_TEST_SEAM", seam.c_str(), 1) != 0) return 127;
  argv[0] = const_cast<char*>(PROGRAM);
  ::execv(PROGRAM, argv);
  std::perror(PROGRAM);
  return 127;
}
