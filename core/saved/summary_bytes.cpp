// Writing and reading summaries: variable-length integers throughout, so that counts and keys take
// the bytes their size needs, and zeros in the dense gap counts take none.
#include "summary_bytes.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "framed_bytes.h"
#include "pidromes/failure.h"

namespace pidromes::detail {

namespace {

// Eight characters, filling the frame's magic field exactly.
constexpr std::string_view magic = "PDRMSUMM";
constexpr uint32_t version = 1;
// Keys are first plus last position and must fit in 64 bits with room.
constexpr uint64_t most_positions = uint64_t{1} << 62;

[[noreturn]] void refuse(const std::string& what) {
  throw scan_error(error_kind::bad_input, "not a summary this program wrote: " + what);
}

// Refuses rather than wrapping, so crafted deltas can't fold back into range.
uint64_t checked_add(uint64_t a, uint64_t b, const char* what) {
  if (a > UINT64_MAX - b) refuse(std::string("a sum overflows in ") + what);
  return a + b;
}

// Gaps as (value, times), ascending and distinct: their number, then each as (values skipped since
// `next_value` or the last, times).
void put_gaps(std::vector<uint8_t>& out, std::span<const std::pair<uint64_t, uint64_t>> gaps,
              uint64_t next_value) {
  // Each gap is written as its distance past the previous one plus one, which needs ascending,
  // distinct gaps. Starting from 0, the gaps (3, times 5) and (7, times 1) become 2, then 3 5 3 1.
  put_varint(out, gaps.size());
  for (const auto& [gap, times] : gaps) {
    put_varint(out, gap - next_value);
    put_varint(out, times);
    next_value = gap + 1;
  }
}

// The layout is the count, then the first key, then last minus first, then the short gaps, then
// the long gaps measured from dense_limit; read_tally() reads the same order.
void put_tally(std::vector<uint8_t>& out, const length_tally& tally) {
  put_varint(out, tally.count);
  // An empty tally is just its zero count, and the reader stops there too.
  if (tally.count == 0) return;
  put_varint(out, tally.first_key);
  put_varint(out, tally.last_key - tally.first_key);
  std::vector<std::pair<uint64_t, uint64_t>> short_gaps;
  const std::span<const uint64_t> dense = tally.gaps.short_gaps();
  // Only nonzero counters are written, so a sparse dense array costs a few bytes.
  for (uint64_t value = 0; value < dense.size(); ++value)
    if (dense[value] > 0) short_gaps.emplace_back(value, dense[value]);
  put_gaps(out, short_gaps, 0);
  // The long gaps sorted and folded, so that equal summaries give equal bytes.
  gap_histogram sorted;
  for (const auto& [gap, times] : tally.gaps.long_gaps()) sorted.add(gap, times);
  sorted.compact();
  put_gaps(out, sorted.long_gaps(), gap_histogram::dense_limit);
}

void read_tally(varint_reader& in, const summary_range& range, uint64_t length, length_tally& tally) {
  tally.count = in.next("a count");
  if (tally.count == 0) return;
  tally.first_key = in.next("a first key");
  // The last key was written as its distance from the first.
  tally.last_key = checked_add(tally.first_key, in.next("a last key"), "a last key");
  // Keys of even lengths are odd; keys lie in the range's, and a window around them starts at
  // position 0 or later.
  if (tally.first_key % 2 == length % 2 || tally.last_key % 2 == length % 2 ||
      tally.first_key < 2 * range.first + 1 || tally.last_key >= 2 * range.end + 1 ||
      tally.first_key + 1 < length)
    refuse("a key of length " + std::to_string(length) + " is out of place");
  // Sums the times of short and long gaps together, to be checked against the count.
  uint64_t gaps = 0;
  // What put_gaps() wrote: at most `most` gaps, from `value` on and below `end`.
  const auto read_gaps = [&](const std::string& kind, uint64_t value, uint64_t most, uint64_t end) {
    const std::string gap = "a " + kind + " gap", count = gap + "'s count";
    const uint64_t values = in.next((kind + " gaps").c_str());
    if (values > most) refuse("too many " + kind + " gaps");
    for (uint64_t i = 0; i < values; ++i) {
      value = checked_add(value, in.next(gap.c_str()), gap.c_str());
      const uint64_t times = in.next(count.c_str());
      // A zero count is refused, as is any value at or past `end`.
      if (value >= end || times == 0) refuse(gap + " is out of place");
      tally.gaps.add(value, times);
      gaps = checked_add(gaps, times, "the gaps");
      // Mirrors next_value = gap + 1 in put_gaps(), so each gap read lies strictly above the last.
      value = checked_add(value, 1, gap.c_str());
    }
  };
  // Short gaps start at 0 and lie below dense_limit; long ones start there and lie below
  // range.end.
  read_gaps("short", 0, gap_histogram::dense_limit, gap_histogram::dense_limit);
  read_gaps("long", gap_histogram::dense_limit, UINT64_MAX, range.end);
  // Count keys leave count - 1 gaps between them; count is nonzero here, so there is no underflow.
  if (gaps != tally.count - 1)
    refuse("the gaps of length " + std::to_string(length) + " don't match its count");
  tally.gaps.compact();
}

void read_long_centres(varint_reader& in, const summary_range& range, uint64_t parity,
                       long_centre_list& centres) {
  const uint64_t count = in.next("long centres");
  uint64_t key = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t step = in.next("a long centre");
    // The first step is the key itself; later ones are deltas from the previous key.
    key = i == 0 ? step : checked_add(key, step, "a long centre");
    // Lengths were stored less long_length.
    const uint64_t longest = checked_add(in.next("a long centre's length"), long_length, "a length");
    // A zero step after the first would repeat a key. The parity must match the list, and the key
    // must lie in the range. key + longest must be odd, and longest <= key + 1 keeps the
    // palindrome from starting before position 0. The length must also fit in 32 bits.
    if ((i > 0 && step == 0) || key % 2 != parity || key < 2 * range.first + 1 || key >= 2 * range.end + 1 ||
        (key + longest) % 2 == 0 || longest > key + 1 || longest > UINT32_MAX)
      refuse("a long centre is out of place");
    centres.push_back(key, longest);
  }
}

}  // namespace

std::vector<uint8_t> summary_to_bytes(const scan_summary& summary, const summary_range& range) {
  std::vector<uint8_t> payload;
  // The range goes first, then the ended flag as 0 or 1, so a reader can check it before anything
  // else.
  put_varint(payload, range.first);
  put_varint(payload, range.end);
  put_varint(payload, range.ended ? 1 : 0);
  // Lengths 2 to long_length - 1, in the same order summary_from_bytes() reads them.
  for (uint64_t length = 2; length < long_length; ++length) put_tally(payload, summary.tally(length));
  for (uint64_t parity = 0; parity < 2; ++parity) {
    const long_centre_list& centres = summary.long_centres(parity);
    put_varint(payload, centres.size());
    // Reset for each parity, so each list's first delta is its first key itself.
    uint64_t last = 0;
    // Keys arrive ascending, so each delta key - last is nonnegative.
    centres.for_each([&](uint64_t key, uint64_t longest) {
      put_varint(payload, key - last);
      put_varint(payload, longest - long_length);
      last = key;
    });
  }
  return framed(magic, version, payload);
}

scan_summary summary_from_bytes(std::span<const uint8_t> bytes, summary_range* range) {
  // 28 bytes at least, so comparing the eight magic bytes can't read past the end.
  if (bytes.size() < frame_header_size + frame_checksum_size ||
      !std::equal(magic.begin(), magic.end(), bytes.begin()))
    refuse("it doesn't start as one");
  // The version sits after the magic, four bytes at offset 8; the size follows at offset 12.
  if (const uint64_t written = get_fixed(bytes.subspan(8), 4); written != version)
    refuse("its version is " + std::to_string(written) + ", not " + std::to_string(version));
  // Everything but the trailing checksum, which is what framed() hashed.
  const std::size_t checked = bytes.size() - frame_checksum_size;
  const std::span<const uint8_t> payload = bytes.first(checked).subspan(frame_header_size);
  if (const uint64_t size = get_fixed(bytes.subspan(12), 8); size != payload.size())
    refuse("it should hold " + std::to_string(size) + " bytes of summary, not " +
           std::to_string(payload.size()));
  if (fnv1a(bytes.first(checked)) != get_fixed(bytes.subspan(checked), frame_checksum_size))
    refuse("its checksum doesn't match");

  varint_reader in(payload, "not a summary this program wrote: ");
  // Designated initialisers are evaluated in order, so first is read before end.
  summary_range read{.first = in.next("the range"), .end = in.next("the range")};
  const uint64_t ended = in.next("the range");
  // Capping end at 2^62 keeps keys up to 2 * end + 1 well inside 64 bits.
  if (read.first > read.end || read.end > most_positions || ended > 1) refuse("its range is out of place");
  read.ended = ended == 1;
  scan_summary summary;
  for (uint64_t length = 2; length < long_length; ++length)
    read_tally(in, read, length, summary.tally(length));
  for (uint64_t parity = 0; parity < 2; ++parity)
    read_long_centres(in, read, parity, summary.long_centres(parity));
  // Trailing bytes are refused, not ignored.
  if (!in.done()) refuse("bytes follow its end");
  *range = read;
  return summary;
}

}  // namespace pidromes::detail
