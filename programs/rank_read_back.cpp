#include "rank_read_back.h"

#include <algorithm>
#include <string>

#include "pidromes/failure.h"
#include "sequence_decoder.h"

rank_read_back::rank_read_back(const byte_sequence& bytes, unsigned base, bool raw, uint64_t first_byte,
                               uint64_t first_digit)
    : bytes_(&bytes),
      base_(base),
      raw_(raw),
      behind_{{first_byte, first_digit}},
      ahead_{{first_byte, first_digit}} {}

void rank_read_back::note(uint64_t byte, uint64_t digits) {
  ahead_.push_back({byte, digits});
  if (ahead_.size() < 2 * dense_points) return;
  // Every other one of the older half goes (the first stays): a point's
  // distance to the next grows with its age, as reads reaching far back
  // are long anyway.
  std::size_t kept = 1;
  for (std::size_t i = 1; i < ahead_.size(); ++i) {
    if (i >= dense_points || i % 2 == 0) ahead_[kept++] = ahead_[i];
  }
  ahead_.resize(kept);
}

std::vector<std::pair<uint64_t, uint64_t>> rank_read_back::noted() const {
  std::vector<std::pair<uint64_t, uint64_t>> points;
  // The first is where the rank started, which it knows without a note.
  for (std::size_t i = 1; i < ahead_.size(); ++i) points.emplace_back(ahead_[i].byte, ahead_[i].digits);
  return points;
}

rank_read_back::point rank_read_back::point_before(uint64_t from) {
  std::vector<uint8_t> out;
  while (behind_.back().digits > from && behind_.back().byte > settled_from) {
    // Bytes past the integer part decode on their own, whatever came before.
    const point last = behind_.back();
    const uint64_t start = last.byte > settled_from + sequence_decoder::chunk_bytes
                               ? last.byte - sequence_decoder::chunk_bytes
                               : settled_from;
    if (out.empty()) out.resize(sequence_decoder::room_needed);
    sequence_decoder decoder(*bytes_, start, base_, raw_);
    uint64_t digits = 0;
    while (decoder.byte() < last.byte) digits += decoder.decode(out, SIZE_MAX, last.byte);
    if (digits > last.digits)
      throw pidromes::input_error("reading back found more digits than before: the file changed");
    behind_.push_back({start, last.digits - digits});
  }
  // The sequence's start, where the integer part is decoded again.
  if (behind_.back().digits > from) return {0, 0};
  const auto at =
      std::find_if(behind_.begin(), behind_.end(), [from](const point& p) { return p.digits <= from; });
  return *at;
}

void rank_read_back::read(uint64_t from, std::span<uint8_t> out) {
  point start{};
  if (from >= ahead_.front().digits) {
    const auto after = std::upper_bound(ahead_.begin(), ahead_.end(), from,
                                        [](uint64_t digits, const point& p) { return digits < p.digits; });
    start = *(after - 1);
  } else {
    start = point_before(from);
  }
  std::vector<uint8_t> symbols(sequence_decoder::room_needed);
  sequence_decoder decoder(*bytes_, start.byte, base_, raw_);
  uint64_t position = start.digits;  // of the next digit decoded
  const uint64_t end = from + out.size();
  while (position < end) {
    const std::size_t decoded = decoder.decode(symbols, static_cast<std::size_t>(end - position));
    if (decoded == 0 && decoder.ended()) {
      throw pidromes::input_error("reading back digit " + std::to_string(position + 1) +
                                  " found the end of the file: it changed while it was read");
    }
    // The decoded digits [position, position + decoded) that fall in [from, end).
    const uint64_t first = std::max(position, from);
    if (position + decoded > first) {
      std::copy_n(symbols.data() + (first - position), static_cast<std::size_t>(position + decoded - first),
                  out.data() + (first - from));
    }
    position += decoded;
  }
}
