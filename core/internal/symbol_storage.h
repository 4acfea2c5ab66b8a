// Storage for decoded symbols that grows without zeroing what it adds: every
// symbol added is written at once, and a pass clearing a billion bytes first
// would cost as much as writing them.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace pidromes::detail {

template <typename T>
struct uninitialised_allocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = uninitialised_allocator<U>;
  };
  template <typename U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

using symbol_storage = std::vector<uint8_t, uninitialised_allocator<uint8_t>>;

}  // namespace pidromes::detail
