// Decoding digit files, whole and cut into pieces at every byte: the
// integer part and white space may be split across reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "digit_decoder.h"
#include "pidromes/failure.h"
#include "vector_code_fixture.h"

namespace {

struct decoding {
  std::string bytes;
  unsigned base;
  bool raw;
  std::string symbols;  // each symbol as a character: its value + '0', or the raw byte
  std::string error;    // what() when the file is refused, else empty
};

// Decodes `bytes` handed over in pieces of `piece` bytes (0: whole), taking
// at most `wanted` symbols. Returns the symbols as characters, or "error: "
// and the message.
std::string decoded(const decoding& d, std::size_t piece, std::size_t wanted = SIZE_MAX) {
  pidromes::digit_decoder decoder(d.base, d.raw);
  std::vector<uint8_t> out;
  const std::vector<uint8_t> bytes(d.bytes.begin(), d.bytes.end());
  const std::size_t step = piece == 0 ? bytes.size() + 1 : piece;
  // Room for exactly what the contract asks, so that a write past it is caught under AddressSanitizer.
  const auto take = [&](std::span<const uint8_t> some, bool last) {
    std::vector<uint8_t> room(some.size() + pidromes::digit_decoder::most_held);
    const std::size_t left = wanted - out.size();
    const std::size_t got = last ? decoder.finish(room, left) : decoder.decode(some, room, left);
    EXPECT_LE(got, left);
    out.insert(out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(got));
  };
  try {
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      take(std::span<const uint8_t>(bytes).subspan(at, std::min(step, bytes.size() - at)), false);
    }
    take({}, true);
  } catch (const pidromes::scan_error& e) {
    // The byte at fault is given as a number too, the one the message names.
    EXPECT_TRUE(e.offset().has_value()) << e.what();
    EXPECT_EQ(std::string(e.what()).rfind("byte offset " + std::to_string(e.offset().value_or(0)) + ": ", 0),
              0U)
        << e.what();
    return std::string("error: ") + e.what();
  }
  std::string text;
  for (const uint8_t s : out) text += d.raw ? static_cast<char>(s) : static_cast<char>('0' + s);
  return text;
}

TEST(DigitDecoder, DecodesWholeAndInEveryPieceSize) {
  const std::string sixty_three(63, '1');
  const std::vector<decoding> cases = {
      {"3.14159", 10, false, "14159", ""},
      {"3.1415 92653\n58979\r\n3", 10, false, "141592653589793", ""},
      {"14159", 10, false, "14159", ""},  // no integer part
      {"", 10, false, "", ""},
      {"3.", 10, false, "", ""},
      {"-12.5", 10, false, "5", ""},  // a sign and digits before the point are skipped
      {"+7.25", 10, false, "25", ""},
      // A digit of another base before the point is the integer part's
      // fault: no other base would read the digits after it as they are.
      {"hello.1221", 10, false, "",
       "byte offset 0: 'h' is not a base-10 digit: an integer part must be written in base 10, or left out"},
      {"3.0101", 2, false, "",
       "byte offset 0: '3' is not a base-2 digit: an integer part must be written in base 2 (3 is 11), or "
       "left out"},
      {"-19.0", 9, false, "",
       "byte offset 2: '9' is not a base-9 digit: an integer part must be written in base 9 (9 is 10), or "
       "left out"},
      {"11.0101", 2, false, "0101", ""},
      {"3", 2, false, "",
       "byte offset 0: '3' is not a base-2 digit (--base 4 would read it)"},  // no point: digits
      {"1x%.5", 10, false, "", "byte offset 1: 'x' is not a base-10 digit (--base 34 would read it)"},
      {"%PDF-1.4", 10, false, "", "byte offset 0: '%' is not a base-10 digit"},
      {"3-.1", 10, false, "", "byte offset 1: '-' is not a base-10 digit"},  // a sign comes first
      {"3.5 -1", 10, false, "", "byte offset 4: '-' is not a base-10 digit"},
      {"1f.c", 16, false, "<", ""},  // digits of the base before the point; 12 written as '0' + 12
      // White space before the integer part is skipped, within the 64 bytes it must end in.
      {" 3.14", 10, false, "14", ""},
      {"\r\n\t +3.14", 10, false, "14", ""},
      {"\n\n1415", 10, false, "1415", ""},
      {" 3.0101", 2, false, "",
       "byte offset 1: '3' is not a base-2 digit: an integer part must be written in base 2 (3 is 11), or "
       "left out"},
      {"\n%PDF-1.4", 10, false, "", "byte offset 1: '%' is not a base-10 digit"},
      {"\n3-.1", 10, false, "", "byte offset 2: '-' is not a base-10 digit"},
      // append(), not +: g++ 12 at -O1 wrongly warns that + on a temporary writes out of bounds.
      {std::string(62, ' ').append("3.14"), 10, false, "14", ""},  // the point is byte 64
      {std::string(63, ' ').append("3.14"), 10, false, "", "byte offset 64: '.' is not a base-10 digit"},
      {" 3 .14", 10, false, "", "byte offset 3: '.' is not a base-10 digit"},
      {sixty_three + ".5", 10, false, "5", ""},  // the point is byte 64
      {sixty_three + "1.5", 10, false, "", "byte offset 64: '.' is not a base-10 digit"},
      {"3.14.15", 10, false, "", "byte offset 4: '.' is not a base-10 digit"},
      {"3.1a", 10, false, "", "byte offset 3: 'a' is not a base-10 digit (--base 11 would read it)"},
      {"3.12\x01", 10, false, "", "byte offset 4: byte 0x01 is not a base-10 digit"},
      {"2.1fFa0", 16, false, "1??:0", ""},  // 1, 15, 15, 10, 0 written as '0' + value
      {"0.101 1", 2, false, "1011", ""},
      {"0.102", 2, false, "", "byte offset 4: '2' is not a base-2 digit (--base 3 would read it)"},
      {"3.1\n4", 10, true, "1\n4", ""},  // raw: the first two bytes go, every other byte stays
      {"x", 10, true, "", ""},
  };
  for (const decoding& d : cases) {
    const std::string expected = d.error.empty() ? d.symbols : "error: " + d.error;
    for (std::size_t piece = 0; piece <= d.bytes.size(); ++piece) {
      EXPECT_EQ(decoded(d, piece), expected) << "bytes \"" << d.bytes << "\" in pieces of " << piece;
    }
  }
}

// Past the symbols wanted the bytes are not looked at: a bad byte there is
// none of the decoder's business, one before is still refused.
TEST(DigitDecoder, StopsAtTheSymbolsWanted) {
  const std::vector<std::pair<decoding, std::size_t>> cases = {
      {{"3.1415x", 10, false, "1415", ""}, 4},
      {{"3.14 15\n9x", 10, false, "141", ""}, 3},
      {{"3.1x415", 10, false, "", "byte offset 3: 'x' is not a base-10 digit (--base 34 would read it)"}, 2},
      {{"3.14159", 10, true, "14", ""}, 2},
      {{"3.14159", 10, false, "", ""}, 0},
  };
  for (const auto& [d, wanted] : cases) {
    const std::string expected = d.error.empty() ? d.symbols : "error: " + d.error;
    for (std::size_t piece = 0; piece <= d.bytes.size(); ++piece) {
      EXPECT_EQ(decoded(d, piece, wanted), expected) << "bytes \"" << d.bytes << "\" in pieces of " << piece;
    }
  }
}

// Several files decoded as one stream, next_file() between them: cut at
// every byte, the symbols are the whole file's, and a refused byte is
// placed in the file that holds it, at its offset there, even when it was
// held back with an integer part that began in an earlier file.
TEST(DigitDecoder, FilesCutAnywhereDecodeAsOneStream) {
  const std::vector<decoding> cases = {
      {"3.1415 92653\r\n58979", 10, false, "14159265358979", ""},
      {"-12.5", 10, false, "5", ""},
      {"3.1\n4", 10, true, "1\n4", ""},
      {"0.101 1", 2, false, "1011", ""},
      {std::string(70, '1'), 10, false, std::string(70, '1'), ""},
      {"-12 3", 10, false, "", "byte offset 0: '-' is not a base-10 digit"},
      {"31415 .9", 10, false, "", "byte offset 6: '.' is not a base-10 digit"},
      {"\n 3.1415", 10, false, "1415", ""},
      {std::string(64, '3').append(".14"), 10, false, "", "byte offset 64: '.' is not a base-10 digit"},
      {"3.14.15", 10, false, "", "byte offset 4: '.' is not a base-10 digit"},
  };
  for (const decoding& d : cases) {
    const uint64_t bad_at =
        d.error.empty() ? 0 : std::stoull(d.error.substr(std::string("byte offset ").size()));
    for (std::size_t cut = 0; cut <= d.bytes.size(); ++cut) {
      std::string expected = d.symbols;
      std::size_t expected_file = 0;
      if (!d.error.empty()) {
        // The bad byte's file, and its offset there.
        expected_file = bad_at >= cut ? 1 : 0;
        const uint64_t offset = bad_at - (expected_file == 1 ? cut : 0);
        expected = "error: byte offset " + std::to_string(offset) + d.error.substr(d.error.find(':')) +
                   " in file " + std::to_string(expected_file);
      }
      pidromes::digit_decoder decoder(d.base, d.raw);
      std::string got;
      const auto take = [&](std::span<const uint8_t> some, bool last) {
        std::vector<uint8_t> room(some.size() + pidromes::digit_decoder::most_held);
        const std::size_t n = last ? decoder.finish(room, SIZE_MAX) : decoder.decode(some, room, SIZE_MAX);
        for (std::size_t i = 0; i < n; ++i)
          got += d.raw ? static_cast<char>(room[i]) : static_cast<char>('0' + room[i]);
      };
      const std::vector<uint8_t> bytes(d.bytes.begin(), d.bytes.end());
      try {
        take(std::span<const uint8_t>(bytes).first(cut), false);
        decoder.next_file();
        take(std::span<const uint8_t>(bytes).subspan(cut), false);
        take({}, true);
      } catch (const pidromes::scan_error& e) {
        got = std::string("error: ") + e.what() + " in file " + std::to_string(e.input().value_or(0));
      }
      EXPECT_EQ(got, expected) << "bytes \"" << d.bytes << "\" cut at " << cut;
    }
  }
}

// Every vector code the build holds against a plain decoder written here,
// on generated files: digits of bases 2 to 16, white space from none to
// dense (groups of ten, CR LF lines, anything), now and then a bad byte,
// handed over in random pieces with a random number of symbols wanted.
using DigitDecoderVectorCode = each_vector_code;

// "1." then the body: symbols as characters, or "error at N" for the first
// byte that is no digit of `base` nor white space, among those looked at.
std::string plainly_decoded(const std::string& file, unsigned base, std::size_t wanted) {
  std::string symbols;
  for (std::size_t i = 2; i < file.size() && symbols.size() < wanted; ++i) {
    const char c = file[i];
    unsigned value = 99;
    if (c >= '0' && c <= '9') value = static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'z') value = static_cast<unsigned>(c - 'a') + 10;
    if (value < base) {
      symbols += static_cast<char>('0' + value);
    } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      return "error at " + std::to_string(i);
    }
  }
  return symbols;
}

TEST_P(DigitDecoderVectorCode, AgreesWithPlainDecoding) {
  std::minstd_rand generator(7);
  const std::string white = " \t\r\n";
  for (int trial = 0; trial < 400; ++trial) {
    const auto base = static_cast<unsigned>(2 + generator() % 15);
    const std::size_t length = generator() % 3000;
    const int spacing = trial % 4;  // none, groups of ten, CR LF lines, anything
    std::string file = "1.";
    for (std::size_t i = 0; i < length; ++i) {
      if (spacing == 1 && i % 11 == 10) {
        file += ' ';
      } else if (spacing == 2 && i % 102 >= 100) {
        file += i % 102 == 100 ? '\r' : '\n';
      } else if (spacing == 3 && generator() % 5 == 0) {
        file += white[generator() % 4];
      } else {
        const auto value = static_cast<unsigned>(generator() % base);
        file += static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
      }
    }
    if (length > 0 && trial % 3 == 0) file[2 + generator() % length] = "x.-\x01"[generator() % 4];
    const std::size_t wanted = trial % 5 == 0 ? generator() % (length + 1) : SIZE_MAX;
    const std::string expected = plainly_decoded(file, base, wanted);
    std::string got = decoded({file, base, false, "", ""}, 1 + generator() % 700, wanted);
    if (got.rfind("error: byte offset ", 0) == 0) got = "error at " + got.substr(19, got.find(':', 19) - 19);
    ASSERT_EQ(got, expected) << "trial " << trial << " base " << base << " file " << file;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, DigitDecoderVectorCode,
                         testing::ValuesIn(pidromes::vector_code_built()), vector_code_name);

}  // namespace
