// The progress line's text: the share done, the rate and the time left, a
// resumed run's rate counting only the bytes it read itself.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "scan_progress.h"

namespace {

struct progress_case {
  pidromes::scan_progress done;
  double seconds;
  const char* text;
};

TEST(ProgressLine, SaysTheShareTheRateAndTheTimeLeft) {
  const progress_case cases[] = {
      {{.bytes_read = 500'000'000, .bytes_total = 1'000'000'000},
       2.0,
       "p: 500.0 MB of 1.0 GB (50%), 250.0 MB/s, 2 s left"},
      // Resumed at 900 MB: 50 MB read in a second, 50 MB left, so a second left.
      {{.bytes_read = 950'000'000, .bytes_total = 1'000'000'000, .bytes_resumed = 900'000'000},
       1.0,
       "p: 950.0 MB of 1.0 GB (95%), 50.0 MB/s, 1 s left"},
      // Just resumed: nothing read by this run yet, so no rate.
      {{.bytes_read = 900'000'000, .bytes_total = 1'000'000'000, .bytes_resumed = 900'000'000},
       1.0,
       "p: 900.0 MB of 1.0 GB (90%)"},
      {{.bytes_read = 3'000, .bytes_total = std::nullopt}, 0.5, "p: 3.0 kB read, 6.0 kB/s"},
      {{.bytes_read = 3'000, .bytes_total = std::nullopt}, 0.01, "p: 3.0 kB read"},
      {{.bytes_read = 90'000'000, .bytes_total = 100'000'000'000},
       1.0,
       "p: 90.0 MB of 100.0 GB (0%), 90.0 MB/s, 18 min 30 s left"},
  };
  for (const progress_case& c : cases) EXPECT_EQ(progress_text("p", c.done, c.seconds), c.text);
}

}  // namespace
