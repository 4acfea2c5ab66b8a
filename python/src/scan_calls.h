// The scans the Python module runs: of files by path and of digits in memory. Each releases the
// GIL while the engine works, takes it briefly after each block (python_hook), and raises the
// module's exceptions (python_failures.h).
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan_table.h"

namespace pidromes::python {

// What the Python caller asked, checked by the module's Python side.
struct scan_request {
  unsigned base = 10;
  bool base_chosen = false;  // a .ycd set of another base is then refused
  std::optional<uint64_t> limit;
  unsigned threads = 0;  // 0: one per core the process may run on
  bool raw = false;
  pybind11::object progress;  // None, or a callable of (bytes read, bytes in all or None)
};

// Returns: the table of the files `paths` (the file system's bytes) read as one digit sequence, as
//   pidromes-scan reads them (.ycd sets included).
// Raises: pidromes.InputError, OSError, MemoryError, KeyboardInterrupt or what the progress
//   callable raised, naming an input by `names` (the same order).
// Requires: the GIL; paths.size() == names.size() > 0.
// Cost: scan_files(), and a take of the GIL per block.
scan_table scan_paths(const std::vector<std::string>& paths, const pybind11::list& names,
                      const scan_request& request);

// How the bytes of digits in memory are read: as text, as digit values, or as values when the
// first byte that is not white space lies below '+' (a text's first is a sign, a point or a
// digit; every digit value lies below 36), and, for white space alone, when every byte is a digit
// of the base.
enum class memory_kind { text, values, either };

// Returns: the table of the digits in `digits`: a str (its UTF-8 bytes) or an object with a
//   contiguous buffer of bytes, read where it lies, as `kind` says.
// Raises: as scan_paths(), the input None; TypeError or BufferError for an object that holds no
//   such buffer.
// Requires: the GIL.
// Cost: scan_memory().
scan_table scan_in_memory(const pybind11::object& digits, memory_kind kind, const scan_request& request);

}  // namespace pidromes::python
