// Reading digits of the sequence again by their position, for a rank's
// scanner: older ones (before its range, in other ranks' bytes) and its
// own that the scanner no longer keeps. White space anywhere means a
// position maps to a byte only through points (byte, digits before it)
// where decoding may start: the rank notes them as it reads forwards, and
// finds those before its range by decoding backwards from its first byte,
// a chunk at a time, counting down from the digits before it.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "byte_sequence.h"

// Not copyable: the one index of a rank's reading.
class rank_read_back {
 public:
  // For a rank whose reading starts at byte `first_byte` (0 or >=
  // settled_from) with `first_digit` digits before it. Throws std::bad_alloc.
  rank_read_back(const byte_sequence& bytes, unsigned base, bool raw, uint64_t first_byte,
                 uint64_t first_digit);
  rank_read_back(const rank_read_back&) = delete;
  rank_read_back& operator=(const rank_read_back&) = delete;

  // Notes that `digits` digits come before byte `byte` (>= settled_from,
  // both no smaller than noted before). Throws std::bad_alloc. Amortised
  // O(1); at most 2 * dense_points are kept, older ones further apart.
  void note(uint64_t byte, uint64_t digits);

  // The points noted so far (byte, digits before it), ascending, for a
  // checkpoint: noting them again in a later run reads back as cheaply.
  // Throws std::bad_alloc. O(points kept).
  std::vector<std::pair<uint64_t, uint64_t>> noted() const;

  // Writes digits [from, from + out.size()) into `out`: digits before the
  // rank's first, or among those it has read. Throws pidromes::input_error
  // when reading fails or the files no longer hold those digits,
  // std::bad_alloc. Reading d digits back before the range decodes about d
  // digits backwards once (the points found are kept) and d forwards;
  // otherwise decodes from the last point at or before `from`.
  void read(uint64_t from, std::span<uint8_t> out);

 private:
  struct point {
    uint64_t byte;
    uint64_t digits;  // before byte
  };
  static constexpr std::size_t dense_points = 64;

  // Extends behind_ backwards until a point at or before digit `from`, or
  // the sequence's start. Returns that point.
  point point_before(uint64_t from);

  const byte_sequence* bytes_;
  unsigned base_;
  bool raw_;
  std::vector<point> behind_;  // descending, from the range's first byte back
  std::vector<point> ahead_;   // ascending, from the range's first byte on
};
