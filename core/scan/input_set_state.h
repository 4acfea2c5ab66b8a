// What an input_set holds, for the engine's scans: the public type keeps it out of sight.
#pragma once

#include <optional>
#include <vector>

#include "byte_sequence.h"
#include "pidromes/input_set.h"
#include "ycd_set.h"

namespace pidromes::detail {

struct input_set_state {
  std::vector<int> fds;
  // The regular files from where each stood to its end; nothing when any input is read only once.
  std::optional<std::vector<extent>> extents;
  std::optional<ycd_set> set;         // what the regular files form, when they are .ycd files
  std::optional<byte_sequence> text;  // or the regular files as text
  uint64_t bytes = 0;
  unsigned base = 10;
};

struct input_set_access {
  static const input_set_state& state(const input_set& inputs) { return *inputs.state_; }
};

}  // namespace pidromes::detail
