// Storage for decoded symbols that grows without zeroing what it adds: every symbol added is
// written at once, and a pass clearing a billion bytes first would cost as much as writing them.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace pidromes::detail {

// std::allocator has no rebind or construct of its own since C++20: this rebinds to itself, and a
// construct with arguments goes to std::construct_at.
template <typename T>
struct uninitialised_allocator : std::allocator<T> {
  template <typename U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
};

using symbol_storage = std::vector<uint8_t, uninitialised_allocator<uint8_t>>;

}  // namespace pidromes::detail
