// Starts of the palindromes of one length, in increasing order: what the walk
// filters from one length to the length two above. The programs never see it.
#pragma once

#include <cstdint>

#include "core/growable_array.h"

// Owns its storage; moves, never copies.
struct start_list {
  growable_array<int32_t> starts{4096};
  int32_t palin_length = 0;    // the length these starts belong to
  int32_t previous_count = 0;  // palindromes of the length two below
};
