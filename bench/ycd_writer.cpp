// Writes the digits of a text file ("3." and the digits, a line end allowed
// after them) as a .ycd set in files of N digits, "PREFIX - 0.ycd" on, laid
// out as the published sets are: the benchmarks' way to have the same
// digits both ways, made where they are timed and never kept.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ycd_writer.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "ycd_writer: %s\n", what.c_str());
  std::exit(1);
}

unsigned value_of(char c, unsigned base) {
  unsigned v = 99;
  if (c >= '0' && c <= '9') v = static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') v = static_cast<unsigned>(c - 'a') + 10;
  if (c >= 'A' && c <= 'F') v = static_cast<unsigned>(c - 'A') + 10;
  return v < base ? v : 99;
}

// Reads exactly `out.size()` bytes or fails.
void read_exactly(std::FILE* in, std::string& out) {
  if (std::fread(out.data(), 1, out.size(), in) != out.size()) fail("reading the text failed or it shrank");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: ycd_writer TEXT PREFIX DIGITS_PER_FILE [--base 16] [--digits N]\n", stderr);
    return 2;
  }
  const std::string text_path = argv[1];
  const std::string prefix = argv[2];
  const uint64_t block_size = std::strtoull(argv[3], nullptr, 10);
  unsigned base = 10;
  uint64_t wanted = UINT64_MAX;
  for (int i = 4; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--base") == 0)
      base = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    if (std::strcmp(argv[i], "--digits") == 0) wanted = std::strtoull(argv[i + 1], nullptr, 10);
  }
  if (block_size == 0 || (base != 10 && base != 16))
    fail("DIGITS_PER_FILE must be at least 1, the base 10 or 16");

  std::FILE* in = std::fopen(text_path.c_str(), "rb");
  struct stat status {};
  if (in == nullptr || ::fstat(fileno(in), &status) != 0) fail("can't open " + text_path);
  // The integer part, its point, and the digits up to any line end at the end.
  std::string head(static_cast<std::size_t>(std::min<off_t>(status.st_size, 128)), '\0');
  read_exactly(in, head);
  const std::size_t point = head.find('.');
  if (point == std::string::npos || point == 0)
    fail(text_path + " does not start with an integer part and '.'");
  uint64_t end = static_cast<uint64_t>(status.st_size);
  for (char last = 0; end > point + 1; --end) {
    if (std::fseek(in, static_cast<long>(end - 1), SEEK_SET) != 0 || std::fread(&last, 1, 1, in) != 1) {
      fail("reading the text failed");
    }
    if (last != '\n' && last != '\r') break;
  }
  const uint64_t total = std::min(wanted, end - (point + 1));
  if (total == 0) fail(text_path + " holds no digits");

  std::vector<uint8_t> first;
  for (std::size_t i = point + 1; i < head.size() && first.size() < total; ++i) {
    first.push_back(static_cast<uint8_t>(value_of(head[i], base)));
  }
  ycd_header_fields fields;
  fields.base = base;
  fields.block_size = block_size;
  fields.first_digits = ycd_first_digits(head.substr(0, point), first, base);

  if (std::fseek(in, static_cast<long>(point + 1), SEEK_SET) != 0) fail("reading the text failed");
  // Whole words to a read, so that only a file's last word may be partly used.
  constexpr std::size_t chunk = std::size_t{19} * 16 * 65536;
  std::string text;
  std::vector<uint8_t> values;
  std::string words;
  for (uint64_t file_first = 0; file_first < total; file_first += block_size) {
    const uint64_t held = std::min(block_size, total - file_first);
    fields.block_id = file_first / block_size;
    fields.total_digits = held < block_size ? total : 0;
    const std::string name = prefix + " - " + std::to_string(fields.block_id) + ".ycd";
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (out == nullptr) fail("can't create " + name);
    std::string file = ycd_header_text(fields);
    if (std::fwrite(file.data(), 1, file.size(), out) != file.size()) fail("writing " + name + " failed");
    uint64_t written = file.size();
    for (uint64_t done = 0; done < held;) {
      text.resize(static_cast<std::size_t>(std::min<uint64_t>(chunk, held - done)));
      read_exactly(in, text);
      values.resize(text.size());
      for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned v = value_of(text[i], base);
        if (v >= base)
          fail(text_path + ": byte " + std::to_string(point + 1 + file_first + done + i) + " is no digit");
        values[i] = static_cast<uint8_t>(v);
      }
      file.clear();
      append_ycd_words(file, values, base);
      if (std::fwrite(file.data(), 1, file.size(), out) != file.size()) fail("writing " + name + " failed");
      written += file.size();
      done += text.size();
    }
    // The padding up to a multiple of 4096 bytes.
    words.assign(static_cast<std::size_t>((written + 4095) / 4096 * 4096 - written), '\0');
    if (std::fwrite(words.data(), 1, words.size(), out) != words.size() || std::fclose(out) != 0) {
      fail("writing " + name + " failed");
    }
  }
  std::fclose(in);
  return 0;
}
