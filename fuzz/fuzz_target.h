// The entry point libFuzzer calls, and the replay driver too: one input of
// `size` bytes at `data`. Returns 0; a failed property aborts.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
