// Every allocation of a whole program run failed in turn, those before main
// included, through an allocator preloaded into the program: each run ends
// by an exit status of the program's own, never by a signal (an exception
// escaping a constructor before main aborts), and a run that says it
// succeeded printed what a run with memory to spare prints.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "address_sanitizer.h"
#include "program_run.h"

namespace {

struct run_case {
  const char* name;
  std::vector<std::string> arguments;
};

class AllocationFailureRun : public program_folder_test, public testing::WithParamInterface<run_case> {};

TEST_P(AllocationFailureRun, EndsByItsOwnExitStatus) {
  if (under_address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer's allocator can't have another preloaded before it";
  // A file of a few hundred digits with palindromes of many lengths.
  std::string digits = "3.";
  for (int i = 0; i < 40; ++i) digits += "1415926535897932384626433832795";
  digits += "11111111111111111111111111111111";
  digit_file("digits.txt", digits);

  std::vector<std::string> argv{PIDROMES_SCAN_PATH};
  argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const std::string count_path = folder + "/allocations";
  child_setup counting;
  counting.environment = {std::string("LD_PRELOAD=") + FAILING_ALLOCATOR_PATH,
                          "PIDROMES_ALLOCATION_COUNT=" + count_path};
  const program_output whole = run_program(argv, folder, counting);
  ASSERT_EQ(whole.exit_status, 0) << whole.err;
  unsigned long allocations = 0;
  std::ifstream(count_path) >> allocations;
  // The C library's own start allocates: a count of 0 means the allocator wasn't preloaded.
  ASSERT_GT(allocations, 0U);

  for (unsigned long n = 1; n <= allocations; ++n) {
    child_setup failing;
    failing.environment = {std::string("LD_PRELOAD=") + FAILING_ALLOCATOR_PATH,
                           "PIDROMES_FAIL_ALLOCATION=" + std::to_string(n)};
    const program_output run = run_program(argv, folder, failing);
    // Statuses above 128 are signals here: the program's own are small.
    ASSERT_LT(run.exit_status, 128) << "allocation " << n << " of " << allocations << " failed: " << run.err;
    if (run.exit_status == 0) {
      EXPECT_EQ(run.out, whole.out) << "allocation " << n << " of " << allocations;
    } else {
      EXPECT_FALSE(run.err.empty()) << "allocation " << n << " of " << allocations;
    }
  }
}

// Two threads: the start before main, the command line, the threads and
// the scan's own allocations, in about 500 runs of a few milliseconds.
const run_case run_cases[] = {
    {"ScanTwoThreads", {"-j", "2", "digits.txt"}},
};

INSTANTIATE_TEST_SUITE_P(EveryAllocation, AllocationFailureRun, testing::ValuesIn(run_cases),
                         [](const testing::TestParamInfo<run_case>& c) { return std::string(c.param.name); });

}  // namespace
