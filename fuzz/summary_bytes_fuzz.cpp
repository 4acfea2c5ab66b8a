// Target for reading summaries back: any bytes, and any payload wrapped in
// a header and checksum that match (so that what follows the checksum is
// reached), must be refused with scan_error or read into a summary whose
// bytes read back the same and, when it covers a short stream, whose
// table can be made and read to its end.
//
// Setting byte: bit 0 wraps the rest as a payload.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "framed_bytes.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "pidromes/failure.h"
#include "pidromes/partial_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pidromes;
  if (size < 1) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  const std::vector<uint8_t> bytes = (data[0] & 1) != 0 ? pidromes::detail::framed("PDRMSUMM", 1, rest)
                                                        : std::vector<uint8_t>(rest.begin(), rest.end());
  try {
    partial_table table = partial_table::from_bytes(bytes);
    const std::vector<uint8_t> again = table.to_bytes();
    FUZZ_CHECK(partial_table::from_bytes(again).to_bytes() == again);
    if (table.first_position() == 0 && table.stream_ended() && table.end_position() <= 4096) {
      table_rows rows = table.finish(table.end_position(), 10);
      for (uint64_t length = 2; length < table.end_position() + 4; ++length) {
        const length_record row = rows.next();
        FUZZ_CHECK(row.length == length);
      }
    }
  } catch (const scan_error&) {
  }
  return 0;
}
