// The core's allocations, with the failure a test build can inject.
#include "core/allocation.h"

#include <cstdlib>

#if PIDROMES_ALLOCATION_FAULTS
namespace {
int64_t allocations = 0;
int64_t failing_allocation = 0;
}  // namespace

void fail_allocation(int64_t k) {
  allocations = 0;
  failing_allocation = k;
}

int64_t allocation_count() { return allocations; }

// Counts every request since fail_allocation. The first request makes the count 1, so k == 0 never
// matches. With k == 3, the third request fails.
bool core_allocation_allowed() { return ++allocations != failing_allocation; }
#else
bool core_allocation_allowed() { return true; }
#endif

void* core_allocate(std::size_t bytes, bool zeroed) {
  // A chosen failure returns nullptr without touching the heap, just as a real failure would.
  if (!core_allocation_allowed()) return nullptr;
  return zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
}

void* core_reallocate(void* memory, std::size_t bytes) {
  if (!core_allocation_allowed()) return nullptr;
  return std::realloc(memory, bytes);
}

void core_free(void* memory) { std::free(memory); }
