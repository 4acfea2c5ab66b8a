/*
 * Maps a byte range of a file read-only and hands out just the bytes asked for, and turns the
 * SIGBUS that reading a page past a shrunken file raises into input_error. Each file_window owns
 * at most one mapping: moves pass it on and empty the source, so only one object ever unmaps it.
 * read_mapped() installs, once per process, a handler that jumps back to the jump buffer of the
 * calling thread while read() runs; a SIGBUS at any other time goes to the action there was
 * before.
 */
#include "file_window.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>

#include "pidromes/failure.h"

namespace pidromes::detail {

file_window::file_window(int fd, uint64_t offset, std::size_t length) {
  // An empty window keeps its null pointers and maps nothing, since mmap rejects a length of 0.
  if (length == 0) return;
  static const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  // mmap needs a page-aligned offset: with 4096-byte pages, offset 5000 maps from 4096 with a lead
  // of 904, and start_ skips that lead.
  const uint64_t aligned = offset - offset % page;
  const auto lead = static_cast<std::size_t>(offset - aligned);
  void* const mapping =
      ::mmap(nullptr, lead + length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, static_cast<off_t>(aligned));
  if (mapping == MAP_FAILED) throw input_error(std::string("reading failed: ") + std::strerror(errno));
  mapping_ = mapping;
  mapped_ = lead + length;
  start_ = static_cast<const uint8_t*>(mapping) + lead;
  length_ = length;
}

file_window::~file_window() { release(); }

file_window::file_window(file_window&& other) noexcept
    : mapping_(other.mapping_), mapped_(other.mapped_), start_(other.start_), length_(other.length_) {
  // Clearing mapping_ alone is enough: the source's release() then skips munmap and resets its
  // other fields.
  other.mapping_ = nullptr;
}

file_window& file_window::operator=(file_window&& other) noexcept {
  if (this != &other) {
    release();
    mapping_ = other.mapping_;
    mapped_ = other.mapped_;
    start_ = other.start_;
    length_ = other.length_;
    other.mapping_ = nullptr;
  }
  return *this;
}

void file_window::release() noexcept {
  // Unmaps from the aligned start with the lead included, not from start_.
  if (mapping_ != nullptr) ::munmap(mapping_, mapped_);
  mapping_ = nullptr;
  start_ = nullptr;
  length_ = 0;
}

namespace {

thread_local sigjmp_buf* reading_mapped = nullptr;
struct sigaction earlier_action {};

// Async-signal-safe: a jump back into read_mapped(), or the action there
// was before, by faulting again.
void on_bus_error(int signal, siginfo_t* info, void* context) {
  if (reading_mapped != nullptr) siglongjmp(*reading_mapped, 1);
  if ((earlier_action.sa_flags & SA_SIGINFO) != 0 && earlier_action.sa_sigaction != nullptr) {
    earlier_action.sa_sigaction(signal, info, context);
    return;
  }
  ::sigaction(SIGBUS, &earlier_action, nullptr);  // the same fault comes back to it
}

}  // namespace

std::size_t read_mapped(const std::function<std::size_t()>& read) {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    // SA_NODEFER leaves SIGBUS unblocked inside the handler, so after the long jump a later fault
    // is still delivered.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &earlier_action);
  });
  sigjmp_buf back;
  // A savemask of 1 makes the jump restore the signal mask saved here.
  if (sigsetjmp(back, 1) != 0) {
    reading_mapped = nullptr;
    throw input_error("reading failed: the file shrank while it was read");
  }
  reading_mapped = &back;
  std::size_t result = 0;
  try {
    result = read();
  } catch (...) {
    // Cleared on every way out, so that no later fault on this thread jumps into a frame that has
    // returned.
    reading_mapped = nullptr;
    throw;
  }
  reading_mapped = nullptr;
  return result;
}

}  // namespace pidromes::detail
