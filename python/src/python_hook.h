// The scan's progress hook as Python sees it: on the scanning thread, which holds no GIL while the
// engine works, it takes the GIL briefly after each block to let Python's signal handlers run
// (Ctrl-C becomes KeyboardInterrupt) and to call the caller's progress callable. A Python
// exception raised there is kept and the scan ended by a C++ exception of no Python object, so
// that nothing of Python's crosses the engine.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>

#include "pidromes/scan_file.h"

namespace pidromes::python {

// Thrown through the engine when Python stopped the scan; python_hook holds the reason.
struct stopped_by_python {};

// Not copyable: the engine's hook refers to it while the scan runs.
class python_hook {
 public:
  // `callback` is None or a callable taking (bytes read, bytes in all or None). Requires: the GIL.
  explicit python_hook(pybind11::object callback) : callback_(std::move(callback)) {}
  python_hook(const python_hook&) = delete;
  python_hook& operator=(const python_hook&) = delete;

  // The hook for scan_options::progress, called without the GIL. Throws stopped_by_python when a
  // signal handler or the callback raised. Cost: taking the GIL, and the callback.
  void operator()(const scan_progress& progress);

  // Raises (pybind11::error_already_set) what stopped the scan. Requires: the GIL, and a
  // stopped_by_python thrown by this hook.
  [[noreturn]] void raise_stop();

 private:
  pybind11::object callback_;
  std::optional<pybind11::error_already_set> stop_;
};

}  // namespace pidromes::python
