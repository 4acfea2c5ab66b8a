// Words may straddle the blocks a pipe gives: the bytes of one cut in two are carried over to the
// next block.
#include "ycd_stream.h"

#include <algorithm>
#include <array>
#include <vector>

#include "pidromes/stream_scanner.h"
#include "ycd_files.h"
#include "ycd_header.h"
#include "ycd_set.h"
#include "ycd_words.h"

namespace pidromes::detail {

namespace {

// Decodes the words of one file as they come, up to `wanted` digits.
class word_feed {
 public:
  word_feed(const ycd_set& set, const ycd_header& header, uint64_t wanted, stream_scanner& scanner)
      : set_(set), header_(header), wanted_(wanted), scanner_(scanner) {}

  bool done() const { return fed_ >= wanted_; }

  // Takes the next bytes of the file's words.
  void take(std::span<const uint8_t> bytes) {
    if (carried_ > 0) {
      const std::size_t more = std::min(bytes.size(), 8 - carried_);
      std::copy_n(bytes.begin(), more, carry_.begin() + carried_);
      carried_ += more;
      bytes = bytes.subspan(more);
      if (carried_ < 8) return;
      carried_ = 0;
      words({carry_.data(), 8});
    }
    const std::size_t whole = bytes.size() / 8 * 8;
    words(bytes.first(whole));
    bytes = bytes.subspan(whole);
    if (!done()) {
      std::copy(bytes.begin(), bytes.end(), carry_.begin());
      carried_ = bytes.size();
    }
  }

  // Ends the file: throws input_error when it held fewer words than its digits (up to those wanted)
  // need.
  void end() const {
    if (!done()) refuse_truncated(header_, word_, 0);
  }

 private:
  // Decodes whole words, in pieces small enough to keep the room reserved modest.
  void words(std::span<const uint8_t> bytes) {
    constexpr std::size_t piece_words = std::size_t{1} << 16;
    const unsigned per_word = set_.digits_per_word();
    while (!bytes.empty() && !done()) {
      const uint64_t words_left = (wanted_ - fed_ + per_word - 1) / per_word;
      const auto count =
          static_cast<std::size_t>(std::min<uint64_t>({bytes.size() / 8, words_left, piece_words}));
      const auto digits =
          static_cast<std::size_t>(std::min<uint64_t>(uint64_t{count} * per_word, wanted_ - fed_));
      const std::span<uint8_t> room = scanner_.reserve(digits);
      decode_ycd_words(bytes.first(count * 8), set_.base(), room, digits, 0, header_.words_start + word_ * 8);
      set_.check_leading_digits(room.first(digits), fed_);
      scanner_.commit(digits);
      fed_ += digits;
      word_ += count;
      bytes = bytes.subspan(count * 8);
    }
  }

  const ycd_set& set_;
  const ycd_header& header_;
  uint64_t wanted_;
  stream_scanner& scanner_;
  uint64_t fed_ = 0;   // digits
  uint64_t word_ = 0;  // words decoded
  std::array<uint8_t, 8> carry_{};
  std::size_t carried_ = 0;
};

}  // namespace

table_rows scan_ycd_stream(block_reader& reader, std::span<const uint8_t> first, const scan_options& options) {
  scan_progress progress;
  // The header's bytes, and the first words after it.
  std::vector<uint8_t> head(first.begin(), first.end());
  std::span<const uint8_t> bytes;
  while (head.size() < ycd_header_most && !(bytes = reader.next()).empty()) {
    const std::size_t taken = std::min(bytes.size(), ycd_header_most - head.size());
    head.insert(head.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
    bytes = bytes.subspan(taken);
  }
  const ycd_header header = read_ycd_header(head, 0);
  // Its size is not known before its end: the set is checked as if it held its words.
  const ycd_file file{header, header.words_end()};
  const ycd_set set({&file, 1});
  check_ycd_options(set.base(), 0, options);

  const uint64_t wanted = std::min(set.digits(), options.limit.value_or(UINT64_MAX));
  stream_scanner scanner({.threads = scan_threads(options),
                          .round_digits = 8 * options.tuning.block_digits,
                          .history_digits = options.tuning.history_digits,
                          .keep_all = options.keep_every_digit,
                          .expected_digits = options.keep_every_digit ? wanted : 0});
  word_feed feed(set, header, wanted, scanner);

  // A header read whole ends within `head`.
  feed.take(std::span<const uint8_t>(head).subspan(static_cast<std::size_t>(header.words_start)));
  progress.bytes_read = head.size();
  do {
    feed.take(bytes);
    progress.bytes_read += bytes.size();
    if (options.progress) options.progress(progress);
  } while (!feed.done() && !(bytes = reader.next()).empty());
  feed.end();
  return scanner.finish(set.base());
}

}  // namespace pidromes::detail
