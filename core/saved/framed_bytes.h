// The engine's saved formats, summaries and checkpoints alike: a frame of an eight-byte magic
// string, a version, the payload's size, the payload of variable-length integers (LEB128) and an
// FNV-1a checksum of all before it, so that a damaged or cut file is told apart from a whole one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pidromes::detail {

inline constexpr std::size_t frame_header_size = 8 + 4 + 8;  // magic, version, payload size
inline constexpr std::size_t frame_checksum_size = 8;
inline constexpr uint64_t fnv1a_start = 0xcbf29ce484222325ULL;

// The 64-bit FNV-1a hash of `bytes`, going on from `hash`. O(bytes).
uint64_t fnv1a(std::span<const uint8_t> bytes, uint64_t hash = fnv1a_start);

// The `size` (<= 8) bytes at the start of `bytes`, least significant first. Requires
// bytes.size() >= size.
uint64_t get_fixed(std::span<const uint8_t> bytes, std::size_t size);

// Appends `value` in LEB128: seven bits a byte, the last without its top bit.
void put_varint(std::vector<uint8_t>& out, uint64_t value);

// `payload` framed: `magic` (eight characters), `version`, its size, it, and the checksum. Throws
// std::bad_alloc. O(payload).
std::vector<uint8_t> framed(std::string_view magic, uint32_t version, std::span<const uint8_t> payload);

// Reads a payload's integers in order, refusing what put_varint never wrote with scan_error:
// `refusal` and what went wrong.
class varint_reader {
 public:
  varint_reader(std::span<const uint8_t> bytes, std::string refusal)
      : bytes_(bytes), refusal_(std::move(refusal)) {}

  // The next integer; `what` names it in a refusal.
  uint64_t next(const char* what);
  // A count of things of at least `each` (>= 1) bytes apiece: no more than the bytes left could
  // hold.
  uint64_t count(const char* what, uint64_t each);
  // A count, then as many bytes.
  std::span<const uint8_t> bytes(const char* what);
  bool done() const { return at_ == bytes_.size(); }

  [[noreturn]] void refuse(const std::string& what) const;

 private:
  std::span<const uint8_t> bytes_;
  std::string refusal_;
  std::size_t at_ = 0;
};

}  // namespace pidromes::detail
