#include "range_count.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "pidromes/failure.h"
#include "sequence_decoder.h"

namespace {

// Decodes from byte `from` through byte `until` (and the end of the
// sequence when until is its size), `wanted` symbols at most. Returns
// whether it got through, false when it threw input_error.
bool decodes(const byte_sequence& bytes, uint64_t from, uint64_t until, uint64_t wanted, unsigned base,
             bool raw, std::vector<uint8_t>& out) {
  try {
    sequence_decoder decoder(bytes, from, base, raw);
    while (decoder.byte() < until || (until == bytes.size() && !decoder.ended())) {
      wanted -= decoder.decode(out, static_cast<std::size_t>(wanted), until);
    }
    return true;
  } catch (const pidromes::input_error&) {
    return false;
  }
}

}  // namespace

range_count count_digits(const byte_sequence& bytes, uint64_t first, uint64_t end, unsigned base, bool raw) {
  range_count count;
  uint64_t chunk_digits = 0;  // before the chunk being decoded
  try {
    std::vector<uint8_t> out(sequence_decoder::room_needed);
    sequence_decoder decoder(bytes, first, base, raw);
    while (decoder.byte() < end || (end == bytes.size() && !decoder.ended())) {
      count.stopped_at = decoder.byte();
      chunk_digits = count.digits;
      count.digits += decoder.decode(out, SIZE_MAX, end);
    }
    count.stopped_at = end;
    return count;
  } catch (const pidromes::input_error&) {
    count.failure = std::current_exception();
  } catch (const std::bad_alloc&) {
    count.failure = std::current_exception();
    return count;
  }
  // How many digits come before the bad byte, as a decoder given a limit
  // sees it: the most it may be asked for without refusing the byte. A
  // chunk past the integer part is decoded again from its start; one
  // within it, from the sequence's start.
  count.digits = chunk_digits;
  const uint64_t from = count.stopped_at >= settled_from || count.stopped_at == first ? count.stopped_at : 0;
  const uint64_t before_from = from == count.stopped_at ? 0 : chunk_digits;  // counted already, from 0
  const uint64_t until = std::min(bytes.size(), count.stopped_at + sequence_decoder::chunk_bytes);
  try {
    std::vector<uint8_t> out(sequence_decoder::room_needed);
    // Largest t that decodes: refused at t + 1.
    uint64_t low = before_from;  // decodes (checked below)
    uint64_t high = before_from + (until - from) + pidromes::digit_decoder::most_held + 1;  // refused
    if (!decodes(bytes, from, until, before_from, base, raw, out)) return count;
    while (high - low > 1) {
      const uint64_t middle = low + (high - low) / 2;
      (decodes(bytes, from, until, middle, base, raw, out) ? low : high) = middle;
    }
    count.digits = (from == count.stopped_at ? chunk_digits : 0) + low;
  } catch (const std::bad_alloc&) {
    count.failure = std::current_exception();
  }
  return count;
}
