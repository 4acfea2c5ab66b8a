// Digit streams made to stress the engine's edges: random digits of base 10
// and 2, long mirrors and runs of one digit planted where they straddle a
// chosen position (a cut, a round's end, the edge of the history kept),
// periodic stretches and Fibonacci words, whose palindromes are long
// everywhere. Deterministic for a seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct generated_stream {
  std::string name;  // for failure messages
  std::vector<uint8_t> symbols;
  unsigned base = 10;
};

// `n` digits below `base` from `seed`.
std::vector<uint8_t> random_stream(uint32_t seed, std::size_t n, unsigned base);

// The Fibonacci word 0 -> 01, 1 -> 0 over digits `a` and `b`, its first `n` symbols.
std::vector<uint8_t> fibonacci_word(std::size_t n, uint8_t a = 0, uint8_t b = 1);

// The Thue-Morse word over digits 0 and 1, its first `n` symbols.
std::vector<uint8_t> thue_morse_word(std::size_t n);

// Streams dense in long palindromes that are not periodic, of `n` digits:
// pieces of `piece` symbols read on along `word` (a Fibonacci or Thue-Morse
// word of 0 and 1), each written with a random pair of digits, 1 to 3
// random digits between two pieces.
std::vector<uint8_t> word_pieces(uint32_t seed, std::size_t n, std::size_t piece,
                                 const std::vector<uint8_t>& word);

// Runs of growing length: k copies of the digit k mod 10 for k = 1, 2, ...,
// the first `n` symbols.
std::vector<uint8_t> growing_runs(std::size_t n);

// Copies of one random palindrome of `size` digits, `n` symbols in all.
std::vector<uint8_t> palindrome_copies(uint32_t seed, std::size_t n, std::size_t size);

// Overwrites symbols[centre, centre + half) with the reverse of
// symbols[centre - half, centre): an even palindrome of 2 half symbols
// centred between positions centre - 1 and centre (clipped at the ends).
void plant_mirror(std::vector<uint8_t>& symbols, std::size_t centre, std::size_t half);

// Writes `length` copies of `digit` from `start` (clipped at the end).
void plant_run(std::vector<uint8_t>& symbols, std::size_t start, std::size_t length, uint8_t digit);

// A family of streams of about `n` symbols whose long palindromes straddle
// each of `edges` (positions), in both bases, with periodic stretches and
// Fibonacci words among them.
std::vector<generated_stream> edge_streams(uint32_t seed, std::size_t n,
                                           const std::vector<std::size_t>& edges);
