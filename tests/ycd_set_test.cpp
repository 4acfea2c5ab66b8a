// .ycd sets read by the engine's parts: the published fixtures give exactly
// the digits of their text, sets the fixtures don't cover (written here)
// give theirs whole and cut into byte ranges anywhere, and every damage to a
// fixture is refused with one message naming the file at fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "pidromes/failure.h"
#include "shared_fixture.h"
#include "ycd_header.h"
#include "ycd_set.h"
#include "ycd_words.h"
#include "ycd_writer.h"

namespace {

using pidromes::detail::read_ycd_header;
using pidromes::detail::ycd_extent;
using pidromes::detail::ycd_file;
using pidromes::detail::ycd_header;
using pidromes::detail::ycd_set;

// Directory of the published fixtures, fixed at build time; every fixture path below is joined to
// it with a slash.
const std::string fixtures = PIDROMES_YCD_FIXTURE_DIR;

// Reads the whole file in binary mode, so the CR LF line ends that the header rules check reach
// the reader unchanged; a file that cannot be opened records a non-fatal failure and yields an
// empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::span<const uint8_t> bytes_of(const std::string& file) {
  return {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
}

// The files of a fixture set, read once.
const std::vector<std::string>& fixture_set(const std::string& name) {
  static std::map<std::string, std::vector<std::string>> sets;
  std::vector<std::string>& files = sets[name];
  if (files.empty()) {
    const std::map<std::string, std::vector<std::string>> paths = {
        {"dec", {"pi-dec-3files/Pi - 0.ycd", "pi-dec-3files/Pi - 1.ycd", "pi-dec-3files/Pi - 2.ycd"}},
        {"hex",
         {"pi-hex-3files/PiHex - 0.ycd", "pi-hex-3files/PiHex - 1.ycd", "pi-hex-3files/PiHex - 2.ycd"}},
        {"single", {"pi-dec-single/PiSingle - 0.ycd"}}};
    // An unknown set name throws std::out_of_range from at() rather than yielding an empty set.
    for (const std::string& path : paths.at(name))
      files.push_back(read_file(std::string(fixtures).append("/").append(path)));
  }
  return files;
}

// Each header is read from at most ycd_header_most leading bytes, and the file's position i in
// `files` is what any refusal reports through input(). Pairing the header with the whole file's
// size lets the set judge whether the file holds all its words. The set takes files in any order,
// as the tests below show.
ycd_set set_of(const std::vector<std::string>& files) {
  std::vector<ycd_file> read;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::span<const uint8_t> first =
        bytes_of(files[i]).first(std::min(files[i].size(), pidromes::detail::ycd_header_most));
    read.push_back({read_ycd_header(first, i), files[i].size()});
  }
  return ycd_set(read);
}

// Decodes the set's words from sequence byte `from` to byte `to`, as a
// reader of that byte range would: whole words only, extent by extent.
// Writes the digits at their positions in `digits`.
void decode_range(const ycd_set& set, const std::vector<std::string>& files, uint64_t from, uint64_t to,
                  std::vector<uint8_t>& digits) {
  // Both ends are rounded up to a word boundary in the same way, so adjacent ranges meet without
  // gap or overlap; for example from 5 and to 20 give start 8 and end 24, so words 1 and 2 are
  // decoded.
  const uint64_t start = set.word_boundary(from);
  const uint64_t end = set.word_boundary(to);
  // One piece per extent: a range may cross from one file's words into the next, and piece_end
  // stops at the current extent's end in sequence bytes. extent.file indexes `files` in the order
  // given, so shuffled sets still fetch the right bytes. The file index and byte offset travel
  // with the words, so a bad word's refusal names its file and its offset in that file.
  for (uint64_t at = start; at < end;) {
    const ycd_extent& extent = set.extents()[set.extent_of(at)];
    const uint64_t piece_end = std::min(end, extent.sequence_start + (extent.end_byte - extent.first_byte));
    const uint64_t first_digit = set.digit_at(at);
    const uint64_t count = set.digit_at(piece_end) - first_digit;
    const uint64_t offset = extent.first_byte + (at - extent.sequence_start);
    pidromes::detail::decode_ycd_words(bytes_of(files[extent.file]).subspan(offset, piece_end - at),
                                       set.base(), std::span<uint8_t>(digits).subspan(first_digit, count),
                                       count, extent.file, offset);
    at = piece_end;
  }
}

// The digits of the set `files` form, read whole and checked against FirstDigits.
std::vector<uint8_t> decode_set(const std::vector<std::string>& files) {
  // Decoding comes first and the FirstDigits check after it, because the check compares the
  // decoded digits with the digits named in the header.
  const ycd_set set = set_of(files);
  std::vector<uint8_t> digits(set.digits());
  decode_range(set, files, 0, set.sequence_bytes(), digits);
  set.check_leading_digits(digits);
  return digits;
}

// Maps '0' to '9' to 0 to 9 and lowercase 'a' to 'f' to 10 to 15, for example "3a" to {3, 10}; it
// is used only on lowercase hex text.
std::vector<uint8_t> values_of(const std::string& text) {
  std::vector<uint8_t> values;
  for (const char c : text) values.push_back(static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10));
  return values;
}

// Each value becomes its lowercase character, for example {1, 10} becomes "1a", so decoded digits
// can be compared with the fixtures' text.
std::string text_of(const std::vector<uint8_t>& values) {
  std::string text;
  for (const uint8_t v : values) text += "0123456789abcdef"[v];
  return text;
}

// The hash of the text the decimal sets hold (3. and 2,500,000 decimals of pi), taken from it.
constexpr uint64_t decimal_text_hash = 14015210282010939071ULL;

// The decimal set's digits with "3." in front are checked by hash, against pi_50m.txt when it is
// present, and against the single-file fixture, whose 1,234,567 digits are the same decimals after
// the "3." is skipped.
TEST(YcdSet, FixturesGiveTheDigitsOfTheirText) {
  const std::string decimals = "3." + text_of(decode_set(fixture_set("dec")));
  EXPECT_EQ(content_hash(decimals), decimal_text_hash);
  const std::string pi_50m = std::string(PIDROMES_DATA_DIR) + "/pi_50m.txt";
  // This check runs only where the large data file exists, so the test still passes without it.
  if (std::filesystem::exists(pi_50m)) {
    EXPECT_EQ(decimals, read_file(pi_50m).substr(0, 2'500'002));
  }
  EXPECT_EQ(text_of(decode_set(fixture_set("single"))), decimals.substr(2, 1'234'567));
  EXPECT_EQ("3." + text_of(decode_set(fixture_set("hex"))), read_file(fixtures + "/pi-hex-2500000.txt"));
}

// Each decimal file holds one block of 1,000,000 digits apart from the last, so the first one or
// two files alone give exactly the first 1,000,000 or 2,000,000 digits.
TEST(YcdSet, FilesInAnyOrderAndFirstFilesOfASet) {
  const std::vector<std::string>& dec = fixture_set("dec");
  const std::vector<uint8_t> all = decode_set(dec);
  EXPECT_EQ(decode_set({dec[2], dec[0], dec[1]}), all);
  EXPECT_EQ(decode_set({dec[1], dec[0]}), std::vector<uint8_t>(all.begin(), all.begin() + 2'000'000));
  EXPECT_EQ(decode_set({dec[0]}), std::vector<uint8_t>(all.begin(), all.begin() + 1'000'000));
  // Named out of order, a refusal names the file by where it was named.
  std::vector<std::string> damaged = {dec[2], dec[1], dec[0]};
  // At 300,000 bytes the file is short of its words: 1,000,000 digits need 52,632 words, which is
  // 421,056 bytes after a 207-byte header.
  damaged[1].resize(300'000);
  try {
    decode_set(damaged);
    FAIL() << "a truncated file was read";
  } catch (const pidromes::scan_error& e) {
    // value_or(SIZE_MAX) turns a refusal with no file index into a failed comparison instead of an
    // exception.
    EXPECT_EQ(e.input().value_or(SIZE_MAX), 1U) << e.what();
  }
}

// The reader may split the sequence into any byte ranges; the pieces must tile the digits exactly,
// each digit written once and none missed.
TEST(YcdSet, ByteRangesCutAnywhereGiveTheDigitsOfTheirWords) {
  // A fixed seed makes the random cuts the same on every run.
  std::mt19937_64 random(2);
  for (const std::string name : {"dec", "hex"}) {
    const std::vector<std::string>& files = fixture_set(name);
    const ycd_set set = set_of(files);
    const std::vector<uint8_t> all = decode_set(files);
    std::uniform_int_distribution<uint64_t> any_byte(0, set.sequence_bytes());
    std::vector<uint64_t> cuts = {0, set.sequence_bytes()};
    // Cuts within 9 bytes of each extent's start and end land inside words on both sides of every
    // file join, where a range's rounding and its crossing between extents interact.
    for (const ycd_extent& e : set.extents()) {  // around every file's edges
      for (const uint64_t around : {e.sequence_start, e.sequence_start + (e.end_byte - e.first_byte)}) {
        for (int d = -9; d <= 9; ++d) {
          cuts.push_back(std::clamp<uint64_t>(around + static_cast<uint64_t>(d), 0, set.sequence_bytes()));
        }
      }
    }
    for (int i = 0; i < 40; ++i) cuts.push_back(any_byte(random));
    // Sorting allows repeated cuts; a repeated cut gives an empty range, which decodes nothing.
    std::sort(cuts.begin(), cuts.end());
    // 0xEE is no digit value, so any digit that no range writes shows up as a mismatch with `all`.
    std::vector<uint8_t> digits(set.digits(), 0xEE);
    uint64_t covered = 0;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
      // The digits before this cut must equal the digits already decoded, or two ranges would
      // overlap or leave a gap.
      ASSERT_EQ(set.digit_at(cuts[i]), covered) << "ranges must meet";
      decode_range(set, files, cuts[i], cuts[i + 1], digits);
      covered = set.digit_at(cuts[i + 1]);
    }
    EXPECT_EQ(covered, set.digits());
    EXPECT_EQ(digits, all) << name;
  }
}

// The map between bytes and digits against a plain walk over every word.
void expect_plain_map(const ycd_set& set) {
  // digits_before[k] is the count of digits stored before word boundary k (byte 8k), built by
  // walking every extent's words in order. For a 20-digit base-10 extent the entries added are 19
  // and then 20, since the last word holds one digit.
  std::vector<uint64_t> digits_before = {0};  // at each word boundary
  for (const ycd_extent& e : set.extents()) {
    for (uint64_t w = 0; w < (e.end_byte - e.first_byte) / 8; ++w) {
      digits_before.push_back(e.first_digit + std::min(e.digits, (w + 1) * set.digits_per_word()));
    }
  }
  // Extents hold whole words only, so the sequence is exactly 8 bytes per word.
  ASSERT_EQ(8 * (digits_before.size() - 1), set.sequence_bytes());
  for (uint64_t byte = 0; byte <= set.sequence_bytes() + 3; ++byte) {
    // A byte rounds up to the next word boundary and stops at the last one; bytes 9 to 16 map to
    // word 2, and bytes past the end map to the final boundary.
    const std::size_t word = std::min<uint64_t>((byte + 7) / 8, digits_before.size() - 1);
    ASSERT_EQ(set.word_boundary(byte), 8 * word);
    ASSERT_EQ(set.digit_at(byte), digits_before[word]) << "byte " << byte;
  }
  for (uint64_t digit = 0; digit <= set.digits(); ++digit) {
    const auto word =
        std::lower_bound(digits_before.begin(), digits_before.end(), digit) - digits_before.begin();
    // bytes_for gives the first boundary whose digits reach `digit`; with boundaries holding {0,
    // 19, 20} digits, digit 20 needs 16 bytes and digit 0 needs none.
    ASSERT_EQ(set.bytes_for(digit), 8 * static_cast<uint64_t>(word)) << "digit " << digit;
  }
}

TEST(YcdSet, WrittenSetsTheFixturesDontCover) {
  struct written {
    unsigned base;
    uint64_t digits;
    uint64_t block_size;
  };
  // Block sizes around 19 and 16, the digits per word in base 10 and base 16, leave last words
  // partly used, last files holding a single digit, and blocks both shorter and longer than a
  // word; 1000 digits in blocks of 7 make 143 files.
  const std::vector<written> cases = {
      {10, 1, 1},    {10, 19, 19},  {10, 20, 20},   {10, 39, 19},  // a last file of 1 digit
      {10, 58, 19},  {10, 40, 20},  {10, 57, 19},   {10, 59, 20},
      {10, 41, 20},  {10, 77, 38},  {10, 500, 7},   {10, 1000, 1000},
      {16, 1, 1},    {16, 16, 16},  {16, 17, 16},   {16, 1000, 7},  // 143 files
      {16, 999, 16}, {16, 999, 17}, {16, 4096, 33},
  };
  // A fixed seed makes both the random digits and the shuffled file order repeatable.
  std::mt19937 random(16);
  for (const written& c : cases) {
    std::vector<uint8_t> digits(c.digits);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(c.base) - 1);
    for (uint8_t& d : digits) d = static_cast<uint8_t>(pick(random));
    std::vector<std::string> files = make_ycd_set("3", digits, c.base, c.block_size);
    const std::string what = "base " + std::to_string(c.base) + ", " + std::to_string(c.digits) +
                             " digits in files of " + std::to_string(c.block_size);
    // Shuffling shows that the set orders its files itself; the map check runs on the shuffled set
    // as well.
    std::shuffle(files.begin(), files.end(), random);
    EXPECT_EQ(decode_set(files), digits) << what;
    const ycd_set set = set_of(files);
    expect_plain_map(set);
    // The first files alone: the digits they hold.
    if (files.size() > 1) {
      // The set is written again because `files` was shuffled; the first half of its files are all
      // full blocks, so they hold exactly first_files times block_size digits, for example 1 file
      // of 19 digits when 39 digits are written in blocks of 19.
      const std::size_t first_files = files.size() / 2;
      const std::vector<std::string> first = make_ycd_set("3", digits, c.base, c.block_size);
      const std::vector<uint8_t> got =
          decode_set({first.begin(), first.begin() + static_cast<std::ptrdiff_t>(first_files)});
      EXPECT_EQ(got, std::vector<uint8_t>(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(
                                                                               first_files * c.block_size)))
          << what;
    }
  }
}

// The writer must produce the published files byte for byte in header and full words, and only
// bytes that hold no digits may differ.
TEST(YcdSet, WriterRewritesTheFixturesButForPadding) {
  const std::vector<uint8_t> decimals = decode_set(fixture_set("dec"));
  const std::string hex_text = read_file(fixtures + "/pi-hex-2500000.txt");
  struct rewrite {
    std::string set;
    std::vector<uint8_t> digits;
    unsigned base;
    uint64_t block_size;
  };
  const std::vector<rewrite> cases = {
      {"dec", decimals, 10, 1'000'000},
      {"hex", values_of(hex_text.substr(2)), 16, 1'000'000},
      {"single", {decimals.begin(), decimals.begin() + 1'234'567}, 10, 1'234'567},
  };
  for (const rewrite& c : cases) {
    const std::vector<std::string>& published = fixture_set(c.set);
    const std::vector<std::string> ours = make_ycd_set("3", c.digits, c.base, c.block_size);
    // The writer must split the digits into as many files as the published set has.
    ASSERT_EQ(ours.size(), published.size()) << c.set;
    for (std::size_t k = 0; k < ours.size(); ++k) {
      const ycd_header header = read_ycd_header(bytes_of(published[k]).first(4096), k);
      ASSERT_EQ(ours[k].size(), published[k].size()) << c.set << " file " << k;
      // Header and every full word alike; the rest of a partly used last
      // word and the padding after the words are not data.
      const uint64_t full_words_end = header.words_start + 8 * (header.digits / header.digits_per_word());
      EXPECT_EQ(ours[k].substr(0, full_words_end), published[k].substr(0, full_words_end))
          << c.set << " " << k;
    }
    // Whatever the differing bytes hold, both sets must decode to the same digits.
    EXPECT_EQ(decode_set(ours), decode_set(published)) << c.set;
  }
}

// A copy of the decimal fixture set, damaged.
struct damage {
  std::string name;
  // Applied to a fresh copy of the decimal fixtures, so no case's damage reaches another.
  std::function<void(std::vector<std::string>&)> make;
  std::size_t file;     // the refusal's input()
  std::string message;  // its what()
};

// Replaces only the first occurrence; the pattern must be present, or the case is not testing what
// its name says.
void replace(std::string& file, const std::string& from, const std::string& to) {
  const std::size_t at = file.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  file.replace(at, from.size(), to);
}

// Writes the word in little-endian order, low byte first, over 8 bytes that must already lie
// inside the file.
void put_word(std::string& file, std::size_t offset, uint64_t word) {
  for (std::size_t b = 0; b < 8; ++b) file[offset + b] = static_cast<char>(word >> (8 * b));
}

// Every field of a header at the edges of what it may hold: each number
// either describes a file (its first digit and digits as the layout gives
// them, its words' end with no wrap) or is refused in one line naming it.
// Counts near 2^64 are never taken as a set of no digits.
TEST(YcdHeader, EveryFieldAtItsEdges) {
  // Every count and position must stay within 2^63 - 1 digits, so sizes and word ends fit a signed
  // 64-bit file size.
  const uint64_t most = (uint64_t{1} << 63) - 1;  // digits a set may hold
  const std::string over = std::to_string(most + 1);
  const std::string top = "18446744073709551615";  // 2^64 - 1
  const std::string cant_hold = " is more than the 2^63 - 1 digits a set can hold";
  struct edge {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;  // in place of the base header's
    std::string refusal;                                       // empty: read
    // A header that is read must give these; the base header's Blocksize of 100 and BlockID 0 give
    // digits 0 to 99.
    uint64_t first_digit = 0, digits = 100;
  };
  const std::vector<edge> edges = {
      {"the base header", {}, ""},
      {"FileVersion other",
       {{"FileVersion", "1.1.1"}},
       "the .ycd file's FileVersion is \"1.1.1\": only version 1.1.0 is read"},
      {"FileVersion empty",
       {{"FileVersion", ""}},
       "the .ycd file's FileVersion is \"\": only version 1.1.0 is read"},
      {"Base 16", {{"Base", "16"}}, ""},
      {"Base 9", {{"Base", "9"}}, "the .ycd file's Base is 9: only bases 10 and 16 are read"},
      {"Base 11", {{"Base", "11"}}, "the .ycd file's Base is 11: only bases 10 and 16 are read"},
      {"Base 17", {{"Base", "17"}}, "the .ycd file's Base is 17: only bases 10 and 16 are read"},
      {"Base 2^64",
       {{"Base", "18446744073709551616"}},
       "the .ycd file's Base \"18446744073709551616\" is more than 2^64 - 1"},
      {"Base empty", {{"Base", ""}}, "the .ycd file's Base is empty"},
      {"FirstDigits with no digit after the point", {{"FirstDigits", "3."}}, ""},
      {"FirstDigits with no integer part",
       {{"FirstDigits", ".14"}},
       "the .ycd file's FirstDigits \".14\" is no number in base 10"},
      {"FirstDigits with no point",
       {{"FirstDigits", "314"}},
       "the .ycd file's FirstDigits \"314\" is no number in base 10"},
      {"FirstDigits with two points",
       {{"FirstDigits", "3.1.4"}},
       "the .ycd file's FirstDigits \"3.1.4\" is no number in base 10"},
      {"FirstDigits of base 16 in base 10",
       {{"FirstDigits", "3.1A"}},
       "the .ycd file's FirstDigits \"3.1A\" is no number in base 10"},
      {"FirstDigits of base 16", {{"Base", "16"}, {"FirstDigits", "3.1a"}}, ""},
      {"TotalDigits 1", {{"TotalDigits", "1"}}, "", 0, 1},
      {"TotalDigits at the most", {{"TotalDigits", std::to_string(most)}}, ""},
      {"TotalDigits past the most",
       {{"TotalDigits", over}},
       "the .ycd file's TotalDigits " + over + cant_hold},
      {"TotalDigits 2^64 - 1", {{"TotalDigits", top}}, "the .ycd file's TotalDigits " + top + cant_hold},
      {"TotalDigits 2^64",
       {{"TotalDigits", "18446744073709551616"}},
       "the .ycd file's TotalDigits \"18446744073709551616\" is more than 2^64 - 1"},
      {"TotalDigits negative",
       {{"TotalDigits", "-1"}},
       "the .ycd file's TotalDigits \"-1\" is no whole number"},
      {"Blocksize 0", {{"Blocksize", "0"}}, "the .ycd file's Blocksize is 0"},
      {"Blocksize 1", {{"Blocksize", "1"}}, "", 0, 1},
      {"Blocksize at the most", {{"Blocksize", std::to_string(most)}}, "", 0, most},
      {"Blocksize at the most, base 16", {{"Base", "16"}, {"Blocksize", std::to_string(most)}}, "", 0, most},
      {"Blocksize past the most", {{"Blocksize", over}}, "the .ycd file's Blocksize " + over + cant_hold},
      {"Blocksize 2^64 - 19",
       {{"Blocksize", "18446744073709551597"}},
       "the .ycd file's Blocksize 18446744073709551597" + cant_hold},
      {"Blocksize 2^64 - 18",
       {{"Blocksize", "18446744073709551598"}},
       "the .ycd file's Blocksize 18446744073709551598" + cant_hold},
      {"Blocksize 2^64 - 1", {{"Blocksize", top}}, "the .ycd file's Blocksize " + top + cant_hold},
      {"Blocksize 2^64 - 1 with TotalDigits",
       {{"Blocksize", top}, {"TotalDigits", "100"}},
       "the .ycd file's Blocksize " + top + cant_hold},
      {"BlockID of the last whole block",
       {{"BlockID", std::to_string(most / 100 - 1)}},
       "",
       most / 100 * 100 - 100},
      {"BlockID past it",
       {{"BlockID", std::to_string(most / 100)}},
       "the .ycd file's BlockID " + std::to_string(most / 100) +
           " and Blocksize 100 put its digits past the 2^63 - 1 digits a set can hold"},
      {"BlockID of the last digit",
       {{"Blocksize", "1"}, {"BlockID", std::to_string(most - 1)}},
       "",
       most - 1,
       1},
      {"BlockID 2^64 - 1",
       {{"BlockID", top}},
       "the .ycd file's BlockID " + top +
           " and Blocksize 100 put its digits past the 2^63 - 1 digits a set can hold"},
      {"BlockID of the last block of TotalDigits", {{"TotalDigits", "250"}, {"BlockID", "2"}}, "", 200, 50},
      {"BlockID past TotalDigits",
       {{"TotalDigits", "250"}, {"BlockID", "3"}},
       "the .ycd file's BlockID 3 starts at digit 300, past its TotalDigits 250"},
      {"BlockID 2^64 - 1 and TotalDigits",
       {{"TotalDigits", "250"}, {"BlockID", top}},
       "the .ycd file's BlockID " + top + " starts at digit " + top + " x 100, past its TotalDigits 250"},
      {"TotalDigits at the most, its last block",
       {{"TotalDigits", std::to_string(most)}, {"BlockID", std::to_string(most / 100)}},
       "",
       most / 100 * 100,
       most % 100},
  };
  // Each case edits this one rendered header, so all other entries keep valid values.
  const ycd_header_fields base{.first_digits = "3.14159", .block_size = 100};
  for (const edge& e : edges) {
    SCOPED_TRACE(e.name);
    std::string text = ycd_header_text(base);
    for (const auto& [key, value] : e.entries) {
      // The value runs from after the key's colon and tab to the line's CR; the key must appear in
      // the base text.
      const std::size_t at = text.find(key + ":\t") + key.size() + 2;
      text.replace(at, text.find('\r', at) - at, value);
    }
    try {
      const ycd_header header = read_ycd_header(bytes_of(text), 0);
      EXPECT_EQ(e.refusal, "") << "read";
      EXPECT_EQ(header.first_digit, e.first_digit);
      EXPECT_EQ(header.digits, e.digits);
      // A word holds 19 decimal or 16 hex digits.
      const unsigned per_word = header.base == 10 ? 19 : 16;
      // e.digits + per_word - 1 stays below 2^64 for every count read.
      EXPECT_EQ(header.words_end(), text.size() + 8 * ((e.digits + per_word - 1) / per_word));
      EXPECT_LE(header.words_end(), uint64_t{INT64_MAX});  // a file's size can hold it
    } catch (const pidromes::scan_error& error) {
      EXPECT_EQ(error.what(), e.refusal);
      EXPECT_EQ(error.input().value_or(SIZE_MAX), 0U);
    }
  }
}

TEST(YcdSet, EveryDamageIsOneClearMessageNamingTheFile) {
  // Words start at byte 207 in files 0 and 1, 213 in file 2 (its
  // TotalDigits has more figures); file 2's 500,000 digits need 26,316 words.
  const uint64_t ten_to_19 = 10'000'000'000'000'000'000ULL;
  // File 2's 500,000 digits need 26,316 words, since 500,000 / 19 is about 26,315.8. One byte
  // short leaves 26,315 whole words, and the last needed word starts at 213 + 8 x 26,315 =
  // 210,733. Word 1000 of file 1 starts at 207 + 8,000 = 8,207. Those offsets appear in the
  // expected messages.
  const std::vector<damage> damages = {
      {"truncated header", [](auto& f) { f[1].resize(150); }, 1,
       "byte offset 150: the file ends inside its .ycd header (it is truncated)"},
      {"only the start of the header", [](auto& f) { f[0].resize(30); }, 0,
       "byte offset 30: the file ends inside its .ycd header (it is truncated)"},
      {"cut before the NUL", [](auto& f) { f[2].resize(211); }, 2,
       "byte offset 211: the file ends inside its .ycd header (it is truncated)"},
      {"unknown version", [](auto& f) { replace(f[0], "1.1.0", "1.0.0"); }, 0,
       "the .ycd file's FileVersion is \"1.0.0\": only version 1.1.0 is read"},
      {"not a .ycd file", [](auto& f) { replace(f[2], "#Compressed", "#Compacted"); }, 2,
       "not a .ycd file: it does not start with #Compressed Digit File"},
      {"unknown base", [](auto& f) { replace(f[1], "Base:\t10", "Base:\t12"); }, 1,
       "the .ycd file's Base is 12: only bases 10 and 16 are read"},
      {"a count that is no number", [](auto& f) { replace(f[2], "2500000", "25OOOOO"); }, 2,
       "the .ycd file's TotalDigits \"25OOOOO\" is no whole number"},
      {"a count past 2^64",
       [](auto& f) { replace(f[0], "Blocksize:\t1000000", "Blocksize:\t18446744073709551616"); }, 0,
       "the .ycd file's Blocksize \"18446744073709551616\" is more than 2^64 - 1"},
      {"a missing entry", [](auto& f) { replace(f[1], "Blocksize:\t1000000\r\n", ""); }, 1,
       "the .ycd header has no Blocksize entry"},
      {"an unknown entry", [](auto& f) { replace(f[1], "BlockID:", "BlockId:"); }, 1,
       "byte offset 179: the .ycd header's entry \"BlockId\" is none this reader knows"},
      {"an entry twice", [](auto& f) { replace(f[0], "BlockID:\t0", "BlockID:\t0\r\nBlockID:\t0"); }, 0,
       "byte offset 191: the .ycd header has a second BlockID entry"},
      {"a line ending in LF only", [](auto& f) { replace(f[0], "Base:\t10\r\n", "Base:\t10\n"); }, 0,
       "byte offset 56: a .ycd header line ends in LF without CR"},
      {"no NUL after EndHeader", [](auto& f) { f[1][206] = 'x'; }, 1,
       "byte offset 204: the .ycd header's EndHeader line is not followed by a blank line and a NUL byte"},
      {"a NUL inside the header", [](auto& f) { f[1][100] = '\0'; }, 1,
       "byte offset 100: byte \"\\x00\" inside the .ycd header, before its EndHeader line"},
      {"FirstDigits not of the base", [](auto& f) { replace(f[0], "3.1415", "3.14a5"); }, 0,
       "the .ycd file's FirstDigits \"3.14a59265358979323846264338327950288419...\" is no number in base 10"},
      {"a block past TotalDigits", [](auto& f) { replace(f[2], "BlockID:\t2", "BlockID:\t3"); }, 2,
       "the .ycd file's BlockID 3 starts at digit 3000000, past its TotalDigits 2500000"},
      {"BlockID 0 missing", [](auto& f) { f.erase(f.begin()); }, 0,
       "the .ycd set given starts at BlockID 1: the file with BlockID 0 is missing"},
      {"a BlockID missing", [](auto& f) { f.erase(f.begin() + 1); }, 1,
       "BlockID 1 is missing: the file given after BlockID 0 is BlockID 2"},
      {"a BlockID repeated", [](auto& f) { f.push_back(f[1]); }, 3, "BlockID 1 is given twice"},
      {"another base", [](auto& f) { replace(f[1], "Base:\t10", "Base:\t16"); }, 1,
       "its Base is 16 where BlockID 0's is 10: not one .ycd set"},
      {"another Blocksize", [](auto& f) { replace(f[1], "Blocksize:\t1000000", "Blocksize:\t1000001"); }, 1,
       "its Blocksize is 1000001 where BlockID 0's is 1000000: not one .ycd set"},
      {"other FirstDigits", [](auto& f) { replace(f[2], "3.1415", "3.1416"); }, 2,
       "its FirstDigits differ from BlockID 0's: not one .ycd set"},
      {"another TotalDigits", [](auto& f) { replace(f[1], "TotalDigits:\t0", "TotalDigits:\t3"); }, 1,
       "the .ycd file's BlockID 1 starts at digit 1000000, past its TotalDigits 3"},
      {"TotalDigits differing", [](auto& f) { replace(f[0], "TotalDigits:\t0", "TotalDigits:\t2000001"); }, 2,
       "its TotalDigits is 2500000 where BlockID 0's is 2000001: not one .ycd set"},
      {"a short file before another",
       [](auto& f) {
         // With file 2 gone and file 0's TotalDigits set below its Blocksize, file 0 claims to end
         // the set while file 1 still follows it.
         f.pop_back();
         replace(f[0], "TotalDigits:\t0", "TotalDigits:\t999999");
       },
       0,
       "it holds 999999 digits, fewer than its Blocksize 1000000, so it ends the set, yet BlockID 1 is given "
       "too"},
      {"too few words", [](auto& f) { f[2].resize(213 + 8 * 26'316 - 1); }, 2,
       "it holds 26315 whole words after its header, where its 500000 digits need 26316 (the file is "
       "truncated)"},
      {"a word of 10^19", [&](auto& f) { put_word(f[1], 207 + 8 * 1000, ten_to_19); }, 1,
       "byte offset 8207: the .ycd word 10000000000000000000 is no group of 19 decimal digits (it is 10^19 "
       "or "
       "more)"},
      {"the last word needed, bad", [&](auto& f) { put_word(f[2], 213 + 8 * 26'315, UINT64_MAX); }, 2,
       "byte offset 210733: the .ycd word 18446744073709551615 is no group of 19 decimal digits (it is 10^19 "
       "or "
       "more)"},
      {"first digits other than FirstDigits", [&](auto& f) { put_word(f[0], 207, 0); }, 0,
       "its words disagree with its FirstDigits at digit 1 after the point"},
  };
  for (const damage& d : damages) {
    // A copy, so the cached fixtures stay whole for the next case.
    std::vector<std::string> files = fixture_set("dec");
    d.make(files);
    try {
      decode_set(files);
      // A non-fatal failure, so the remaining cases still run after a damage that was read.
      ADD_FAILURE() << d.name << ": read";
    } catch (const pidromes::scan_error& e) {
      EXPECT_EQ(e.what(), d.message) << d.name;
      EXPECT_EQ(e.input().value_or(SIZE_MAX), d.file) << d.name;
    }
  }
}

TEST(YcdSet, WordsPastTheDigitsAreNotData) {
  std::vector<std::string> files = fixture_set("dec");
  const std::vector<uint8_t> digits = decode_set(files);
  // Just past file 0's words, and at the end of file 2's padding.
  put_word(files[0], 207 + 8 * 52'632, UINT64_MAX);
  // The last 8 bytes of file 2 are padding after its words, and even a word value that no 19
  // digits can give there must not be refused.
  put_word(files[2], files[2].size() - 8, 10'000'000'000'000'000'000ULL);
  EXPECT_EQ(decode_set(files), digits);
}

TEST(YcdHeader, EntriesWithOrWithoutBlankLinesInAnyOrder) {
  const std::string bare =
      "#Compressed Digit "
      "File\r\nBlockID:\t2\r\nFileVersion:\t1.1.0\r\nBase:\t16\r\nFirstDigits:\t3.243F6A\r\n"
      "TotalDigits:\t50\r\nBlocksize:\t20\r\nEndHeader\r\n\r\n";
  // The NUL ends the header, and the 16 bytes after it stand for the words.
  const std::string file = bare + std::string(1, '\0') + std::string(16, 'x');
  const ycd_header header = read_ycd_header(bytes_of(file), 0);
  EXPECT_EQ(header.base, 16U);
  EXPECT_EQ(header.first_digits, "3.243F6A");
  EXPECT_EQ(header.leading_digits, (std::vector<uint8_t>{2, 4, 3, 15, 6, 10}));
  // Words start right after the NUL byte.
  EXPECT_EQ(header.words_start, bare.size() + 1);
  // BlockID 2 with Blocksize 20 starts at digit 40, and TotalDigits 50 leaves 10 digits, which fit
  // in one 16-digit word.
  EXPECT_EQ(header.first_digit, 40U);
  EXPECT_EQ(header.digits, 10U);
  EXPECT_EQ(header.words(), 1U);
  // looks_like_ycd accepts the complete header and refuses plain digit text and a file cut short
  // inside the header's first line.
  EXPECT_TRUE(pidromes::detail::looks_like_ycd(bytes_of(file)));
  EXPECT_FALSE(pidromes::detail::looks_like_ycd(bytes_of("3.14159")));
  EXPECT_FALSE(pidromes::detail::looks_like_ycd(bytes_of("#Compressed")));
}

}  // namespace
