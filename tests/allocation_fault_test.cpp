// Every allocation of the core made to fail in turn: the first, the second,
// and so on until a run needs no more than were allowed. Each run must end
// either with the reference counter's rows or with out_of_memory reported
// (after rows that are right as far as they go), never with wrong figures,
// and must leave nothing behind (AddressSanitizer's leak check in the
// sanitized build).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/allocation.h"
#include "core/digit_sequence.h"
#include "core/length_walk.h"
#include "reference_palindromes.h"

namespace {

struct walk_outcome {
  bool out_of_memory = false;
  std::vector<std::string> rows;  // as far as they got
};

template <typename Row>
std::string describe(const Row& row) {
  return std::to_string(row.palin_length) + " " + std::to_string(row.num_palin) + " " +
         (row.has_median ? std::to_string(row.median) : "-");
}

void next_rows(length_walk* walk, walk_outcome* outcome) {
  for (length_row row;;) {
    if (walk_next(walk, &row) != core_status::ok) {
      outcome->out_of_memory = true;
      return;
    }
    outcome->rows.push_back(describe(row));
    if (row.num_palin == 0) return;
  }
}

// The programs' path: the digit file loaded with the first pass, sealed, walked.
walk_outcome load_and_walk(const std::vector<int32_t>& digits, walk_options options) {
  std::string text = "3.";
  for (const int32_t digit : digits) text += static_cast<char>('0' + digit);
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return {};
  }
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  walk_outcome outcome;
  digit_sequence seq;
  length_walk walk;
  const auto n = static_cast<int32_t>(digits.size());
  if (load_walking(file, n, &seq, &walk, options) != core_status::ok ||
      walk_seal(&walk, seq.filled) != core_status::ok) {
    outcome.out_of_memory = true;
    return outcome;
  }
  next_rows(&walk, &outcome);
  return outcome;
}

// Start, feed in pieces, seal and walk over digits already in memory.
walk_outcome walk_in_pieces(const std::vector<int32_t>& digits, walk_options options) {
  walk_outcome outcome;
  length_walk walk;
  const auto n = static_cast<int32_t>(digits.size());
  bool ok = walk_start(&walk, digits, options) == core_status::ok;
  for (int32_t available = 0; ok && available < n; available += 7919) {
    ok = walk_feed(&walk, available) == core_status::ok;
  }
  if (!ok || walk_seal(&walk, n) != core_status::ok) {
    outcome.out_of_memory = true;
    return outcome;
  }
  next_rows(&walk, &outcome);
  return outcome;
}

struct fault_case {
  const char* name;
  std::vector<int32_t> digits;
  walk_options options;
};

std::vector<fault_case> fault_cases() {
  std::vector<int32_t> runs = random_digits(41, 150'000, 10);
  for (std::size_t i = 1000; i < 1300; ++i) runs[i] = 3;
  for (std::size_t i = 90'000; i < 91'000; ++i) runs[i] = i % 2 == 0 ? 1 : 2;
  return {
      {"decimals, default threshold", random_digits(40, 200'000, 10), walk_options{}},
      // Dense at once: centres spread over 200,000 positions leave gaps past the index's short range.
      {"decimals, dense at once", random_digits(42, 200'000, 10), walk_options{0}},
      {"runs, dense for 3 persisting starts", runs, walk_options{3}},
  };
}

void check_every_allocation_failing(walk_outcome (*path)(const std::vector<int32_t>&, walk_options)) {
  for (const fault_case& c : fault_cases()) {
    std::vector<std::string> expected;
    for (const reference_row& row : reference_table(c.digits)) expected.push_back(describe(row));
    for (int64_t k = 1;; ++k) {
      fail_allocation(k);
      const walk_outcome outcome = path(c.digits, c.options);
      const bool failed_one = allocation_count() >= k;
      fail_allocation(0);
      if (!failed_one) {
        // Fewer allocations than k: the run must be whole and right.
        EXPECT_FALSE(outcome.out_of_memory) << c.name;
        EXPECT_EQ(outcome.rows, expected) << c.name;
        EXPECT_GT(k, 5) << c.name << ": too few allocations for the path to be covered";
        break;
      }
      EXPECT_TRUE(outcome.out_of_memory) << c.name << ", allocation " << k << " failed unreported";
      ASSERT_LE(outcome.rows.size(), expected.size()) << c.name << ", allocation " << k;
      EXPECT_TRUE(std::equal(outcome.rows.begin(), outcome.rows.end(), expected.begin()))
          << c.name << ", allocation " << k;
    }
  }
}

TEST(AllocationFaults, LoadingWalkReportsEveryFailure) { check_every_allocation_failing(load_and_walk); }

TEST(AllocationFaults, WalkFedInPiecesReportsEveryFailure) { check_every_allocation_failing(walk_in_pieces); }

}  // namespace
