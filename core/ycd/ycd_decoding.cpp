// Decoding the words of a set piece by piece, each piece cut at the file edges it crosses so that a
// file's partly used last word gives only its digits.
#include "ycd_decoding.h"

#include <algorithm>

#include "ycd_words.h"

namespace pidromes::detail {

namespace {

class ycd_pieces : public symbol_pieces {
 public:
  ycd_pieces(const ycd_set& set, uint64_t from) : set_(set), at_(from) {}

  std::size_t decode(std::span<const uint8_t> bytes, std::span<uint8_t> out, std::size_t wanted) override {
    std::size_t written = 0;
    failed_before_ = 0;
    while (!bytes.empty() && written < wanted) {
      const ycd_extent& extent = set_.extents()[set_.extent_of(at_)];
      const uint64_t extent_end = extent.sequence_start + (extent.end_byte - extent.first_byte);
      const auto piece = static_cast<std::size_t>(std::min<uint64_t>(bytes.size(), extent_end - at_));
      const uint64_t first_digit = set_.digit_at(at_);
      const auto digits = static_cast<std::size_t>(
          std::min<uint64_t>(set_.digit_at(at_ + piece) - first_digit, wanted - written));
      const std::span<uint8_t> symbols = out.subspan(written, digits);
      const std::size_t bad = decode_ycd_words(bytes.first(piece), set_.base(), symbols, digits);
      if (bad != no_bad_word) {
        const std::size_t before = bad / 8 * set_.digits_per_word();
        failed_before_ = written + before;
        // Decoded once more on its own, the word throws the message naming it.
        decode_ycd_words(bytes.subspan(bad, 8), set_.base(), symbols.subspan(before),
                         std::min<std::size_t>(digits - before, set_.digits_per_word()), extent.file,
                         extent.first_byte + (at_ - extent.sequence_start) + bad);
      }
      set_.check_leading_digits(symbols, first_digit);
      written += digits;
      bytes = bytes.subspan(piece);
      at_ += piece;
    }
    return written;
  }

  std::size_t finish(std::span<uint8_t> /*out*/, std::size_t /*wanted*/) override { return 0; }

  std::size_t written_before_failure() const override { return failed_before_; }

 private:
  const ycd_set& set_;
  uint64_t at_;
  std::size_t failed_before_ = 0;
};

}  // namespace

std::unique_ptr<symbol_pieces> ycd_decoding::start(const byte_source& /*sequence*/, uint64_t from) const {
  return std::make_unique<ycd_pieces>(set_, from);
}

}  // namespace pidromes::detail
