// Where a scan of regular files stands, so that a later run can take it up there. A checkpoint
// saves it (checkpoint_file.h); scan_files() resumes from it (scan_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pidromes {

// A byte of the inputs: `offset` bytes into input `file` (counted from where the scan started
// reading it), with `digits` digits before it.
struct input_place {
  std::size_t file = 0;
  uint64_t offset = 0;
  uint64_t digits = 0;

  bool operator==(const input_place&) const = default;
};

// A scan part way: `decided` is partial_table::to_bytes() of the positions before place.digits,
// every centre starting there counted, from a join of blocks that ends at `place`, where the scan
// goes on.
struct scan_state {
  std::vector<uint8_t> decided;
  input_place place;

  bool operator==(const scan_state&) const = default;
};

}  // namespace pidromes
