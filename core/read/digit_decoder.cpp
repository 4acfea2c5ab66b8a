// Decoding digit files: the integer part, white space and foreign characters.
#include "digit_decoder.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "digit_kernel.h"
#include "pidromes/failure.h"

namespace pidromes {

namespace {

constexpr uint8_t skip_byte = 0xFE;
constexpr uint8_t bad_byte = 0xFF;
// Bytes the raw format skips at the start.
constexpr std::size_t raw_skip = 2;

// The value of `byte` as a digit of base 36 (either case), or 36 for any other byte.
unsigned digit_value(uint8_t byte) {
  const auto digit = static_cast<char>(byte);
  unsigned value = 36;
  std::from_chars(&digit, &digit + 1, value, 36);
  return value;
}

std::string not_a_digit(uint8_t byte, unsigned base) {
  char text[16];
  std::snprintf(text, sizeof text, byte >= 0x21 && byte < 0x7F ? "'%c'" : "byte 0x%02X",
                static_cast<unsigned>(byte));
  return text + (" is not a base-" + std::to_string(base) + " digit");
}

}  // namespace

digit_decoder::digit_decoder(unsigned base, bool raw) : base_(base), raw_(raw) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const unsigned value = digit_value(static_cast<uint8_t>(byte));
    value_of_[byte] = value < base ? static_cast<uint8_t>(value) : bad_byte;
  }
  for (const uint8_t white : white_space) value_of_[white] = skip_byte;
}

digit_decoder::digit_decoder(unsigned base, bool raw, std::size_t file, uint64_t offset)
    : digit_decoder(base, raw) {
  in_prefix_ = false;
  offset_ = offset;
  if (file == 0) return;
  // The files before count as raw_skip bytes each, all skipped, so that offsets from raw_skip on
  // are this file's and refuse() finds it.
  file_starts_.assign(file, raw_skip);
  offset_ = raw_skip + offset;
}

std::size_t digit_decoder::decode(std::span<const uint8_t> bytes, std::span<uint8_t> out,
                                  std::size_t wanted) {
  const uint64_t first_offset = offset_;
  offset_ += bytes.size();
  if (raw_) {
    const std::size_t skip = first_offset < raw_skip ? std::min(raw_skip - first_offset, bytes.size()) : 0;
    const std::size_t taken = std::min(bytes.size() - skip, wanted);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(skip), taken, out.begin());
    return taken;
  }
  std::size_t used = 0;
  std::size_t written = 0;
  refused_after_ = 0;  // for the integer part's failures, before any symbol is written
  while (in_prefix_ && used < bytes.size()) {
    const uint8_t byte = bytes[used++];
    prefix_.push_back(byte);
    const bool first = prefix_.size() == leading_white_ + 1;  // the first byte past white space
    const bool sign = (byte == '+' || byte == '-') && first;
    if (value_of_[byte] == skip_byte && first && prefix_.size() < most_held) {
      // White space before an integer part is no sign that none follows: a file may start with a
      // line end. It is held with the rest, so the point still lies within most_held.
      ++leading_white_;
    } else if (byte == '.') {  // the integer part ends here: drop it
      check_integer_part();
      prefix_.clear();
      in_prefix_ = false;
    } else if (value_of_[byte] == skip_byte || prefix_.size() >= most_held) {
      written = release_prefix(out.data(), wanted);
    } else if (value_of_[byte] >= skip_byte && !sign && digit_value(byte) == 36) {
      // Only a sign and digits may come before the point: a file that starts with anything else is
      // no number at all (a PDF, a text). The first byte at fault is named, perhaps a letter held
      // before.
      const auto start = prefix_.begin() + static_cast<std::ptrdiff_t>(leading_white_);
      const auto first_bad = std::find_if(start + 1, prefix_.end(),
                                          [this](uint8_t held) { return value_of_[held] >= skip_byte; });
      const bool signed_start = *start == '+' || *start == '-';
      const auto at = signed_start || value_of_[*start] < skip_byte ? first_bad : start;
      refuse(static_cast<uint64_t>(at - prefix_.begin()), *at);
    }
    // A letter or digit of a larger base waits for the point: before it, the integer part is at
    // fault, not the base.
  }
  try {
    return written +
           decode_body(bytes.subspan(used), first_offset + used, out.data() + written, wanted - written);
  } catch (const scan_error&) {
    refused_after_ += written;
    throw;
  }
}

void digit_decoder::next_file() { file_starts_.push_back(offset_); }

void digit_decoder::check_integer_part() const {
  // The held bytes are the stream's first, so an index is an offset; the last is the point.
  for (std::size_t i = leading_white_; i + 1 < prefix_.size(); ++i) {
    const uint8_t byte = prefix_[i];
    const bool sign = (byte == '+' || byte == '-') && i == leading_white_;
    if (value_of_[byte] < skip_byte || sign) continue;
    std::string message =
        not_a_digit(byte, base_) + ": an integer part must be written in base " + std::to_string(base_);
    if (byte >= '0' && byte <= '9') {
      char written[8];  // 9 in base 2 at most
      const auto end = std::to_chars(written, std::end(written), byte - '0', static_cast<int>(base_)).ptr;
      message += " (" + std::string(1, static_cast<char>(byte)) + " is " + std::string(written, end) + ")";
    }
    refuse(i, message + ", or left out");
  }
}

void digit_decoder::refuse(uint64_t offset, const std::string& what) const {
  // The file holding the byte is the last that started at or before it (an empty file starts where
  // the next one does).
  const auto later = std::upper_bound(file_starts_.begin(), file_starts_.end(), offset);
  const auto file = static_cast<std::size_t>(later - file_starts_.begin());
  if (file > 0) offset -= file_starts_[file - 1];
  throw scan_error::bad_byte(file, offset, what);
}

void digit_decoder::refuse(uint64_t offset, uint8_t byte) const {
  std::string message = not_a_digit(byte, base_);
  // A digit of a larger base most likely means a file of that base: every byte before it is a digit
  // of this base (the integer part's included, check_integer_part() saw to that), so that base
  // reads the file up to here.
  const unsigned value = digit_value(byte);
  if (value < 36 && value >= base_) message += " (--base " + std::to_string(value + 1) + " would read it)";
  refuse(offset, message);
}

std::size_t digit_decoder::finish(std::span<uint8_t> out, std::size_t wanted) {
  return in_prefix_ ? release_prefix(out.data(), wanted) : 0;
}

std::size_t digit_decoder::release_prefix(uint8_t* out, std::size_t wanted) {
  in_prefix_ = false;
  const std::vector<uint8_t> held = std::exchange(prefix_, {});
  return decode_body(held, 0, out, wanted);  // the held bytes are the file's first
}

std::size_t digit_decoder::decode_body(std::span<const uint8_t> bytes, uint64_t first_offset, uint8_t* out,
                                       std::size_t wanted) const {
  // Bases up to 10 have digits and white space only, which go a vector at a time; the vector pass
  // leaves the last bytes, and any stretch with another byte in it, to the table below, which names
  // the byte.
  std::size_t written = 0;
  std::size_t i = 0;
  if (base_ <= 10) {
    const detail::digit_pass pass = detail::decode_digit_run(bytes, out, static_cast<uint8_t>(base_), wanted);
    if (pass.written >= wanted) return wanted;
    i = pass.used;
    written = pass.written;
  }
  for (; i < bytes.size() && written < wanted; ++i) {
    const uint8_t value = value_of_[bytes[i]];
    if (value < skip_byte) {
      out[written++] = value;
    } else if (value == bad_byte) {
      refused_after_ = written;
      refuse(first_offset + i, bytes[i]);
    }
  }
  return written;
}

}  // namespace pidromes
