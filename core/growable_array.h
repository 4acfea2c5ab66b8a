// An owned array of trivial entries that grows by doubling, with the checks
// every growable list of the core needs in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/allocation.h"

template <typename T>
class growable_array {
  static_assert(std::is_trivially_copyable_v<T>, "entries are moved by realloc");

 public:
  // No storage until the first reserve; then at least `minimum_capacity` (>= 1) entries.
  explicit growable_array(int32_t minimum_capacity) : minimum_(minimum_capacity) {}
  growable_array(growable_array&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        minimum_(other.minimum_) {}
  growable_array& operator=(growable_array&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(minimum_, other.minimum_);
    return *this;
  }
  growable_array(const growable_array&) = delete;
  growable_array& operator=(const growable_array&) = delete;
  ~growable_array() { core_free(data_); }

  T* data() { return data_; }
  const T* data() const { return data_; }
  int32_t size() const { return size_; }
  int32_t capacity() const { return capacity_; }
  T& operator[](int32_t i) { return data_[i]; }
  const T& operator[](int32_t i) const { return data_[i]; }

  // Makes room for `extra` (>= 0) entries past size(), doubling the capacity
  // from at least the minimum, and to no more than INT32_MAX entries. Returns
  // false, changing nothing, when that is too few or the memory can't be had.
  // Amortised O(1) per entry; one reallocation when it grows.
  [[nodiscard]] bool reserve_more(int32_t extra) {
    const int64_t needed = int64_t{size_} + extra;
    if (needed <= capacity_) return true;
    int64_t capacity = capacity_ < minimum_ ? minimum_ : capacity_;
    while (capacity < needed) capacity *= 2;
    if (capacity > INT32_MAX) capacity = INT32_MAX;  // the last doubling may stop short
    if (capacity < needed) return false;
    void* memory = core_reallocate(data_, static_cast<std::size_t>(capacity) * sizeof(T));
    if (memory == nullptr) return false;
    data_ = static_cast<T*>(memory);
    capacity_ = static_cast<int32_t>(capacity);
    return true;
  }

  // Appends `value`. Returns false, changing nothing, when there is no room to be had.
  [[nodiscard]] bool push_back(T value) {
    if (!reserve_more(1)) return false;
    data_[size_++] = value;
    return true;
  }

  // Sets the size to `size`, which must lie within the capacity; entries
  // past the old size must have been written.
  void set_size(int32_t size) { size_ = size; }

 private:
  T* data_ = nullptr;
  int32_t size_ = 0;
  int32_t capacity_ = 0;
  int32_t minimum_;
};
