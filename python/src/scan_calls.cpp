#include "scan_calls.h"

#include <algorithm>
#include <exception>
#include <span>

#include "opened_files.h"
#include "pidromes/failure.h"
#include "pidromes/input_set.h"
#include "pidromes/scan_file.h"
#include "pidromes/vector_code.h"
#include "python_failures.h"
#include "python_hook.h"

namespace pidromes::python {

namespace py = pybind11;

namespace {

// The engine's options for `request`, its progress hook `hook`.
scan_options options_of(const scan_request& request, python_hook& hook) {
  scan_options options;
  options.base = request.base;
  options.base_chosen = request.base_chosen;
  options.limit = request.limit;
  options.threads = request.threads;
  options.raw = request.raw;
  options.progress = [&hook](const scan_progress& progress) { hook(progress); };
  return options;
}

// Runs `scan` without the GIL and returns the rows it reports; raises what it threw, naming the
// inputs by `names`. The vector code forced by PIDROMES_VECTOR_CODE is chosen first, as
// pidromes-scan does.
template <class Scan>
scan_table run_released(const py::list& names, python_hook& hook, Scan scan) {
  try {
    use_vector_code_from_environment();
  } catch (const scan_error& error) {
    raise_input_error(py::none(), std::string(vector_code_variable) + ": " + error.what());
  }
  std::optional<scan_table> table;
  std::exception_ptr failure;
  {
    const py::gil_scoped_release released;
    try {
      table_rows rows = scan();
      table = reported_rows(rows);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) raise_scan_failure(failure, names, hook);
  return std::move(*table);
}

// A buffer's view, released when it goes. Not copyable. Its destructor needs the GIL.
class held_buffer {
 public:
  // Raises TypeError or BufferError for an object of no contiguous buffer.
  explicit held_buffer(const py::object& holder) {
    if (PyObject_GetBuffer(holder.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  ~held_buffer() { PyBuffer_Release(&view_); }
  held_buffer(const held_buffer&) = delete;
  held_buffer& operator=(const held_buffer&) = delete;

  std::span<const uint8_t> bytes() const {
    return {static_cast<const uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }

 private:
  Py_buffer view_{};
};

// Whether bytes of `kind` hold digit values: for `either`, when the first byte that is not white
// space lies below '+' (every digit value does, below 36; a text's first is a sign, a point or a
// digit), or, for bytes of white space only, when all of them are digits of `base` (a run of 9s is
// tabs). O(1) but for white space at the start.
bool holds_values(std::span<const uint8_t> bytes, memory_kind kind, unsigned base) {
  if (kind != memory_kind::either) return kind == memory_kind::values;
  const auto white = [](uint8_t byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; };
  const auto first = std::ranges::find_if_not(bytes, white);
  if (first != bytes.end()) return *first < '+';
  return std::ranges::all_of(bytes, [base](uint8_t byte) { return byte < base; });
}

}  // namespace

scan_table scan_paths(const std::vector<std::string>& paths, const py::list& names,
                      const scan_request& request) {
  python_hook hook(request.progress);
  const opened_files files(paths, names);
  const scan_options options = options_of(request, hook);
  return run_released(names, hook, [&] { return scan_files(input_set(files.fds(), options), options); });
}

scan_table scan_in_memory(const py::object& digits, memory_kind kind, const scan_request& request) {
  python_hook hook(request.progress);
  std::span<const uint8_t> bytes;
  std::optional<held_buffer> buffer;
  if (py::isinstance<py::str>(digits)) {
    // The UTF-8 form a str keeps with it: for ASCII, its own characters.
    Py_ssize_t size = 0;
    const char* const text = PyUnicode_AsUTF8AndSize(digits.ptr(), &size);
    if (text == nullptr) throw py::error_already_set();
    bytes = {reinterpret_cast<const uint8_t*>(text), static_cast<std::size_t>(size)};
  } else {
    bytes = buffer.emplace(digits).bytes();
  }
  const scan_options options = options_of(request, hook);
  return run_released(py::list(), hook, [&] {
    return scan_memory(bytes,
                       holds_values(bytes, kind, options.base) ? memory_digits::values : memory_digits::text,
                       options);
  });
}

}  // namespace pidromes::python
