// Several .ycd files read as one set: put in order by their BlockID, checked to belong together,
// and laid out as one sequence of words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ycd_header.h"

namespace pidromes::detail {

// A file named to be read as part of a set.
struct ycd_file {
  ycd_header header;
  uint64_t size = 0;  // bytes of the whole file
};

// Throws scan_error placed in the caller's file `file`, whose header is `header`, saying it holds
// only `words` whole words after the header.
[[noreturn]] void refuse_truncated(const ycd_header& header, uint64_t words, std::size_t file);

// The words of one file that hold its digits.
struct ycd_extent {
  std::size_t file = 0;         // the caller's number for the file (scan_error::input)
  uint64_t first_byte = 0;      // in the file, of its first word (the header's words_start)
  uint64_t end_byte = 0;        // in the file, just past the last word its digits need
  uint64_t first_digit = 0;     // of the set, the first it holds (0 for the first extent)
  uint64_t digits = 0;          // it holds, at least 1
  uint64_t sequence_start = 0;  // where its words start in the words of the set joined end to end
};

// The "sequence" below is the extents' bytes joined end to end in digit order: its word boundaries
// are its multiples of 8, and the words from one boundary to another hold a digit range of the set.
// Copyable.
class ycd_set {
 public:
  // Orders `files` (files[i] being the caller's file i) by BlockID. Throws scan_error placed in
  // the file at fault, one message, when the files' Base, Blocksize, FirstDigits or TotalDigits
  // differ, the BlockIDs don't run from 0 with none missing or repeated (the first files of a set
  // are a set), a file but the last holds fewer than Blocksize digits, or a file is too short for
  // its words. Requires files not empty. O(files log files).
  explicit ycd_set(std::span<const ycd_file> files);

  unsigned base() const { return base_; }
  unsigned digits_per_word() const { return base_ == 10 ? 19 : 16; }
  uint64_t digits() const { return digits_; }         // after the point, in all the files
  uint64_t sequence_bytes() const { return bytes_; }  // of all the extents' words
  // In digit order, one per file.
  std::span<const ycd_extent> extents() const { return extents_; }

  // The word boundary at or after sequence byte `byte`, at most sequence_bytes(): where a range cut
  // at `byte` is cut instead. O(1).
  uint64_t word_boundary(uint64_t byte) const {
    return byte >= bytes_ ? bytes_ : (byte + 7) / 8 * 8;  // the extents are whole words
  }

  // The first digit the words from word_boundary(byte) on hold, digits() from sequence_bytes() on:
  // monotone, so byte ranges cut the digits into ranges, each those of its words. O(log files).
  uint64_t digit_at(uint64_t byte) const;

  // The sequence bytes the first `digit` digits need: up to the end of the word holding digit
  // `digit - 1`. Requires digit <= digits(). O(log files).
  uint64_t bytes_for(uint64_t digit) const;

  // The extent that holds sequence byte `byte` (byte < sequence_bytes()): an index into extents().
  // O(log files).
  std::size_t extent_of(uint64_t byte) const;

  // Checks `symbols`, the set's digits from position `first_digit` on (any count), against the
  // leading digits FirstDigits gives, as far as both go. Throws scan_error placed in the first
  // block's file, naming the digit position that differs. O(min(symbols.size(), leading digits)).
  void check_leading_digits(std::span<const uint8_t> symbols, uint64_t first_digit = 0) const;

 private:
  unsigned base_ = 10;
  uint64_t digits_ = 0;
  uint64_t bytes_ = 0;
  std::vector<ycd_extent> extents_;
  std::vector<uint8_t> leading_digits_;
};

}  // namespace pidromes::detail
