/*
 * Builds the deterministic digit streams that the tests check against reference counts: each
 * generator seeds its own std::mt19937, so one seed always gives the same symbols. random_stream
 * supplies background digits, and plant_mirror and plant_run overwrite stretches of a stream in
 * place. palindrome_copies and edge_streams combine these so that palindromes land on chosen
 * positions. fibonacci_word and thue_morse_word give binary words, which word_pieces recolours
 * into decimal pieces.
 */
#include "generated_streams.h"

#include <algorithm>
#include <bit>
#include <random>

std::vector<uint8_t> random_stream(uint32_t seed, std::size_t n, unsigned base) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> symbols(n);
  // Each symbol is a draw reduced modulo base, so base must be at least 1.
  for (uint8_t& s : symbols) s = static_cast<uint8_t>(generator() % base);
  return symbols;
}

// Each word is the previous one followed by the one before it: {a} and {a,b} give aba, then abaab,
// then abaababa; the word grows until it holds n symbols.
std::vector<uint8_t> fibonacci_word(std::size_t n, uint8_t a, uint8_t b) {
  std::vector<uint8_t> shorter = {a};
  std::vector<uint8_t> word = {a, b};
  while (word.size() < n) {
    std::vector<uint8_t> next = word;
    next.insert(next.end(), shorter.begin(), shorter.end());
    shorter = std::move(word);
    word = std::move(next);
  }
  // Cuts the last concatenation back to n symbols, so n = 0 gives an empty word and n = 1 gives
  // {a}.
  word.resize(n);
  return word;
}

std::vector<uint8_t> thue_morse_word(std::size_t n) {
  std::vector<uint8_t> word(n);
  // Symbol i is the parity of the set bits of i: 0 1 1 0 1 0 0 1 for i = 0 to 7.
  for (std::size_t i = 0; i < n; ++i) word[i] = static_cast<uint8_t>(std::popcount(i) % 2);
  return word;
}

std::vector<uint8_t> word_pieces(uint32_t seed, std::size_t n, std::size_t piece,
                                 const std::vector<uint8_t>& word) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> symbols;
  for (std::size_t at = 0; symbols.size() < n; at += piece) {
    const auto a = static_cast<uint8_t>(generator() % 10);
    // b is never a: a + 1 + (0 to 8) stays within the next nine digits mod 10, e.g. a = 4 with a
    // draw of 8 gives b = 3.
    const auto b = static_cast<uint8_t>((a + 1 + generator() % 9) % 10);
    // Once at passes the end of word, nothing is copied and only the 1 to 3 filler digits below
    // are added, so the loop still ends.
    for (std::size_t i = at; i < at + piece && i < word.size(); ++i) symbols.push_back(word[i] == 0 ? a : b);
    for (std::size_t i = 1 + generator() % 3; i > 0; --i)
      symbols.push_back(static_cast<uint8_t>(generator() % 10));
  }
  // The last piece or filler can overshoot n, so the stream is cut back to exactly n.
  symbols.resize(n);
  return symbols;
}

std::vector<uint8_t> growing_runs(std::size_t n) {
  std::vector<uint8_t> symbols;
  for (std::size_t k = 1; symbols.size() < n; ++k)
    symbols.insert(symbols.end(), k, static_cast<uint8_t>(k % 10));
  symbols.resize(n);
  return symbols;
}

std::vector<uint8_t> palindrome_copies(uint32_t seed, std::size_t n, std::size_t size) {
  std::vector<uint8_t> palindrome = random_stream(seed, size, 10);
  // Mirrors the first size/2 digits onto the next size/2, so an even size gives a full palindrome,
  // e.g. 200 digits, 100 to 199 copying 99 down to 0; an odd size keeps its last digit random.
  plant_mirror(palindrome, size / 2, size / 2);
  std::vector<uint8_t> symbols(n);
  // Repeats the palindrome with period size, so size must be positive whenever n is.
  for (std::size_t i = 0; i < n; ++i) symbols[i] = palindrome[i % size];
  return symbols;
}

void plant_mirror(std::vector<uint8_t>& symbols, std::size_t centre, std::size_t half) {
  // The bounds keep centre - 1 - i from going below 0 and centre + i inside the vector: centre 5,
  // half 3 sets positions 5, 6, 7 from 4, 3, 2.
  for (std::size_t i = 0; i < half && i < centre && centre + i < symbols.size(); ++i)
    symbols[centre + i] = symbols[centre - 1 - i];
}

void plant_run(std::vector<uint8_t>& symbols, std::size_t start, std::size_t length, uint8_t digit) {
  for (std::size_t i = start; i < start + length && i < symbols.size(); ++i) symbols[i] = digit;
}

std::vector<generated_stream> edge_streams(uint32_t seed, std::size_t n,
                                           const std::vector<std::size_t>& edges) {
  std::vector<generated_stream> streams;
  // Each stream draws its background from its own seed offset (seed + base, + 2 base, + 3 base,
  // and seed + 7 below), so the nine streams differ, while this one generator places the planted
  // pieces.
  std::mt19937 generator(seed);
  for (const unsigned base : {10U, 2U}) {
    const std::string b = " base " + std::to_string(base);
    streams.push_back({"random" + b, random_stream(seed + base, n, base), base});
    // Mirrors centred on each edge, just before and just after it, of
    // halves shorter and far longer than the space between edges.
    generated_stream mirrors{"mirrors at the edges" + b, random_stream(seed + 2 * base, n, base), base};
    for (const std::size_t edge : edges) {
      const std::size_t half = 1 + generator() % (n / 3 + 1);
      // The mirror's centre falls at edge - 1, edge or edge + 1, so the palindrome straddles the
      // edge on either side.
      plant_mirror(mirrors.symbols, edge + generator() % 3 - 1, half);
    }
    streams.push_back(std::move(mirrors));
    // Runs of one digit starting before each edge, and a mirror of an odd
    // length (a centre symbol between the halves) across the last.
    generated_stream runs{"runs across the edges" + b, random_stream(seed + 3 * base, n, base), base};
    for (const std::size_t edge : edges) {
      const std::size_t length = 2 + generator() % (n / 4 + 1);
      // The run starts length/2 before the edge, clipped at 0: edge 300 with length 41 covers 280
      // to 320.
      plant_run(runs.symbols, edge > length / 2 ? edge - length / 2 : 0, length,
                static_cast<uint8_t>(generator() % base));
    }
    if (!edges.empty() && edges.back() + 1 < n) {
      const std::size_t centre = edges.back();
      // An odd mirror: position centre keeps its symbol and centre + i copies centre - i for i up
      // to n/3. With centre 900 and n 1200, positions 901 to 1199 copy 899 down to 601.
      for (std::size_t i = 1; i <= n / 3 && i <= centre && centre + i < n; ++i)
        runs.symbols[centre + i] = runs.symbols[centre - i];
    }
    streams.push_back(std::move(runs));
  }
  // A stretch repeating a short period around the middle edge, and
  // Fibonacci words, whose long palindromes nest everywhere.
  generated_stream periodic{"periodic stretch", random_stream(seed + 7, n, 10), 10};
  const std::size_t middle = edges.empty() ? n / 2 : edges[edges.size() / 2];
  const std::vector<uint8_t> period = {3, 1, 4, 1, 3};
  // Covers middle ± n/4, clipped to the stream. The pattern is indexed by absolute position i mod
  // 5, not from the stretch's start: for n 1200 and middle 600, positions 300 to 899.
  for (std::size_t i = middle > n / 4 ? middle - n / 4 : 0; i < std::min(n, middle + n / 4); ++i)
    periodic.symbols[i] = period[i % period.size()];
  streams.push_back(std::move(periodic));
  // The same word in base 2 over 0 and 1, and below in base 10 over 5 and 7.
  streams.push_back({"Fibonacci word", fibonacci_word(n), 2});
  streams.push_back({"Fibonacci word of 5 and 7", fibonacci_word(n, 5, 7), 10});
  return streams;
}
