/*
 * Builds and reads the frame that the saved formats share. framed() writes the magic string, the
 * version as four bytes, the payload size as eight bytes, the payload and an FNV-1a checksum, all
 * little-endian. Readers use get_fixed() and fnv1a() to check that header and checksum.
 * varint_reader then walks the payload: count() and bytes() build on next(), and every failure
 * goes through refuse() with the reader's prefix.
 */
#include "framed_bytes.h"

#include "pidromes/failure.h"

namespace pidromes::detail {

uint64_t fnv1a(std::span<const uint8_t> bytes, uint64_t hash) {
  for (const uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

uint64_t get_fixed(std::span<const uint8_t> bytes, std::size_t size) {
  uint64_t value = 0;
  // Little-endian and unchecked: the caller guarantees at least `size` bytes.
  for (std::size_t i = 0; i < size; ++i) value |= uint64_t{bytes[i]} << (8 * i);
  return value;
}

void put_varint(std::vector<uint8_t>& out, uint64_t value) {
  while (value >= 0x80) {
    // The cast keeps the low seven bits plus the continuation bit; 300 becomes 0xAC then 0x02.
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

std::vector<uint8_t> framed(std::string_view magic, uint32_t version, std::span<const uint8_t> payload) {
  std::vector<uint8_t> out;
  // The `size` low bytes of `value`, least significant first.
  const auto put_fixed = [&out](uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  out.reserve(frame_header_size + payload.size() + frame_checksum_size);
  for (const char c : magic) out.push_back(static_cast<uint8_t>(c));  // GCC 12 warns falsely about insert()
  put_fixed(version, 4);
  put_fixed(payload.size(), 8);
  out.insert(out.end(), payload.begin(), payload.end());
  // Checksums everything before it, header included, so damage anywhere is caught.
  put_fixed(fnv1a(out), frame_checksum_size);
  return out;
}

uint64_t varint_reader::next(const char* what) {
  uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    if (at_ == bytes_.size()) refuse(std::string("it ends inside ") + what);
    const uint8_t byte = bytes_[at_++];
    // The tenth byte holds bit 63 alone, so only 0 or 1 fits, and 1 must also end the integer.
    if (shift == 63 && byte > 1) refuse(std::string("an integer overflows in ") + what);
    value |= uint64_t{byte & 0x7FU} << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

uint64_t varint_reader::count(const char* what, uint64_t each) {
  const uint64_t n = next(what);
  // Dividing rather than multiplying n by each keeps a huge count from overflowing.
  if (n > (bytes_.size() - at_) / each) refuse(std::string("it ends inside ") + what);
  return n;
}

std::span<const uint8_t> varint_reader::bytes(const char* what) {
  const auto n = static_cast<std::size_t>(count(what, 1));
  // count() has already bounded n by the bytes left, so subspan stays inside.
  const std::span<const uint8_t> taken = bytes_.subspan(at_, n);
  at_ += n;
  return taken;
}

void varint_reader::refuse(const std::string& what) const {
  throw scan_error(error_kind::bad_input, refusal_ + what);
}

}  // namespace pidromes::detail
