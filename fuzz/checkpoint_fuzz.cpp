// Target for reading checkpoints back: any bytes, and any payload wrapped in a header and checksum
// that match (so that what follows the checksum is reached), must be refused with scan_error or
// read into a checkpoint whose bytes read back the same, and which differs from nothing in itself.
// A payload wrapped as the format version before the current one is refused whatever it holds, as
// a file an older version of the program saved must be.
//
// Setting byte: bit 0 wraps the rest as a payload, of the current version (3) or, with bit 1, of
// the one before it (2).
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
  const bool wrapped = (data[0] & 1) != 0;
  const bool older = wrapped && (data[0] & 2) != 0;
  const std::vector<uint8_t> bytes = wrapped ? detail::framed("PDRMCKPT", older ? 2 : 3, rest)
                                             : std::vector<uint8_t>(rest.begin(), rest.end());
  try {
    const checkpoint saved = checkpoint_from_bytes(bytes);
    FUZZ_CHECK(!older);
    const std::vector<uint8_t> again = checkpoint_to_bytes(saved);
    const checkpoint read_again = checkpoint_from_bytes(again);
    FUZZ_CHECK(checkpoint_to_bytes(read_again) == again);
    FUZZ_CHECK(read_again.state == saved.state && read_again.rank == saved.rank);
    FUZZ_CHECK(checkpoint_difference(saved, read_again).empty());
  } catch (const scan_error&) {
  }
  return 0;
}
