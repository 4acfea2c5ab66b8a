/*
 * Runs the progress hook under the GIL. An error raised by a pending signal or by the callback is
 * kept and turned into stopped_by_python. raise_stop later raises that kept error, once, under the
 * GIL.
 */
#include "python_hook.h"

namespace pidromes::python {

namespace py = pybind11;

void python_hook::operator()(const scan_progress& progress) {
  const py::gil_scoped_acquire gil;
  try {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!callback_.is_none()) {
      callback_(progress.bytes_read,
                progress.bytes_total ? py::object(py::int_(*progress.bytes_total)) : py::object(py::none()));
    }
  } catch (py::error_already_set& raised) {
    stop_.emplace(std::move(raised));
    throw stopped_by_python{};
  }
}

void python_hook::raise_stop() {
  // A stop is cleared when raised, so a second call throws logic_error.
  if (!stop_) throw std::logic_error("the scan was not stopped by Python");
  py::error_already_set raised = std::move(*stop_);
  stop_.reset();
  throw raised;
}

}  // namespace pidromes::python
