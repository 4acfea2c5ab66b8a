// TEMPORARY plain engine, replaced by the block scanner.
#include <algorithm>
#include <vector>

#include "core/stream_scan.h"

struct stream_scanner::state {
  std::vector<uint8_t> digits;
};

stream_scanner::stream_scanner(const settings&) : state_(std::make_unique<state>()) {}
stream_scanner::~stream_scanner() = default;
stream_scanner::stream_scanner(stream_scanner&&) noexcept = default;
stream_scanner& stream_scanner::operator=(stream_scanner&&) noexcept = default;

void stream_scanner::feed(std::span<const uint8_t> symbols) {
  state_->digits.insert(state_->digits.end(), symbols.begin(), symbols.end());
}

uint64_t stream_scanner::digits_fed() const { return state_->digits.size(); }

scan_table stream_scanner::finish(unsigned base) {
  const std::vector<uint8_t>& d = state_->digits;
  scan_table table;
  table.digits = d.size();
  table.base = base;
  for (uint64_t length = 2;; ++length) {
    length_record record;
    record.length = length;
    record.expected_count = expected_palindromes(d.size(), length, base);
    std::vector<uint64_t> gaps;
    uint64_t previous = 0;
    for (uint64_t s = 0; length <= d.size() && s + length <= d.size(); ++s) {
      bool palindrome = true;
      for (uint64_t i = 0; i < length / 2 && palindrome; ++i) palindrome = d[s + i] == d[s + length - 1 - i];
      if (!palindrome) continue;
      if (record.count == 0) record.first_position = s + 1;
      else gaps.push_back(s - previous - 1);
      previous = s;
      ++record.count;
    }
    if (!gaps.empty()) {
      std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>((gaps.size() + 1) / 2 - 1), gaps.end());
      record.median_gap = gaps[(gaps.size() + 1) / 2 - 1];
    }
    table.records.push_back(record);
    if (record.count == 0) break;
  }
  state_->digits.clear();
  return table;
}
