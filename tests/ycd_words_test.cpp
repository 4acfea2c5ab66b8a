// The word decoder of .ycd files against a plain one (a value written out
// by dividing by the base), on random words, every edge of the value range
// and of the parts the vector code splits a word into, every length of a
// partly used last word after any count of whole words, bad words in every
// lane, words at every alignment and words read into the end of the room
// their digits are written to: with each vector code this processor runs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "pidromes/failure.h"
#include "vector_code_fixture.h"
#include "ycd_words.h"

namespace {

using pidromes::detail::decode_ycd_words;
using pidromes::detail::no_bad_word;

constexpr uint64_t ten_to_8 = 100'000'000;
constexpr uint64_t ten_to_16 = ten_to_8 * ten_to_8;
constexpr uint64_t ten_to_19 = 10'000'000'000'000'000'000ULL;

using YcdWordsVectorCode = each_vector_code;

unsigned per_word(unsigned base) { return base == 10 ? 19 : 16; }

// The digits of `words`, plainly: each value divided by the base again and
// again, the remainders read backwards. Returns no_bad_word or the byte
// offset of the first word that is too large to be one.
std::size_t plain_decode(const std::vector<uint64_t>& words, unsigned base, std::size_t digits,
                         std::vector<uint8_t>& out) {
  out.clear();
  for (std::size_t w = 0; out.size() < digits; ++w) {
    uint64_t v = words[w];
    if (base == 10 && v >= ten_to_19) return 8 * w;
    std::vector<uint8_t> word(per_word(base));
    for (std::size_t i = word.size(); i-- > 0;) {
      word[i] = static_cast<uint8_t>(v % base);
      v /= base;
    }
    for (std::size_t i = 0; i < word.size() && out.size() < digits; ++i) out.push_back(word[i]);
  }
  return no_bad_word;
}

// Decodes `words` laid out from byte `shift` of a buffer, into room for
// exactly `digits` between guard bytes that must stay untouched.
std::size_t fast_decode(const std::vector<uint64_t>& words, unsigned base, std::size_t digits,
                        std::size_t shift, std::vector<uint8_t>& out) {
  std::vector<uint8_t> bytes(shift + 8 * words.size());
  for (std::size_t w = 0; w < words.size(); ++w) {
    for (std::size_t b = 0; b < 8; ++b) bytes[shift + 8 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
  }
  constexpr std::size_t guard = 32;
  std::vector<uint8_t> room(digits + 2 * guard, 0xAA);
  const std::size_t bad = decode_ycd_words(std::span<const uint8_t>(bytes).subspan(shift), base,
                                           std::span<uint8_t>(room).subspan(guard, digits), digits);
  for (std::size_t i = 0; i < guard; ++i) {
    EXPECT_EQ(room[i], 0xAA) << "written before the digits";
    EXPECT_EQ(room[guard + digits + i], 0xAA) << "written past the digits";
  }
  out.assign(room.begin() + guard, room.begin() + static_cast<std::ptrdiff_t>(guard + digits));
  return bad;
}

std::vector<uint64_t> edge_words(unsigned base) {
  std::vector<uint64_t> words = {0, 1, 9, 10, 11, 99, 100, 12345678901234567ULL};
  if (base == 10) {
    for (uint64_t p = 1; p <= ten_to_19 / 10; p *= 10) {
      words.push_back(p);
      words.push_back(p - 1);
      words.push_back(p * 9 + (p - 1));  // all nines: 10p - 1
      words.push_back(p + 1);
    }
    words.push_back(ten_to_19 - 1);
    words.push_back(9'999'999'999'999'999'998ULL);
    words.push_back(1'000'000'000'000'000'000ULL);  // a leading 1, then zeros
    // The parts the vector code splits a word into (3, 8 and 8 digits, the
    // 8 in halves of 4) at their edges, in every combination.
    for (const uint64_t top : {0U, 1U, 99U, 100U, 998U, 999U}) {
      for (const uint64_t middle : std::initializer_list<uint64_t>{0, 1, 9'999, 10'000, ten_to_8 - 1}) {
        for (const uint64_t low : std::initializer_list<uint64_t>{0, 1, 9'999, 10'000, ten_to_8 - 1}) {
          words.push_back(top * ten_to_16 + middle * ten_to_8 + low);
        }
      }
    }
  } else {
    for (int bit = 0; bit < 64; ++bit) {
      words.push_back(uint64_t{1} << bit);
      words.push_back((uint64_t{1} << bit) - 1);
    }
    words.push_back(UINT64_MAX);
    words.push_back(0x0123456789ABCDEFULL);
    words.push_back(0xFEDCBA9876543210ULL);
  }
  return words;
}

TEST_P(YcdWordsVectorCode, MatchesPlainDecodingOnEdgeAndRandomWords) {
  std::mt19937_64 random(22);
  for (const unsigned base : {10U, 16U}) {
    std::vector<uint64_t> words = edge_words(base);
    std::uniform_int_distribution<uint64_t> any(0, base == 10 ? ten_to_19 - 1 : UINT64_MAX);
    std::uniform_int_distribution<int> down(1, 63);
    std::uniform_int_distribution<uint64_t> near(1, 1000);
    for (int i = 0; i < 20000; ++i) {
      // Short values too: uniform ones nearly all have 19 digits; and the
      // largest, whose quotients by 10^8 the vector code corrects most.
      const uint64_t v = any(random);
      words.push_back(i % 3 == 0   ? v
                      : i % 3 == 1 ? v >> down(random)
                                   : (base == 10 ? ten_to_19 : 0) - near(random));
    }
    const std::size_t digits = words.size() * per_word(base);
    std::vector<uint8_t> want;
    std::vector<uint8_t> got;
    ASSERT_EQ(plain_decode(words, base, digits, want), no_bad_word);
    for (std::size_t shift = 0; shift < 8; ++shift) {
      ASSERT_EQ(fast_decode(words, base, digits, shift, got), no_bad_word);
      ASSERT_EQ(got, want) << "base " << base << ", words from byte " << shift;
    }
  }
}

TEST_P(YcdWordsVectorCode, PartlyUsedLastWordGivesItsLeadingDigits) {
  std::mt19937_64 random(7);
  for (const unsigned base : {10U, 16U}) {
    std::uniform_int_distribution<uint64_t> any(0, base == 10 ? ten_to_19 - 1 : UINT64_MAX);
    for (const uint64_t last :
         {uint64_t{0}, base == 10 ? ten_to_19 - 1 : UINT64_MAX, any(random), any(random)}) {
      // Whole words before it: none, a few, and about one or two registers of the widest.
      for (const std::size_t whole : {0U, 1U, 2U, 3U, 7U, 8U, 9U, 15U, 16U, 17U, 31U, 33U}) {
        std::vector<uint64_t> words;
        for (std::size_t i = 0; i < whole; ++i) words.push_back(any(random));
        words.push_back(last);
        // Words after those the digits need are not data: not even valid ones.
        words.push_back(UINT64_MAX);
        for (std::size_t used = 1; used < per_word(base); ++used) {
          const std::size_t digits = whole * per_word(base) + used;
          std::vector<uint8_t> want;
          std::vector<uint8_t> got;
          ASSERT_EQ(plain_decode(words, base, digits, want), no_bad_word);
          ASSERT_EQ(fast_decode(words, base, digits, whole % 8, got), no_bad_word);
          ASSERT_EQ(got, want) << "base " << base << ", " << used << " digits of the last word " << last;
        }
      }
    }
  }
}

TEST_P(YcdWordsVectorCode, FirstBadWordNeededIsFoundAndNamed) {
  struct bad_case {
    std::vector<uint64_t> words;
    std::size_t digits;
    std::size_t bad;  // byte offset, or no_bad_word
  };
  const uint64_t fine = 3'141'592'653'589'793'238ULL;
  const std::vector<bad_case> cases = {
      {{ten_to_19}, 19, 0},
      {{UINT64_MAX}, 19, 0},
      {{fine, ten_to_19}, 38, 8},
      {{fine, fine, ten_to_19 + 12345, ten_to_19}, 76, 16},
      {{fine, UINT64_MAX}, 20, 8},  // a partly used word must still be a group of 19 digits
      {{fine, ten_to_19 - 1, UINT64_MAX}, 38, no_bad_word},  // past the digits: not looked at
      {{fine, UINT64_MAX}, 19, no_bad_word},
      {{fine, fine}, 0, no_bad_word},
  };
  for (const bad_case& c : cases) {
    std::vector<uint8_t> got;
    std::vector<uint8_t> want;
    EXPECT_EQ(fast_decode(c.words, 10, c.digits, 3, got), c.bad) << c.digits << " digits";
    EXPECT_EQ(plain_decode(c.words, 10, c.digits, want), c.bad);
    if (c.bad == no_bad_word) {
      EXPECT_EQ(got, want);
    }
  }
  // Every value is a word of base 16.
  std::vector<uint8_t> out;
  EXPECT_EQ(fast_decode({UINT64_MAX, ten_to_19}, 16, 32, 0, out), no_bad_word);

  // A bad word in every lane of a register, and in the one after: the
  // first found, and none among words the digits don't need.
  std::mt19937_64 random(5);
  std::uniform_int_distribution<uint64_t> any(0, ten_to_19 - 1);
  std::uniform_int_distribution<uint64_t> too_big(ten_to_19, UINT64_MAX);
  for (const std::size_t n : {9U, 17U, 40U}) {
    for (std::size_t at = 0; at < n; ++at) {
      std::vector<uint64_t> words(n);
      for (uint64_t& w : words) w = any(random);
      words[at] = at % 3 == 0 ? ten_to_19 : at % 3 == 1 ? UINT64_MAX : too_big(random);
      if (at + 2 < n) words[at + 2] = ten_to_19;  // a later one is not named
      std::vector<uint8_t> got;
      EXPECT_EQ(fast_decode(words, 10, 19 * n, at % 8, got), 8 * at) << n << " words, bad at " << at;
      EXPECT_EQ(fast_decode(words, 10, 19 * at, at % 8, got), no_bad_word) << n << " words, bad at " << at;
      std::vector<uint8_t> want;
      plain_decode(words, 10, 19 * at, want);
      EXPECT_EQ(got, want);
    }
  }
}

// Decodes `words` read into the end of the room for their digits, over
// them, as a window of the scan does; `bad` as the decoder returns it. The
// word it names must be intact.
std::vector<uint8_t> decode_over_words(const std::vector<uint64_t>& words, unsigned base, std::size_t digits,
                                       std::size_t& bad) {
  const std::size_t room = words.size() * per_word(base);
  std::vector<uint8_t> buffer(room);
  const std::size_t start = room - 8 * words.size();
  for (std::size_t w = 0; w < words.size(); ++w) {
    for (std::size_t b = 0; b < 8; ++b) buffer[start + 8 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
  }
  const std::span<uint8_t> all(buffer);
  bad = decode_ycd_words(all.subspan(start), base, all.first(digits), digits);
  if (bad != no_bad_word) {
    uint64_t named = 0;
    for (std::size_t b = 0; b < 8; ++b) named |= uint64_t{buffer[start + bad + b]} << (8 * b);
    EXPECT_EQ(named, words[bad / 8]) << "the bad word was written over";
  }
  buffer.resize(digits);
  return buffer;
}

TEST_P(YcdWordsVectorCode, DigitsWrittenOverTheirWordsAtTheEndOfTheRoom) {
  std::mt19937_64 random(11);
  for (const unsigned base : {10U, 16U}) {
    std::uniform_int_distribution<uint64_t> any(0, base == 10 ? ten_to_19 - 1 : UINT64_MAX);
    for (std::size_t n = 1; n <= 70; n += n < 40 ? 1 : 29) {
      std::vector<uint64_t> words(n);
      for (uint64_t& w : words) w = any(random);
      for (const std::size_t short_by : {std::size_t{0}, std::size_t{1}, std::size_t{per_word(base) - 1}}) {
        const std::size_t digits = n * per_word(base) - short_by;
        std::vector<uint8_t> want;
        ASSERT_EQ(plain_decode(words, base, digits, want), no_bad_word);
        std::size_t bad = 0;
        const std::vector<uint8_t> got = decode_over_words(words, base, digits, bad);
        ASSERT_EQ(bad, no_bad_word);
        ASSERT_EQ(got, want) << "base " << base << ", " << n << " words, " << digits << " digits";
      }
      if (base == 10) {
        for (const std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
          std::vector<uint64_t> damaged = words;
          damaged[at] = ten_to_19 + at;
          std::size_t bad = 0;
          decode_over_words(damaged, base, n * 19, bad);
          EXPECT_EQ(bad, 8 * at) << n << " words";
        }
      }
    }
  }
}

TEST(YcdWords, RefusalNamesFileByteOffsetAndWord) {
  std::vector<uint8_t> bytes(24, 0);
  const uint64_t bad = ten_to_19 + 7;
  for (std::size_t b = 0; b < 8; ++b) bytes[16 + b] = static_cast<uint8_t>(bad >> (8 * b));
  std::vector<uint8_t> out(57);
  try {
    decode_ycd_words(bytes, 10, out, 57, 4, 1000);
    FAIL() << "a word of 10^19 + 7 was decoded";
  } catch (const pidromes::scan_error& e) {
    EXPECT_STREQ(
        e.what(),
        "byte offset 1016: the .ycd word 10000000000000000007 is no group of 19 decimal digits (it is "
        "10^19 or more)");
    EXPECT_EQ(e.input().value_or(SIZE_MAX), 4U);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, YcdWordsVectorCode, testing::ValuesIn(pidromes::vector_code_built()),
                         vector_code_name);

}  // namespace
