/*
 * Reads PIDROMES_TEST_SEAM once, on first use, into a seam of optional settings that the three
 * hooks consult: a tuning to copy into the options, a rank and save count to kill at, and a rank
 * and step at which to throw std::bad_alloc. Items without '=', with another key or with a value
 * that doesn't parse are skipped.
 */
#include "test_seam.h"

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct rank_and_number {
  int rank = 0;
  uint64_t number = 0;
};

struct seam {
  std::optional<pidromes::scan_tuning> sizes;
  std::optional<rank_and_number> stop;
  std::optional<int> fault_rank;
  std::string fault_step;
};

// "A:B" as two numbers, or nothing.
template <typename First>
std::optional<std::pair<First, uint64_t>> pair_of(std::string_view text) {
  // Each side must parse whole with from_chars: "4096:512" gives {4096, 512}; "4096:512x", ":5"
  // or, for an unsigned First, "-1:5" give nothing.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  First first{};
  uint64_t second = 0;
  const char* const end = text.data() + text.size();
  if (std::from_chars(text.data(), text.data() + colon, first).ptr != text.data() + colon ||
      std::from_chars(text.data() + colon + 1, end, second).ptr != end)
    return std::nullopt;
  return std::pair{first, second};
}

seam read_seam() {
  seam read;
  const char* const value = std::getenv("PIDROMES_TEST_SEAM");
  std::string_view rest = value != nullptr ? value : "";
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    // The last item has no comma after it, so rest empties and the loop ends; an empty item, as in
    // "a,,b", has no '=' and is skipped.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = item.substr(0, equals), text = item.substr(equals + 1);
    if (key == "sizes") {
      // Zero in either size is refused, leaving the tuning as the options have it.
      if (const auto sizes = pair_of<uint64_t>(text); sizes && sizes->first > 0 && sizes->second > 0)
        read.sizes = pidromes::scan_tuning{.block_digits = sizes->first, .history_digits = sizes->second};
    } else if (key == "stop") {
      if (const auto stop = pair_of<int>(text)) read.stop = rank_and_number{stop->first, stop->second};
    } else if (key == "fault") {
      const std::size_t colon = text.find(':');
      int rank = 0;
      if (colon != std::string_view::npos &&
          std::from_chars(text.data(), text.data() + colon, rank).ptr == text.data() + colon) {
        read.fault_rank = rank;
        // Only the rank is checked; the step is kept as written and later compared exactly, so
        // "fault=1:Merge" never matches "merge".
        read.fault_step = text.substr(colon + 1);
      }
    }
  }
  return read;
}

const seam& the_seam() {
  // A function-local static, so the environment is read on the first call only and later changes
  // to it are not seen.
  static const seam read = read_seam();
  return read;
}

}  // namespace

void apply_test_sizes(pidromes::scan_options& options) {
  if (the_seam().sizes) options.tuning = *the_seam().sizes;
}

void stop_if_asked(int rank, uint64_t saved) {
  const std::optional<rank_and_number>& stop = the_seam().stop;
  if (stop && stop->rank == rank && stop->number == saved) std::raise(SIGKILL);
}

void fault_if_asked(int rank, const char* step) {
  if (the_seam().fault_rank == rank && the_seam().fault_step == step) throw std::bad_alloc();
}
