// The engine's failures as the Python exceptions the module promises, each saying what pidromes-scan
// says on its one line, without the program's name: a bad input or option is pidromes.InputError (a
// ValueError) with the input's name and the byte offset; a failed read or open an OSError with its
// errno; memory running out MemoryError.
#pragma once

#include <pybind11/pybind11.h>

#include <exception>
#include <optional>
#include <string>

#include "python_hook.h"

namespace pidromes::python {

// Makes pidromes.InputError in `module`, with `input` and `offset` attributes. Requires: the GIL.
void add_input_error(pybind11::module_& module);

// Raises pidromes.InputError saying "NAME: what" (just `what` when `name` is None), its `input` set
// to `name` and its `offset` to `offset`. Requires: the GIL and add_input_error() done.
[[noreturn]] void raise_input_error(const pybind11::object& name, const std::string& what,
                                    std::optional<uint64_t> offset = std::nullopt);

// Raises the OSError (or the subclass Python picks for `error_number`) saying `what` about the file
// `name`. Requires: the GIL.
[[noreturn]] void raise_os_error(int error_number, const std::string& what, const pybind11::object& name);

// Raises the Python exception for `failure`, which a scan threw: `names` are the inputs' names in
// order (a scan_error's input() indexes them), empty for digits in memory; `hook` holds what a
// stopped_by_python stands for. std::bad_alloc goes on as it is (MemoryError). Requires: the GIL.
[[noreturn]] void raise_scan_failure(const std::exception_ptr& failure, const pybind11::list& names,
                                     python_hook& hook);

}  // namespace pidromes::python
