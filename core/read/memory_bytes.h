// Bytes the caller holds in memory as a byte_source, and digits held as their values (one byte
// each, 0 to base - 1) as a symbol_decoding: what a scan of digits in memory reads, no copy of
// them made beyond the blocks in hand.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "byte_sequence.h"

namespace pidromes::detail {

// The caller's bytes as one extent, input 0. Owns nothing: the bytes must outlive it and stay
// unchanged while it is read. Any thread may call any member.
class memory_bytes final : public byte_source {
 public:
  explicit memory_bytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  std::optional<uint64_t> known_size() const override { return bytes_.size(); }
  uint64_t reach(uint64_t end) const override { return end < bytes_.size() ? end : bytes_.size(); }
  // Copies bytes [at, at + out.size()), all within the bytes. Never throws. O(out.size()).
  void read(uint64_t at, std::span<uint8_t> out) const override {
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + at, out.size());
  }
  std::size_t extents() const override { return 1; }
  uint64_t extent_start(std::size_t /*index*/) const override { return 0; }
  uint64_t extent_end(std::size_t /*index*/) const override { return bytes_.size(); }
  std::size_t extent_of(uint64_t /*at*/) const override { return 0; }

 private:
  std::span<const uint8_t> bytes_;
};

// Every byte one digit, its value 0 to base - 1, nothing skipped: a byte of a larger value is
// refused (scan_error, bad_input, placed in input 0 at its byte offset).
class value_decoding final : public symbol_decoding {
 public:
  explicit value_decoding(unsigned base) : base_(base) {}
  std::size_t most_symbols(std::size_t bytes) const override { return bytes; }
  bool decodes_in_place() const override { return true; }
  uint64_t unit() const override { return 1; }
  uint64_t unit_symbols() const override { return 1; }
  // Each byte stands alone: decoding may start anywhere.
  uint64_t settled_from() const override { return 1; }
  std::unique_ptr<symbol_pieces> start(const byte_source& sequence, uint64_t from) const override;

 private:
  unsigned base_;
};

}  // namespace pidromes::detail
