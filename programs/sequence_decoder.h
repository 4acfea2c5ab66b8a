// Decoding a byte_sequence from any byte where decoding needs nothing that
// came before: its start, or any byte past the integer part's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "byte_sequence.h"
#include "pidromes/digit_decoder.h"

// From byte settled_from on, every byte decodes on its own (the integer part,
// if any, lies within the first digit_decoder::most_held bytes, and raw
// mode skips only the first two), so a rank may start decoding there
// knowing nothing of the bytes before.
inline constexpr uint64_t settled_from = pidromes::digit_decoder::most_held;

// Reads and decodes the sequence in chunks, going from file to file as one
// stream (digit_decoder::next_file between them). Not copyable: owns its
// chunk; moves.
class sequence_decoder {
 public:
  // Bytes read per chunk at most.
  static constexpr std::size_t chunk_bytes = std::size_t{4} << 20;
  // Room decode() needs: a chunk and what the decoder may hold back.
  static constexpr std::size_t room_needed = chunk_bytes + pidromes::digit_decoder::most_held;

  // Decodes `bytes` from byte `from` on, which is 0 (a decoder that reads
  // the integer part) or >= settled_from. Throws std::bad_alloc.
  sequence_decoder(const byte_sequence& bytes, uint64_t from, unsigned base, bool raw);

  uint64_t byte() const { return byte_; }  // of the sequence: the next to be read
  bool settled() const { return decoder_.settled(); }
  // Whether the last byte of the sequence was decoded and the decoder ended.
  bool ended() const { return ended_; }

  // Reads the next chunk, at most up to byte `until` of the sequence, and
  // decodes it into `out` (out.size() >= room_needed): at most `wanted`
  // symbols, the rest of the chunk not looked at. Past the last byte it
  // ends the decoder, writing what it held back. Returns the symbols
  // written; 0 once byte() reached `until` (short of the end) or the end
  // was decoded. Throws pidromes::input_error whose file_index() is the
  // file of a bad byte or of a failed read, std::bad_alloc. O(chunk).
  std::size_t decode(std::span<uint8_t> out, std::size_t wanted, uint64_t until = UINT64_MAX);

 private:
  const byte_sequence* bytes_;
  pidromes::digit_decoder decoder_;
  std::size_t first_file_;  // the file the decoder started in: its file_index() counts from there
  std::size_t file_;
  uint64_t offset_;  // in file_
  uint64_t byte_;
  bool ended_ = false;
  std::vector<uint8_t> chunk_;
};
