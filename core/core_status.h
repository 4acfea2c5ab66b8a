// How every fallible function of the core ends. Nothing in the core throws,
// prints or exits: the programs decide what to say.
#pragma once

enum class core_status {
  ok,
  out_of_memory,  // an allocation failed; the result is incomplete and may only be released
  read_failed,    // the digit file reported an error, not just its end
};
