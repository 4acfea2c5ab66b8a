// Preloaded into a program (LD_PRELOAD), fails one chosen allocation of its
// run: the n-th call of malloc, calloc, realloc or the aligned ones, n from
// PIDROMES_FAIL_ALLOCATION (none when unset or 0), counting from the first
// allocation the process makes, before main as well as after. The number of
// allocations made is written as text to PIDROMES_ALLOCATION_COUNT, when
// set, as the process exits normally. Nothing here allocates.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* old, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<unsigned long> calls{0};

unsigned long failing_call() {
  static const unsigned long chosen = [] {
    const char* const text = std::getenv("PIDROMES_FAIL_ALLOCATION");
    unsigned long n = 0;
    for (const char* c = text; c != nullptr && *c >= '0' && *c <= '9'; ++c)
      n = 10 * n + static_cast<unsigned long>(*c - '0');
    return n;
  }();
  return chosen;
}

// False for the call that is to fail, which leaves errno as a failed malloc does.
bool allowed() {
  const unsigned long call = calls.fetch_add(1) + 1;
  if (call != failing_call()) return true;
  errno = ENOMEM;
  return false;
}

__attribute__((destructor)) void write_count() {
  const char* const path = std::getenv("PIDROMES_ALLOCATION_COUNT");
  if (path == nullptr) return;
  char text[24];
  char* end = text + sizeof text;
  char* p = end;
  unsigned long n = calls.load();
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const ssize_t written = write(fd, p, static_cast<std::size_t>(end - p));
  static_cast<void>(written);
  close(fd);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return allowed() ? __libc_malloc(size) : nullptr; }
void* calloc(std::size_t count, std::size_t size) { return allowed() ? __libc_calloc(count, size) : nullptr; }
void* realloc(void* old, std::size_t size) { return allowed() ? __libc_realloc(old, size) : nullptr; }
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return allowed() ? __libc_memalign(alignment, size) : nullptr;
}
void* memalign(std::size_t alignment, std::size_t size) {
  return allowed() ? __libc_memalign(alignment, size) : nullptr;
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (!allowed()) return ENOMEM;
  void* const p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"
