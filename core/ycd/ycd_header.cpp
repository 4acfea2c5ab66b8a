// Reading a .ycd header: a few lines of text, checked as strictly as the words after them, since a
// header misread would read every digit wrong.
#include "ycd_header.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

#include "pidromes/failure.h"

namespace pidromes::detail {

namespace {

constexpr std::string_view read_version = "1.1.0";

// The entries a header holds, each once, in the order they are written.
enum entry : std::size_t {
  file_version,
  base_entry,
  first_digits,
  total_digits,
  block_size,
  block_id,
  entries
};
constexpr std::array<std::string_view, entries> entry_names = {"FileVersion", "Base",      "FirstDigits",
                                                               "TotalDigits", "Blocksize", "BlockID"};

// `text` as a message may quote it: at most 40 characters, the others as \xNN.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
      out += escaped;
    }
  }
  if (text.size() > 40) out += "...";
  return out + "\"";
}

class header_reader {
 public:
  header_reader(std::span<const uint8_t> bytes, std::size_t file)
      : text_(reinterpret_cast<const char*>(bytes.data()), bytes.size()), file_(file) {}

  ycd_header read() {
    std::array<std::optional<std::string_view>, entries> values;
    const std::size_t words_start = read_entries(values);
    ycd_header header;
    header.words_start = words_start;
    const uint64_t base = number(base_entry, *values[base_entry]);
    if (base != 10 && base != 16) {
      refuse("the .ycd file's Base is " + std::to_string(base) + ": only bases 10 and 16 are read");
    }
    header.base = static_cast<unsigned>(base);
    read_first_digits(*values[first_digits], header);
    header.total_digits = number(total_digits, *values[total_digits]);
    header.block_size = number(block_size, *values[block_size]);
    header.block_id = number(block_id, *values[block_id]);
    place_digits(header);
    return header;
  }

 private:
  // Reads the header's lines into `values`, one per entry, checking each; returns the byte just past
  // the NUL that ends the header, where the words start.
  std::size_t read_entries(std::array<std::optional<std::string_view>, entries>& values) {
    if (!text_.starts_with(ycd_signature))
      refuse("not a .ycd file: it does not start with " + std::string(ycd_signature));
    std::size_t at = 0;
    const std::string_view first_line = next_line(at);
    if (first_line != ycd_signature) refuse_at(0, "the .ycd header's first line is " + quoted(first_line));
    for (;;) {
      const std::size_t line_start = at;
      const std::string_view line = next_line(at);
      if (line.empty()) continue;
      if (line == "EndHeader") break;
      const std::size_t colon = line.find(":\t");
      if (colon == std::string_view::npos) {
        refuse_at(line_start, "the .ycd header's line " + quoted(line) + " is no Key:<TAB>value entry");
      }
      const std::string_view key = line.substr(0, colon);
      const std::string_view value = line.substr(colon + 2);
      const auto known = std::find(entry_names.begin(), entry_names.end(), key);
      if (known == entry_names.end()) {
        refuse_at(line_start, "the .ycd header's entry " + quoted(key) + " is none this reader knows");
      }
      const auto which = static_cast<std::size_t>(known - entry_names.begin());
      if (values[which]) refuse_at(line_start, "the .ycd header has a second " + std::string(key) + " entry");
      // Another version may lay out anything after this line differently: say so first, rather than
      // whatever looks wrong next.
      if (which == file_version && value != read_version) {
        refuse("the .ycd file's FileVersion is " + quoted(value) + ": only version " +
               std::string(read_version) + " is read");
      }
      values[which] = value;
    }
    // EndHeader, a blank line, then the NUL that ends the text.
    if (text_.size() - at < 3) cut_short(text_.size());
    if (text_.substr(at, 3) != std::string_view("\r\n\0", 3)) {
      refuse_at(at, "the .ycd header's EndHeader line is not followed by a blank line and a NUL byte");
    }
    for (std::size_t i = 0; i < entries; ++i) {
      if (!values[i]) refuse("the .ycd header has no " + std::string(entry_names[i]) + " entry");
    }
    return at + 3;
  }

  // Sets the digits the file holds, and the first of them, from its Blocksize, BlockID and
  // TotalDigits, refusing numbers that put a digit past ycd_most_digits. Every product and sum below
  // is bounded first, so none can wrap.
  void place_digits(ycd_header& header) const {
    const std::string most = " 2^63 - 1 digits a set can hold";
    if (header.block_size == 0) refuse("the .ycd file's Blocksize is 0");
    if (header.block_size > ycd_most_digits)
      refuse("the .ycd file's Blocksize " + std::to_string(header.block_size) + " is more than the" + most);
    if (header.total_digits > ycd_most_digits)
      refuse("the .ycd file's TotalDigits " + std::to_string(header.total_digits) + " is more than the" +
             most);
    // Without TotalDigits the file holds a whole block, which must end by ycd_most_digits; with it,
    // the file's first digit must come before the set's last.
    const uint64_t blocks = header.total_digits == 0 ? ycd_most_digits / header.block_size
                                                     : (header.total_digits - 1) / header.block_size + 1;
    if (header.block_id >= blocks) {
      if (header.total_digits == 0) {
        refuse("the .ycd file's BlockID " + std::to_string(header.block_id) + " and Blocksize " +
               std::to_string(header.block_size) + " put its digits past the" + most);
      }
      refuse("the .ycd file's BlockID " + std::to_string(header.block_id) + " starts at digit " +
             starting_digit(header) + ", past its TotalDigits " + std::to_string(header.total_digits));
    }
    header.first_digit = header.block_id * header.block_size;
    header.digits = header.total_digits == 0
                        ? header.block_size
                        : std::min(header.block_size, header.total_digits - header.first_digit);
  }

  // The first digit of block header.block_id, in words: it may lie past 2^64 - 1.
  static std::string starting_digit(const ycd_header& header) {
    if (header.block_id <= UINT64_MAX / header.block_size)
      return std::to_string(header.block_id * header.block_size);
    return std::to_string(header.block_id) + " x " + std::to_string(header.block_size);
  }

  // The line from `at` on, without its CR LF; moves `at` past them.
  std::string_view next_line(std::size_t& at) {
    const std::size_t start = at;
    for (; at < text_.size(); ++at) {
      const auto byte = static_cast<unsigned char>(text_[at]);
      if (byte == '\n') {
        if (at == start || text_[at - 1] != '\r') refuse_at(at, "a .ycd header line ends in LF without CR");
        const std::string_view line = text_.substr(start, at - 1 - start);
        ++at;
        return line;
      }
      // CR only before its LF (checked when the LF comes): anything else below a space but tab
      // means the text was damaged or has ended.
      if (byte < 0x20 && byte != '\t' && byte != '\r') {
        refuse_at(
            at, "byte " + quoted(text_.substr(at, 1)) + " inside the .ycd header, before its EndHeader line");
      }
      if (byte == '\r' && at + 1 < text_.size() && text_[at + 1] != '\n') {
        refuse_at(at, "a .ycd header line holds a CR before its end");
      }
    }
    cut_short(at);
  }

  [[noreturn]] void cut_short(std::size_t at) const {
    if (text_.size() >= ycd_header_most) {
      refuse("the .ycd header runs past the first " + std::to_string(ycd_header_most) +
             " bytes of the file without ending");
    }
    refuse_at(at, "the file ends inside its .ycd header (it is truncated)");
  }

  // A count: decimal digits only, at most 2^64 - 1.
  uint64_t number(entry which, std::string_view value) const {
    const std::string name = "the .ycd file's " + std::string(entry_names[which]);
    if (value.empty()) refuse(name + " is empty");
    uint64_t n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error == std::errc::result_out_of_range)
      refuse(name + " " + quoted(value) + " is more than 2^64 - 1");
    if (error != std::errc{} || end != value.data() + value.size()) {
      refuse(name + " " + quoted(value) + " is no whole number");
    }
    return n;
  }

  // FirstDigits: the integer part, '.', then digits after the point, all digits of the base (either
  // case in base 16).
  void read_first_digits(std::string_view value, ycd_header& header) const {
    const std::size_t point = value.find('.');
    const auto bad = [&] {
      refuse("the .ycd file's FirstDigits " + quoted(value) + " is no number in base " +
             std::to_string(header.base));
    };
    if (point == 0 || point == std::string_view::npos) bad();
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i == point) continue;
      unsigned digit = 0;
      if (std::from_chars(&value[i], &value[i] + 1, digit, 16).ec != std::errc{} || digit >= header.base)
        bad();
      if (i > point) header.leading_digits.push_back(static_cast<uint8_t>(digit));
    }
    header.first_digits = std::string(value);
  }

  [[noreturn]] void refuse(const std::string& what) const {
    throw scan_error(error_kind::bad_input, what, file_);
  }
  [[noreturn]] void refuse_at(std::size_t offset, const std::string& what) const {
    throw scan_error::bad_byte(file_, offset, what);
  }

  std::string_view text_;
  std::size_t file_;
};

}  // namespace

bool looks_like_ycd(std::span<const uint8_t> first_bytes) {
  return std::string_view(reinterpret_cast<const char*>(first_bytes.data()), first_bytes.size())
      .starts_with(ycd_signature);
}

ycd_header read_ycd_header(std::span<const uint8_t> first_bytes, std::size_t file) {
  return header_reader(first_bytes, file).read();
}

}  // namespace pidromes::detail
