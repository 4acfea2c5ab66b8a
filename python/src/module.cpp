// pidromes._pidromes: the engine's scans for the Python package around it, which checks the
// arguments, shows progress bars and makes DataFrames and charts.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "python_failures.h"
#include "scan_calls.h"
#include "scan_table.h"

namespace py = pybind11;
using pidromes::python::memory_kind;
using pidromes::python::scan_request;
using pidromes::python::scan_table;

namespace {

// A row as a tuple of the TSV's columns, None for an empty cell.
py::tuple row_tuple(const pidromes::length_record& row) {
  // Each optional field becomes its value as a Python object when set and None when empty, so
  // every row's tuple has seven entries.
  const auto cell = [](const auto& value) { return value ? py::cast(*value) : py::object(py::none()); };
  return py::make_tuple(row.length, row.count, cell(row.median_gap), cell(row.first_position),
                        cell(row.expected_count), cell(row.expected_sd), cell(row.z_score));
}

// Packs the call's arguments into a scan_request in its field order, moving the progress callable
// in.
scan_request request_of(unsigned base, bool base_chosen, std::optional<uint64_t> limit, unsigned threads,
                        bool raw, py::object progress) {
  return {base, base_chosen, limit, threads, raw, std::move(progress)};
}

// Only these three exact, lower-case names are accepted. Any other string raises ValueError naming
// it before a scan starts.
memory_kind kind_named(const std::string& name) {
  if (name == "text") return memory_kind::text;
  if (name == "values") return memory_kind::values;
  if (name == "either") return memory_kind::either;
  throw py::value_error("kind must be 'text', 'values' or 'either', not '" + name + "'");
}

}  // namespace

// InputError is added first, so raise_input_error has its type before any scan can raise one.
PYBIND11_MODULE(_pidromes, module) {
  module.doc() = "The pidromes engine's scans; the pidromes package is the way in.";
  pidromes::python::add_input_error(module);

  py::class_<scan_table>(module, "ScanTable", "The rows pidromes-scan reports of one scan, and its facts.")
      .def_property_readonly("digits", [](const scan_table& table) { return table.digits; })
      .def_property_readonly("base", [](const scan_table& table) { return table.base; })
      .def("__len__", [](const scan_table& table) { return table.rows.size(); })
      .def(
          "row",
          [](const scan_table& table, std::size_t index) {
            // An index at or past the row count raises IndexError instead of reading beyond the
            // vector.
            if (index >= table.rows.size()) throw py::index_error("no such row");
            return row_tuple(table.rows[index]);
          },
          "The row `index` as a tuple of the TSV's columns, None for an empty cell.")
      .def(
          "rows",
          [](const scan_table& table) {
            // The rows are built in table order, each one as row() would give it.
            py::list rows;
            for (const pidromes::length_record& row : table.rows) rows.append(row_tuple(row));
            return rows;
          },
          "Every row, as row() gives it.")
      .def("tsv", &pidromes::python::tsv_text, "The table as pidromes-scan -f tsv writes it.");

  // Files take the caller's base_chosen and raw, while names serve only to name inputs in errors.
  module.def(
      "scan_paths",
      [](const std::vector<std::string>& paths, const py::list& names, unsigned base, bool base_chosen,
         std::optional<uint64_t> limit, unsigned threads, bool raw, py::object progress) {
        return pidromes::python::scan_paths(
            paths, names, request_of(base, base_chosen, limit, threads, raw, std::move(progress)));
      },
      py::arg("paths"), py::arg("names"), py::arg("base"), py::arg("base_chosen"), py::arg("limit"),
      py::arg("threads"), py::arg("raw"), py::arg("progress"));
  // Digits in memory always pass base_chosen as true and raw as false. They have no names, so
  // errors call them digits in memory.
  module.def(
      "scan_memory",
      [](const py::object& digits, const std::string& kind, unsigned base, std::optional<uint64_t> limit,
         unsigned threads, py::object progress) {
        return pidromes::python::scan_in_memory(
            digits, kind_named(kind), request_of(base, true, limit, threads, false, std::move(progress)));
      },
      py::arg("digits"), py::arg("kind"), py::arg("base"), py::arg("limit"), py::arg("threads"),
      py::arg("progress"));
}
