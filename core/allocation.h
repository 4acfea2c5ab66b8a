// The one way the core takes memory: every allocation passes through
// core_allocate or core_reallocate, so that a test build can make any one of
// them fail (PIDROMES_ALLOCATION_FAULTS), and comes back in an owner that
// releases it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Returns `bytes` bytes (zero-filled when `zeroed`), or nullptr when they
// can't be had. Costs one malloc or calloc.
void* core_allocate(std::size_t bytes, bool zeroed);

// Grows or shrinks `memory` (from core_allocate or core_reallocate, or
// nullptr) to `bytes`. Returns nullptr, leaving `memory` as it was, when the
// bytes can't be had. Costs one realloc.
void* core_reallocate(void* memory, std::size_t bytes);

// Frees memory from the two above; nullptr is allowed.
void core_free(void* memory);

// True when the next allocation may go ahead; false when a test build has
// chosen it to fail. Allocations outside the heap (mmap) ask this first.
bool core_allocation_allowed();

#if PIDROMES_ALLOCATION_FAULTS
// Makes the `k`-th allocation from now fail (k >= 1), or none when k == 0.
// Returns nothing; allocation_count() tells how many were asked for since.
void fail_allocation(int64_t k);
int64_t allocation_count();
#endif

struct core_free_deleter {
  void operator()(void* memory) const { core_free(memory); }
};

// A fixed number of T, owned: released when the owner goes; moves, never copies.
template <typename T>
class owned_array {
 public:
  owned_array() = default;
  explicit owned_array(T* entries) : entries_(entries) {}
  T* get() const { return entries_.get(); }
  T& operator[](int32_t i) const { return entries_.get()[i]; }
  friend bool operator==(const owned_array& array, std::nullptr_t) { return array.entries_ == nullptr; }

 private:
  std::unique_ptr<T[], core_free_deleter> entries_;
};

// `count` (>= 0) entries of trivial type T, zero-filled when `zeroed`; empty
// (nullptr) when they can't be had. One allocation, of at least one entry.
template <typename T>
owned_array<T> allocate_array(int32_t count, bool zeroed) {
  const std::size_t entries = count > 0 ? static_cast<std::size_t>(count) : 1U;
  return owned_array<T>(static_cast<T*>(core_allocate(entries * sizeof(T), zeroed)));
}
