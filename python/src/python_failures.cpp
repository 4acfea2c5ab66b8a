/*
 * Turns the engine's failures into Python exceptions. add_input_error creates the InputError type
 * once. Each raise_ function sets an exception as Python's pending error and then throws
 * pybind11's error_already_set to carry it out. raise_scan_failure rethrows a stored scan failure
 * and sends it to one of these by its type, so the module must call add_input_error before any
 * scan runs.
 */
#include "python_failures.h"

#include <algorithm>
#include <system_error>

#include "pidromes/failure.h"

namespace pidromes::python {

namespace py = pybind11;

namespace {

// Created once with the module and kept while the interpreter runs.
PyObject* input_error_type = nullptr;

}  // namespace

void add_input_error(py::module_& module) {
  input_error_type = PyErr_NewExceptionWithDoc(
      "pidromes.InputError",
      "A bad input or option: the message says what and where, as pidromes-scan does; `input` is the "
      "input's name (None for digits in memory or an option) and `offset` the byte offset in it, when "
      "a byte is at fault.",
      PyExc_ValueError, nullptr);
  // A null type means Python already set its own error, which is raised as it stands.
  if (input_error_type == nullptr) throw py::error_already_set();
  module.attr("InputError") = py::handle(input_error_type);
}

void raise_input_error(const py::object& name, const std::string& what, std::optional<uint64_t> offset) {
  // The message only gets a "name: " prefix when there is a name, so an option's error reads as
  // the engine wrote it.
  const py::str message = name.is_none() ? py::str(what) : py::str("{}: {}").format(name, what);
  py::object error = py::handle(input_error_type)(message);
  error.attr("input") = name;
  error.attr("offset") = offset ? py::object(py::int_(*offset)) : py::object(py::none());
  PyErr_SetObject(input_error_type, error.ptr());
  throw py::error_already_set();
}

void raise_os_error(int error_number, const std::string& what, const py::object& name) {
  // OSError(errno, text, filename) is made as the subclass of the errno (FileNotFoundError, ...).
  const py::object error = py::handle(PyExc_OSError)(error_number, what, name);
  // The constructor returns the errno's subclass, so setting the error by the object's own type
  // keeps that subclass and does not widen it to OSError.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

void raise_scan_failure(const std::exception_ptr& failure, const py::list& names, python_hook& hook) {
  try {
    std::rethrow_exception(failure);
  } catch (const stopped_by_python&) {
    hook.raise_stop();
  } catch (const scan_error& error) {
    // This keeps names[input] in range, and a scan_error with no input counts as the first. When
    // names is empty, the size minus one wraps around, but names is not indexed in that case.
    const std::size_t input = std::min<std::size_t>(error.input().value_or(0), names.size() - 1);
    const py::object name = names.empty() ? py::object(py::none()) : py::object(names[input]);
    const std::string what = names.empty() ? std::string("digits in memory: ") + error.what() : error.what();
    // Only read_failed goes on to become an OSError; every other kind is raised as an InputError.
    if (error.kind() != error_kind::read_failed) raise_input_error(name, what, error.offset());
    if (error.error_number() != 0) raise_os_error(error.error_number(), what, name);
    // No errno to give: OSError with the message alone.
    const py::object message = name.is_none() ? py::str(what) : py::str("{}: {}").format(name, what);
    PyErr_SetObject(PyExc_OSError, message.ptr());
    throw py::error_already_set();
  } catch (const std::system_error& error) {
    // A system_error has no input to name, so its OSError carries None as the file name.
    raise_os_error(error.code().value(), error.what(), py::none());
  }
}

}  // namespace pidromes::python
