// The writer's layout is the one observed in the published sets, down to
// which entries have a blank line after them.
#include "ycd_writer.h"

#include <algorithm>

namespace {

// Indexed by digit value; each digit is taken modulo the base first, so only the first 10 or 16
// characters are used.
constexpr char digit_chars[] = "0123456789abcdef";

}  // namespace

std::string ycd_first_digits(const std::string& integer_part, std::span<const uint8_t> digits,
                             unsigned base) {
  std::string text = integer_part + ".";
  // Stops once the text reaches 64 characters, counting the integer part and '.'; for "3." that
  // leaves room for 62 digits.
  for (std::size_t i = 0; i < digits.size() && text.size() < 64; ++i) text += digit_chars[digits[i] % base];
  return text;
}

std::string ycd_header_text(const ycd_header_fields& fields) {
  std::string text = "#Compressed Digit File\r\n\r\n";
  text += "FileVersion:\t" + fields.version + "\r\n\r\n";
  text += "Base:\t" + std::to_string(fields.base) + "\r\n\r\n";
  text += "FirstDigits:\t" + fields.first_digits + "\r\n\r\n";
  text += "TotalDigits:\t" + std::to_string(fields.total_digits) + "\r\n\r\n";
  text += "Blocksize:\t" + std::to_string(fields.block_size) + "\r\n";
  text += "BlockID:\t" + std::to_string(fields.block_id) + "\r\n\r\n";
  text += "EndHeader\r\n\r\n";
  // The terminating NUL becomes a real byte of the string, so the header's size includes it.
  text += '\0';
  return text;
}

void append_ycd_words(std::string& out, std::span<const uint8_t> digits, unsigned base) {
  const std::size_t per_word = base == 10 ? 19 : 16;
  for (std::size_t at = 0; at < digits.size(); at += per_word) {
    uint64_t word = 0;
    for (std::size_t i = 0; i < per_word; ++i)
      word = word * base + (at + i < digits.size() ? digits[at + i] : 0);
    // Least significant byte first.
    for (int byte = 0; byte < 8; ++byte) out += static_cast<char>((word >> (8 * byte)) & 0xFF);
  }
}

// Rounds the size up to a multiple of 4096: 4097 bytes become 8192, while 4096 and 0 stay as they
// are.
void pad_ycd_file(std::string& file) { file.resize((file.size() + 4095) / 4096 * 4096, '\0'); }

std::vector<std::string> make_ycd_set(const std::string& integer_part, std::span<const uint8_t> digits,
                                      unsigned base, uint64_t block_size) {
  std::vector<std::string> files;
  ycd_header_fields fields;
  fields.base = base;
  fields.first_digits = ycd_first_digits(integer_part, digits, base);
  fields.block_size = block_size;
  for (uint64_t first = 0; first < digits.size(); first += block_size) {
    const std::size_t held = static_cast<std::size_t>(std::min<uint64_t>(block_size, digits.size() - first));
    // With 250 digits in blocks of 100, files 0 and 1 say 0 and file 2, holding 50, says 250.
    fields.total_digits = held < block_size ? digits.size() : 0;
    fields.block_id = first / block_size;
    std::string file = ycd_header_text(fields);
    append_ycd_words(file, digits.subspan(static_cast<std::size_t>(first), held), base);
    pad_ycd_file(file);
    files.push_back(std::move(file));
  }
  return files;
}
