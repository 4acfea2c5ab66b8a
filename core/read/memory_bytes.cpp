// Digit values checked a whole piece at a time: the check is a pass the compiler vectorises, and
// only a piece that fails it is searched for its first bad byte.
#include "memory_bytes.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "pidromes/failure.h"

namespace pidromes::detail {

namespace {

class value_pieces final : public symbol_pieces {
 public:
  value_pieces(uint64_t from, unsigned base) : at_(from), base_(static_cast<uint8_t>(base)) {}

  std::size_t decode(std::span<const uint8_t> bytes, std::span<uint8_t> out, std::size_t wanted) override {
    const std::size_t taken = std::min(bytes.size(), wanted);
    const std::span<const uint8_t> digits = bytes.first(taken);
    failed_before_ = 0;
    uint8_t largest = 0;
    for (const uint8_t byte : digits) largest = std::max(largest, byte);
    if (largest >= base_) {
      const auto bad = static_cast<std::size_t>(
          std::find_if(digits.begin(), digits.end(), [this](uint8_t byte) { return byte >= base_; }) -
          digits.begin());
      failed_before_ = bad;
      throw scan_error::bad_byte(
          0, at_ + bad,
          "the value " + std::to_string(digits[bad]) + " is not a base-" + std::to_string(base_) + " digit");
    }
    // In place, the symbols are the bytes; otherwise they lie before them, perhaps overlapping.
    if (out.data() != digits.data() && taken > 0) std::memmove(out.data(), digits.data(), taken);
    at_ += bytes.size();
    return taken;
  }

  std::size_t finish(std::span<uint8_t> /*out*/, std::size_t /*wanted*/) override { return 0; }
  std::size_t written_before_failure() const override { return failed_before_; }

 private:
  uint64_t at_;
  uint8_t base_;
  std::size_t failed_before_ = 0;
};

}  // namespace

std::unique_ptr<symbol_pieces> value_decoding::start(const byte_source& /*sequence*/, uint64_t from) const {
  return std::make_unique<value_pieces>(from, base_);
}

}  // namespace pidromes::detail
