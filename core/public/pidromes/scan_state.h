// Where a scan of regular files stands, so that a later run can take it up
// there: what it has decided and where it was reading. A checkpoint saves
// it (checkpoint_file.h); scan_files() resumes from it (scan_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pidromes {

// A point where the digits of the inputs can be decoded from again without
// what came before: the digits before it come from the inputs before
// input `file` and from its bytes before `offset` (counted from where the
// scan started reading it), and no integer part was being held there.
struct read_back_mark {
  std::size_t file = 0;
  uint64_t offset = 0;
  uint64_t digits = 0;

  bool operator==(const read_back_mark&) const = default;
};

// Where reading stood: `at` is where the next byte is read from, and
// `marks` (ascending, none past `at`) are the points the run had noted for
// reading older digits back, so that a resumed run reads back as cheaply.
struct scan_place {
  read_back_mark at;
  std::vector<read_back_mark> marks;

  bool operator==(const scan_place&) const = default;
};

// A scan part way: `decided` is partial_table::to_bytes() of positions
// [0, P) for some P <= place.at.digits, every centre starting there
// counted; the digits from P on are fed again, those before place.at by
// reading them back.
struct scan_state {
  std::vector<uint8_t> decided;
  scan_place place;

  bool operator==(const scan_state&) const = default;
};

}  // namespace pidromes
