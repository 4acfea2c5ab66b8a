// A program of this project never ends by a signal for want of memory. An allocation that fails
// where nothing can catch its std::bad_alloc (in a library's constructor of a global before main,
// or in a function that may not throw) would call std::terminate, which aborts; here it ends the
// program with a message and status 1 instead. Any other exception that reaches std::terminate goes
// to the handler that was set before this one.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace {

std::terminate_handler previous_handler = nullptr;

void write_all(const char* text) {
  for (std::size_t left = std::strlen(text); left > 0;) {
    const ssize_t written = write(STDERR_FILENO, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<std::size_t>(written);
  }
}

[[noreturn]] void on_terminate() {
  if (const std::exception_ptr escaped = std::current_exception()) {
    try {
      std::rethrow_exception(escaped);
    } catch (const std::bad_alloc&) {
      // Nothing that allocates: the memory has run out.
      write_all(program_invocation_short_name);
      write_all(": not enough memory\n");
      _exit(EXIT_FAILURE);
    } catch (...) {
    }
  }
  if (previous_handler != nullptr) previous_handler();
  std::abort();
}

// Before every other constructor of a global, those of libraries linked in statically included.
struct handler_setter {
  handler_setter() { previous_handler = std::set_terminate(on_terminate); }
};
__attribute__((init_priority(101))) const handler_setter set_handler;

}  // namespace
