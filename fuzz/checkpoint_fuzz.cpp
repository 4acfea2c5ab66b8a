// Target for reading checkpoints back: any bytes, and any payload wrapped in
// a header and checksum that match (so that what follows the checksum is
// reached), of the current format version or the first, must be refused
// with input_error or read into a checkpoint whose bytes read back the
// same, and which differs from nothing in itself.
//
// Setting byte: bit 0 wraps the rest as a payload, bit 1 as one of version 1.
#include <cstdint>
#include <span>
#include <vector>

#include "framed_bytes.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "pidromes/checkpoint_file.h"
#include "pidromes/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pidromes;
  if (size < 1) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  const uint32_t version = (data[0] & 2) != 0 ? 1 : 2;
  const std::vector<uint8_t> bytes = (data[0] & 1) != 0 ? detail::framed("PDRMCKPT", version, rest)
                                                        : std::vector<uint8_t>(rest.begin(), rest.end());
  try {
    const checkpoint saved = checkpoint_from_bytes(bytes);
    const std::vector<uint8_t> again = checkpoint_to_bytes(saved);
    const checkpoint read_again = checkpoint_from_bytes(again);
    FUZZ_CHECK(checkpoint_to_bytes(read_again) == again);
    FUZZ_CHECK(read_again.state == saved.state && read_again.rank == saved.rank);
    FUZZ_CHECK(checkpoint_difference(saved, read_again).empty());
  } catch (const input_error&) {
  }
  return 0;
}
