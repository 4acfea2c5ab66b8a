// Decoding digit files: the integer part, white space and foreign characters.
#include "core/digit_decoder.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/stream_scan.h"

namespace {

constexpr uint8_t skip_byte = 0xFE;
constexpr uint8_t bad_byte = 0xFF;
// A leading integer part ("3." for pi) is recognised within this many bytes.
constexpr std::size_t integer_part_reach = 64;
// Bytes the raw format skips at the start.
constexpr std::size_t raw_skip = 2;

bool is_white(uint8_t byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; }

std::string describe_byte(uint8_t byte) {
  char text[16];
  if (byte >= 0x21 && byte < 0x7F) {
    std::snprintf(text, sizeof text, "'%c'", static_cast<char>(byte));
  } else {
    std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned>(byte));
  }
  return text;
}

}  // namespace

digit_decoder::digit_decoder(unsigned base, bool raw) : base_(base), raw_(raw) {
  std::fill(std::begin(value_of_), std::end(value_of_), bad_byte);
  for (unsigned v = 0; v < base && v < 10; ++v) value_of_['0' + v] = static_cast<uint8_t>(v);
  for (unsigned v = 10; v < base; ++v) {
    value_of_['a' + v - 10] = static_cast<uint8_t>(v);
    value_of_['A' + v - 10] = static_cast<uint8_t>(v);
  }
  for (const char white : {' ', '\t', '\r', '\n'}) value_of_[static_cast<uint8_t>(white)] = skip_byte;
}

void digit_decoder::decode(std::span<const uint8_t> bytes, symbol_storage& out) {
  const uint64_t first_offset = offset_;
  offset_ += bytes.size();
  if (raw_) {
    const uint64_t skip =
        first_offset < raw_skip ? std::min<uint64_t>(raw_skip - first_offset, bytes.size()) : 0;
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
    return;
  }
  std::size_t used = 0;
  while (in_prefix_ && used < bytes.size()) {
    const uint8_t byte = bytes[used++];
    prefix_.push_back(byte);
    if (byte == '.') {  // the integer part ends here: drop it
      prefix_.clear();
      in_prefix_ = false;
    } else if (is_white(byte) || prefix_.size() >= integer_part_reach) {
      release_prefix(out);
    }
  }
  decode_body(bytes.subspan(used), first_offset + used, out);
}

void digit_decoder::finish(symbol_storage& out) {
  if (in_prefix_) release_prefix(out);
}

void digit_decoder::release_prefix(symbol_storage& out) {
  in_prefix_ = false;
  const std::vector<uint8_t> held = std::move(prefix_);
  prefix_.clear();
  decode_body(held, 0, out);  // the held bytes are the file's first
}

void digit_decoder::decode_body(std::span<const uint8_t> bytes, uint64_t first_offset,
                                symbol_storage& out) const {
  const std::size_t old_size = out.size();
  out.resize(old_size + bytes.size());
  uint8_t* const first = out.data() + old_size;
  uint8_t* write = first;
  const uint8_t digit_limit = static_cast<uint8_t>(std::min(base_, 10U));
  // Most files hold long stretches of decimal digits only: convert them all
  // first without a branch per byte, which the compiler vectorises, and
  // only when that finds anything else decode byte by byte.
  uint8_t all_digits = 1;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto value = static_cast<uint8_t>(bytes[i] - '0');
    all_digits &= static_cast<uint8_t>(value < digit_limit);
    write[i] = value;
  }
  if (all_digits != 0) return;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t value = value_of_[bytes[i]];
    if (value < skip_byte) {
      *write++ = value;
    } else if (value == bad_byte) {
      out.resize(old_size + static_cast<std::size_t>(write - first));
      throw input_error("byte offset " + std::to_string(first_offset + i) + ": " + describe_byte(bytes[i]) +
                        " is not a base-" + std::to_string(base_) + " digit");
    }
  }
  out.resize(old_size + static_cast<std::size_t>(write - first));
}
