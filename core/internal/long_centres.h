// The centres of one parity whose palindromes reach long_length or more:
// after a run of one digit, two per digit of it, so they are kept at 8 bytes
// each, in chunks that join without copying.
#pragma once

#include <cstdint>
#include <vector>

namespace pidromes::detail {

class long_centre_list {
 public:
  // Centres are numbered by slot, chunk c holding slots [c * chunk_size,
  // (c + 1) * chunk_size) in key order; a chunk may hold fewer, and the
  // slots it leaves over name no centre.
  static constexpr uint64_t chunk_size = 4096;

  long_centre_list() = default;
  long_centre_list(long_centre_list&&) noexcept = default;
  long_centre_list& operator=(long_centre_list&&) noexcept = default;
  long_centre_list(const long_centre_list&) = delete;
  long_centre_list& operator=(const long_centre_list&) = delete;

  // Appends the centre `key` whose longest palindrome has `longest` digits.
  // Requires keys ascending. Throws std::bad_alloc, also for a longest of
  // 2^32 digits or more. Amortised O(1).
  void push_back(uint64_t key, uint64_t longest);

  // Appends every centre of `later`, whose keys must all follow, leaving it
  // empty. O(chunks of later); no centre is copied.
  void append(long_centre_list&& later);

  // Adds `by` to every key, modulo 2^64 (the keys' order is kept by a
  // caller that moves them back into range). O(chunks).
  void shift_keys(uint64_t by) {
    for (chunk& c : chunks_) c.first_key += by;
  }

  bool empty() const { return chunks_.empty(); }
  uint64_t slots() const { return chunks_.size() * chunk_size; }
  bool holds(uint64_t slot) const { return slot % chunk_size < chunks_[slot / chunk_size].entries.size(); }
  // Requires holds(slot).
  uint64_t key(uint64_t slot) const {
    const chunk& c = chunks_[slot / chunk_size];
    return c.first_key + c.entries[slot % chunk_size].offset;
  }
  uint64_t longest(uint64_t slot) const {
    return chunks_[slot / chunk_size].entries[slot % chunk_size].longest;
  }

 private:
  struct entry {
    uint32_t offset;  // key - first_key of the chunk
    uint32_t longest;
  };
  struct chunk {
    uint64_t first_key = 0;
    std::vector<entry> entries;  // at most chunk_size, keys within 2^32 of first_key
  };
  std::vector<chunk> chunks_;
};

}  // namespace pidromes::detail
