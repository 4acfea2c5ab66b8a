// The words of a .ycd set as a symbol_decoding: what the range scan needs to read a set as it reads
// text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "byte_sequence.h"
#include "ycd_set.h"

namespace pidromes::detail {

// The extents of the byte_sequence given to start() must be set.extents() in order (the last may
// end early, as for a limit). Pieces start and end on word boundaries; the set's first symbols are
// checked against FirstDigits. Refers to `set`, which must outlive it and its pieces.
class ycd_decoding : public symbol_decoding {
 public:
  explicit ycd_decoding(const ycd_set& set) : set_(set) {}
  // A word's digits: 19 symbols for 8 bytes in base 10. O(1).
  std::size_t most_symbols(std::size_t bytes) const override {
    return (bytes + 7) / 8 * set_.digits_per_word();
  }
  bool decodes_in_place() const override { return false; }
  uint64_t unit() const override { return 8; }
  uint64_t unit_symbols() const override { return set_.digits_per_word(); }
  uint64_t settled_from() const override { return 8; }
  // Pieces whose decode() throws scan_error placed in the caller's file of the word that is no
  // group of digits, naming its byte offset there, or of the set's first block when the first
  // digits differ from its FirstDigits. O(1).
  std::unique_ptr<symbol_pieces> start(const byte_source& sequence, uint64_t from) const override;

 private:
  const ycd_set& set_;
};

}  // namespace pidromes::detail
