// The scan of centres: a vectorised pass finds the few centres with a palindrome and grows each;
// Manacher's mirror rule takes over where palindromes are long, so that a run of one digit costs no
// more per centre than random digits. Compiled once per Highway target, so that the masks and bit
// counting use the widest the processor has; vector_code.h tells and forces the choice.
#include "centre_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "region_lengths.h"
#include "symbol_storage.h"
#include "vector_variant.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "centre_scan.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pidromes::detail {
namespace HWY_NAMESPACE {

namespace {

// A palindrome still growing after this many steps sends its group of centres to Manacher's rule.
constexpr uint64_t growth_cap = 32;
constexpr uint64_t group = 64;
// Manacher's rule starts 4 * growth_cap before its first centre, whose palindrome may have grown
// growth_cap before it is handed over.
static_assert(5 * growth_cap <= centre_scan_look_back);
constexpr uint64_t unknown_length = std::numeric_limits<uint64_t>::max();
// Lengths inside a long palindrome's region, one per key (region_lengths.h), are held in 32 bits at
// most: windows too large for them are refused as the memory they would need.
constexpr uint64_t region_length_limit = std::numeric_limits<uint32_t>::max();

// Bit j set when a[j] == b[j], j < 64.
uint64_t equal_mask(const uint8_t* a, const uint8_t* b) {
  namespace hn = hwy::HWY_NAMESPACE;
  const hn::ScalableTag<uint8_t> d;
  constexpr std::size_t lanes = hn::MaxLanes(d);
  if constexpr (lanes < 8) {
    uint64_t mask = 0;
    for (uint64_t j = 0; j < group; ++j) mask |= static_cast<uint64_t>(a[j] == b[j]) << j;
    return mask;
  } else {
    uint8_t bits[group / 8];
    for (std::size_t i = 0; i < group; i += lanes)
      hn::StoreMaskBits(d, hn::Eq(hn::LoadU(d, a + i), hn::LoadU(d, b + i)), bits + i / 8);
    uint64_t mask = 0;
    std::memcpy(&mask, bits, sizeof mask);
    return mask;
  }
}

// Bits lo..hi-1 (clamped to 0..63) set.
uint64_t bit_range(int64_t lo, int64_t hi) {
  lo = std::clamp<int64_t>(lo, 0, 64);
  hi = std::clamp<int64_t>(hi, 0, 64);
  if (hi <= lo) return 0;
  const uint64_t upto_hi = hi == 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1;
  return upto_hi & ~((uint64_t{1} << lo) - 1);
}

// Where Manacher's rule starts for a palindrome that begins at `start`: far enough before it for
// the first centres' growth and mirrors.
uint64_t wall_before(uint64_t start) { return start > 4 * growth_cap ? start - 4 * growth_cap : 0; }

int64_t ceil_half(int64_t x) { return x >= 0 ? (x + 1) / 2 : -((-x) / 2); }

// The palindromes of the keys from a wall on, as Manacher's rule knows them: their lengths, cut
// at the wall, and the one reaching furthest right, inside which a key's palindrome mirrors the
// one opposite.
class mirror_region {
 public:
  // Keeps the lengths in `lengths` (reused between regions, so that their room is had once).
  explicit mirror_region(region_lengths& lengths) : lengths_(lengths) {}

  // Forgets every key, for keys from the one of `wall` on, short of `end_key`. Throws
  // std::bad_alloc.
  void start_at(uint64_t wall, uint64_t end_key) {
    first_key_ = 2 * wall + 1;
    lengths_.restart(end_key - first_key_);
    reach_ = -1;
  }
  uint64_t first_key() const { return first_key_; }

  // The length of key's palindrome where its mirror holds it wholly, else unknown_length with
  // `length` raised to the symbols the mirror shows matching. Requires: every key from
  // first_key() to `key` added.
  uint64_t mirror(uint64_t key, uint64_t& length) const {
    const int64_t to_reach = 2 * reach_ - static_cast<int64_t>(key) + 1;
    if (to_reach <= static_cast<int64_t>(length)) return unknown_length;
    // The palindrome reaching furthest right begins at the wall or after it, so the mirror is in
    // the region.
    const uint64_t mirrored_length = lengths_[2 * reach_key_ - key - first_key_];
    if (mirrored_length < static_cast<uint64_t>(to_reach)) return mirrored_length;  // wholly inside
    length = static_cast<uint64_t>(to_reach);
    return unknown_length;
  }

  // Takes the next key's palindrome, of `length` symbols.
  void add(uint64_t key, uint64_t length) {
    lengths_.push_back(length);
    const auto right = static_cast<int64_t>((key + length - 1) / 2);
    if (length > 0 && right > reach_) {
      reach_ = right;
      reach_key_ = key;
    }
  }

  // Whether a palindrome added reaches past the symbol at `start`.
  bool reaches_past(uint64_t start) const { return reach_ > static_cast<int64_t>(start); }

 private:
  region_lengths& lengths_;  // [key - first_key_]
  uint64_t first_key_ = 1;
  uint64_t reach_key_ = 0;
  int64_t reach_ = -1;  // last position of the palindrome reaching furthest right
};

enum class growth { decided, undecided, capped, past_window, at_wall };

struct grown {
  uint64_t length;
  growth how;
};

// Keys are local here: position p of the window is local position p - base, and a local key is the
// global one minus 2 * base.
class centre_scanner {
 public:
  centre_scanner(const symbol_window& window, uint64_t first_key, uint64_t end_key, uint64_t grown_below)
      : grown_below_(grown_below),
        d_(window.symbols.data()),
        n_(window.symbols.size()),
        base_(window.base),
        at_end_(window.at_end),
        first_key_(first_key - 2 * window.base),
        end_key_(end_key - 2 * window.base) {}

  centre_scan_result run() {
    centre_scan_result result;
    uint64_t start = (first_key_ - 1) / 2;
    while (2 * start + 1 < end_key_ && !stopped_) {
      const uint64_t resume = scan_group(start);
      start = resume != 0 ? resume : start + group;
    }
    flush_shortest();
    record_grown_stretches();
    record_stretches();
    result.summary = std::move(summary_);
    result.stop_key = (stopped_ ? stop_key_ : end_key_) + 2 * base_;
    result.steps = steps_;
    return result;
  }

 private:
  // Grows the palindrome of `length` around `key` while the pairs around it match, at most
  // max_steps steps, reading nothing before `wall`. One stopped by a wall other than the window's
  // first symbol is at_wall: its length counts only what lies from the wall on.
  grown grow(uint64_t key, uint64_t length, uint64_t max_steps, uint64_t wall = 0) {
    const auto first = static_cast<int64_t>(wall);
    auto left = static_cast<int64_t>((key - length + 1) / 2) - 1;
    uint64_t right = (key + length - 1) / 2 + 1;
    uint64_t steps = 0;
    for (;;) {
      // A step more would make it grown_below_ long or more: what it is then is not asked.
      if (static_cast<uint64_t>(static_cast<int64_t>(right) - left) + 1 >= grown_below_) {
        steps_ += steps;
        return {right - static_cast<uint64_t>(left) - 1, growth::decided};
      }
      if (left < first || right >= n_ || d_[left] != d_[right]) break;
      --left;
      ++right;
      if (++steps == max_steps) {
        steps_ += steps;
        return {right - static_cast<uint64_t>(left) - 1, growth::capped};
      }
    }
    steps_ += steps + 1;  // the pair that ended it, or the edge
    const uint64_t found = right - static_cast<uint64_t>(left + 1);
    if (right >= n_ && !at_end_) return {found, growth::undecided};
    if (left < first && wall > 0) return {found, growth::at_wall};
    if (left < first && base_ > 0) return {found, growth::past_window};
    return {found, growth::decided};
  }

  // Names the centre in digits counted from 1, as a reader of the file would: the palindrome holds
  // the window's first digit and perhaps some before it, which are no longer in memory.
  [[noreturn]] void past_window(uint64_t key) const {
    const uint64_t global = key + 2 * base_;
    const std::string centre = global % 2 == 1 ? "between digits " + std::to_string(global / 2 + 1) +
                                                     " and " + std::to_string(global / 2 + 2)
                                               : "on digit " + std::to_string(global / 2 + 1);
    throw past_window_error("a palindrome centred " + centre + " reaches back to digit " +
                            std::to_string(base_ + 1) +
                            " or further, past the digits kept in memory, and this input can't be "
                            "read again: give the digits as a regular file to count it");
  }

  void stop_at(uint64_t key) {
    stopped_ = true;
    stop_key_ = key;
  }

  // Keys first_key, first_key + 2, ... whose palindromes all reach long_length, recorded as long
  // centres but not yet in the short tallies.
  struct long_stretch {
    uint64_t first_key = 0;
    uint64_t count = 0;
  };

  // Keys first_key, first_key + 2, ... whose palindromes all have `longest` symbols, below
  // long_length, grown by the masks' path from `shortest` on and not yet tallied.
  struct grown_stretch {
    uint64_t first_key = 0;
    uint64_t count = 0;
    uint64_t shortest = 0;
    uint64_t longest = 0;
  };
  std::array<grown_stretch, 2> grown_stretches_{};  // [key % 2]

  // Inside a run of one digit or a periodic stretch, every key of a parity in a row has a long
  // palindrome: their short-length tallies are made once per stretch rather than per centre.
  void record(uint64_t key, uint64_t longest) {
    if (longest < 2) return;
    const uint64_t global = key + 2 * base_;
    long_stretch& stretch = stretches_[global % 2];
    if (longest >= long_length) {
      summary_.long_centres(global % 2).push_back(global, longest);
      if (stretch.count > 0 && global == stretch.first_key + 2 * stretch.count) {
        ++stretch.count;
        return;
      }
      record_stretch(stretch);
      stretch = {global, 1};
      return;
    }
    record_stretch(stretch);
    summary_.record(global, longest);
  }

  void record_stretch(long_stretch& stretch) {
    if (stretch.count > 0)
      summary_.record_stretch(stretch.first_key, stretch.count, 2 + (stretch.first_key % 2 == 0 ? 1 : 0),
                              long_length - 1);
    stretch.count = 0;
  }

  // Before anything else records lengths below long_length.
  void record_stretches() {
    if ((stretches_[0].count | stretches_[1].count) == 0) return;  // as before nearly every group
    for (long_stretch& stretch : stretches_) record_stretch(stretch);
  }

  // The keys of starts start..start+63 within [first_key_, end_key_). Returns the start to go on
  // from when Manacher's rule took over, else 0.
  uint64_t scan_group(uint64_t start) {
    record_stretches();
    uint64_t even_range = ~uint64_t{0};
    uint64_t odd_range = ~uint64_t{0};
    // Nearly every group lies inside the key range, every key of it taken.
    if (2 * start + 1 < first_key_ || 2 * (start + group) + 1 > end_key_) {
      const auto s0 = static_cast<int64_t>(start);
      const auto first = static_cast<int64_t>(first_key_);
      const auto end = static_cast<int64_t>(end_key_);
      even_range = bit_range(ceil_half(first - 2 * s0 - 1), ceil_half(end - 2 * s0 - 1));
      odd_range = bit_range(ceil_half(first - 2 * s0 - 2), ceil_half(end - 2 * s0 - 2));
    }
    if (start >= 2 && start + group + growth_cap + 8 <= n_ && quick_group(start, even_range, odd_range))
      return 0;
    flush_shortest();  // the careful path records every length itself, in key order
    record_grown_stretches();
    return careful_group(start, even_range, odd_range);
  }

  // The group of 64 starts as it nearly always is, away from the ends of the symbols and with no
  // palindrome long enough for Manacher's rule. Masks tell which centres have palindromes of 2 to 5
  // symbols, 99.9% of them on decimals, and those are queued for their tallies without growing;
  // only the few that reach 6 or 7 symbols are grown. Returns false, having recorded nothing, when
  // the group needs the careful path. Requires 2 <= start and start + 104 <= n_.
  bool quick_group(uint64_t start, uint64_t even_range, uint64_t odd_range) {
    const uint8_t* const p = d_ + start;
    const uint64_t even = equal_mask(p, p + 1) & even_range;
    const uint64_t odd = equal_mask(p, p + 2) & odd_range;
    const uint64_t even4 = even & equal_mask(p - 1, p + 2);
    const uint64_t odd5 = odd & equal_mask(p - 1, p + 3);
    const uint64_t even_grows = even4 & equal_mask(p - 2, p + 3);
    const uint64_t odd_grows = odd5 & equal_mask(p - 2, p + 4);
    uint64_t grown_even[group];
    uint64_t grown_odd[group];
    for (uint64_t bits = even_grows; bits != 0; bits &= bits - 1) {
      const auto j = static_cast<uint64_t>(__builtin_ctzll(bits));
      const grown g = grow(2 * (start + j) + 1, 6, growth_cap);
      if (g.how != growth::decided) return false;
      grown_even[j] = g.length;
    }
    for (uint64_t bits = odd_grows; bits != 0; bits &= bits - 1) {
      const auto j = static_cast<uint64_t>(__builtin_ctzll(bits));
      const grown g = grow(2 * (start + j) + 2, 7, growth_cap);
      if (g.how != growth::decided) return false;
      grown_odd[j] = g.length;
    }
    const uint64_t even_key = 2 * (start + base_) + 1;
    const uint64_t odd_key = even_key + 1;
    queue_keys<16>(even, even_key, 2);
    queue_keys<16>(odd, odd_key, 3);
#if HWY_TARGET == HWY_AVX3_DL
    queue_keys(even4, even_key, 4);
    queue_keys(odd5, odd_key, 5);
#else
    queue_few_keys(even4, even_key, 4);
    queue_few_keys(odd5, odd_key, 5);
#endif
    if (queued_ > queue_length) flush_shortest();
    record_grown(even_grows, even_key, 6, grown_even);
    record_grown(odd_grows, odd_key, 7, grown_odd);
    return true;
  }

  // Queues the keys of the centres of `bits` (key first_key + 2j for bit j), for the tally of
  // `length`. Queued, the keys are tallied in one long loop: a loop per group would end in a
  // mispredicted branch every six keys or so.
  template <std::size_t sure = 8>
  void queue_keys(uint64_t bits, uint64_t first_key, uint64_t length) {
    shortest_queue& queue = queues_[length - 2];
    // Eight keys at a time, and at least `sure` where a compress makes them, whether or not the
    // bits run out: writing a few keys too many is cheaper than a branch per key.
    const auto found = static_cast<std::size_t>(__builtin_popcountll(bits));
    uint64_t* out = queue.keys.data() + queue.size;
#if HWY_TARGET == HWY_AVX3_DL
    namespace hn = hwy::HWY_NAMESPACE;
    // The places of the bits, compressed out of 0..63 in one instruction, then widened into keys
    // eight at a time. In registers: a load of what a compress has just stored waits for the store
    // to land.
    const hn::Full512<uint64_t> wide;
    __m512i places = _mm512_maskz_compress_epi8(bits, hn::Iota(hn::Full512<uint8_t>(), 0).raw);
    const __m512i next_eight = _mm512_set_epi64(0, 7, 6, 5, 4, 3, 2, 1);
    const auto first = hn::Set(wide, first_key);
    for (std::size_t done = 0; done < std::max(found, sure); done += 8, out += 8) {
      const hn::Vec512<uint64_t> place{_mm512_cvtepu8_epi64(_mm512_castsi512_si128(places))};
      hn::StoreU(hn::Add(first, hn::ShiftLeft<1>(place)), wide, out);
      places = _mm512_permutexvar_epi64(next_eight, places);
    }
#else
    for (std::size_t done = 0; done < found; done += 8, out += 8) {
      for (std::size_t i = 0; i < 8; ++i) {
        out[i] = first_key + 2 * static_cast<uint64_t>(__builtin_ctzll(bits | (uint64_t{1} << 63)));
        bits &= bits - 1;
      }
    }
#endif
    queue.size += found;
    queued_ = std::max(queued_, queue.size);
  }

  // queue_keys() for masks of a bit or two, as those of the longer lengths nearly always are.
  void queue_few_keys(uint64_t bits, uint64_t first_key, uint64_t length) {
    shortest_queue& queue = queues_[length - 2];
    for (; bits != 0; bits &= bits - 1)
      queue.keys[queue.size++] = first_key + 2 * static_cast<uint64_t>(__builtin_ctzll(bits));
    queued_ = std::max(queued_, queue.size);
  }

  // Records the lengths from `shortest` on of the centres of `bits`, whose palindromes have
  // grown[j] symbols.
  void record_grown(uint64_t bits, uint64_t first_key, uint64_t shortest, const uint64_t* grown) {
    for (; bits != 0; bits &= bits - 1) {
      const auto j = static_cast<uint64_t>(__builtin_ctzll(bits));
      const uint64_t key = first_key + 2 * j;
      const uint64_t longest = grown[j];
      // Where every key of a parity has a palindrome of one length, as in a periodic stretch with
      // palindromes grown only so far (grown_below), a stretch of them is tallied at once.
      grown_stretch& stretch = grown_stretches_[key % 2];
      if (longest < long_length && stretch.count > 0 && key == stretch.first_key + 2 * stretch.count &&
          longest == stretch.longest) {
        ++stretch.count;
        continue;
      }
      record_grown_stretch(stretch);
      if (longest < long_length) {
        stretch = {key, 1, shortest, longest};
      } else {
        summary_.record_from(key, shortest, longest);
      }
    }
  }

  void record_grown_stretch(grown_stretch& stretch) {
    if (stretch.count > 0)
      summary_.record_stretch(stretch.first_key, stretch.count, stretch.shortest, stretch.longest);
    stretch.count = 0;
  }

  // Before the careful path records lengths from 2 on.
  void record_grown_stretches() {
    for (grown_stretch& stretch : grown_stretches_) record_grown_stretch(stretch);
  }

  // Tallies the queued keys of lengths 2 to 5. The tally stays in registers meanwhile: it is
  // touched by nearly every centre.
  void flush_shortest() {
    queued_ = 0;
    for (uint64_t shortest = 2; shortest < 2 + queued_lengths; ++shortest) {
      shortest_queue& queue = queues_[shortest - 2];
      if (queue.size == 0) continue;
      length_tally& tally = summary_.tally(shortest);
      uint64_t last_key = tally.last_key;
      std::size_t i = 0;
      if (tally.count == 0) {
        tally.first_key = queue.keys[0];
        last_key = queue.keys[0];
        i = 1;
      }
      // Locals: the counters are 64-bit words, and so are the queue's size and keys, which each
      // increment might otherwise have changed.
      const uint64_t* const keys = queue.keys.data();
      const std::size_t size = queue.size;
      if (i < size) {
        // The gaps first, a vector of keys at a time, leaving the loop over them only the counting.
        uint64_t* const gaps = gaps_.data();
        gaps[i] = gap_between(last_key, keys[i]);
        std::size_t j = i + 1;
        namespace hn = hwy::HWY_NAMESPACE;
        const hn::ScalableTag<uint64_t> d;
        const auto one = hn::Set(d, uint64_t{1});
        auto widest = hn::Zero(d);
        for (; j + hn::Lanes(d) <= size; j += hn::Lanes(d)) {
          const auto step = hn::Sub(hn::LoadU(d, keys + j), hn::LoadU(d, keys + j - 1));
          const auto gap = hn::Sub(hn::ShiftRight<1>(step), one);
          widest = hn::Max(widest, gap);
          hn::StoreU(gap, d, gaps + j);
        }
        // Counters up to the longest gap only: a block's tallies of the longer lengths need far
        // fewer than dense_limit.
        uint64_t longest = std::max(gaps[i], hn::GetLane(hn::MaxOfLanes(d, widest)));
        for (; j < size; ++j) {
          gaps[j] = gap_between(keys[j - 1], keys[j]);
          longest = std::max(longest, gaps[j]);
        }
        uint64_t* const counts = tally.gaps.short_counts(longest);
        for (; i < size; ++i) {
          const uint64_t gap = gaps[i];
          if (gap < gap_histogram::dense_limit) {
            ++counts[gap];
          } else {
            tally.gaps.add(gap);
          }
        }
        last_key = keys[size - 1];
      }
      tally.count += queue.size;
      tally.last_key = last_key;
      queue.size = 0;
    }
  }

  // Any group: near the ends of the symbols, where windows may run past the symbols read, and where
  // a palindrome outgrows growth_cap.
  uint64_t careful_group(uint64_t start, uint64_t even_range, uint64_t odd_range) {
    uint64_t even = 0;  // bit j: the pair at start + j matches (key 2(start+j)+1)
    uint64_t odd = 0;   // bit j: the triple at start + j has equal ends (key 2(start+j)+2)
    uint64_t unsure_even = 0, unsure_odd = 0;  // windows running past the symbols read
    if (start + group + 2 <= n_) {
      even = equal_mask(d_ + start, d_ + start + 1);
      odd = equal_mask(d_ + start, d_ + start + 2);
    } else {
      for (uint64_t j = 0; j < group; ++j) {
        const uint64_t s = start + j;
        if (s + 1 < n_) {
          even |= static_cast<uint64_t>(d_[s] == d_[s + 1]) << j;
        } else if (!at_end_) {
          unsure_even |= uint64_t{1} << j;
        }
        if (s + 2 < n_) {
          odd |= static_cast<uint64_t>(d_[s] == d_[s + 2]) << j;
        } else if (!at_end_) {
          unsure_odd |= uint64_t{1} << j;
        }
      }
    }
    even &= even_range;
    odd &= odd_range;
    unsure_even &= even_range;
    unsure_odd &= odd_range;
    // Keys in increasing order, so that whatever stops the group leaves every key before it
    // recorded and none after.
    for (uint64_t any = even | odd | unsure_even | unsure_odd; any != 0; any &= any - 1) {
      const auto j = static_cast<uint64_t>(__builtin_ctzll(any));
      const uint64_t bit = uint64_t{1} << j;
      const uint64_t s = start + j;
      if (((even | unsure_even) & bit) != 0) {
        const uint64_t resume = centre(2 * s + 1, 2, (unsure_even & bit) != 0);
        if (resume != 0 || stopped_) return resume;
      }
      if (((odd | unsure_odd) & bit) != 0) {
        const uint64_t resume = centre(2 * s + 2, 3, (unsure_odd & bit) != 0);
        if (resume != 0 || stopped_) return resume;
      }
    }
    return 0;
  }

  // One centre found by the masks, with a palindrome of `length` around it.
  uint64_t centre(uint64_t key, uint64_t length, bool unsure) {
    if (unsure) {
      stop_at(key);
      return 0;
    }
    const grown g = grow(key, length, growth_cap);
    switch (g.how) {
      case growth::decided:
        record(key, g.length);
        return 0;
      case growth::undecided:
        stop_at(key);
        return 0;
      case growth::past_window:
        past_window(key);
      case growth::capped:
      case growth::at_wall:  // not without a wall
        break;
    }
    // Grown whole once, the long palindrome shows where the mirrors of the centres after it begin.
    const uint64_t whole = grown_whole(key, g.length);
    return whole == unknown_length ? 0 : mirrored(key, whole);
  }

  // The whole length of key's palindrome, known to match over `length` symbols; unknown_length
  // when the window leaves it undecided, the scan then stopped at `key`.
  uint64_t grown_whole(uint64_t key, uint64_t length) {
    const grown whole = grow(key, length, unknown_length);
    if (whole.how == growth::undecided) {
      stop_at(key);
      return unknown_length;
    }
    if (whole.how == growth::past_window) past_window(key);
    return whole.length;
  }

  // Manacher's rule from `from_key` on, whose palindrome of `from_length` symbols is grown already:
  // inside the palindrome reaching furthest right, a centre's palindrome mirrors the one opposite,
  // so only growth past that reach is compared. Reads nothing before a wall a little before
  // from_key's palindrome, keeping the lengths cut there (docs/how-it-works.md says why that is
  // enough); a centre to record whose palindrome the wall cut is grown past it. Records from
  // from_key, handing back to the masks once no palindrome reaches past the centres done. Returns
  // the start to go on from (past the range when it ended), or 0 when a key was left undecided.
  uint64_t mirrored(uint64_t from_key, uint64_t from_length) {
    if (n_ >= region_length_limit) throw std::bad_alloc();
    const uint64_t from_start = (from_key - 1) / 2;
    const uint64_t leftmost = (from_key - from_length + 1) / 2;
    uint64_t wall = std::min(leftmost, wall_before(from_start));
    mirror_region region(region_lengths_);
    region.start_at(wall, end_key_);
    uint64_t next_record = from_key;  // keys before it are recorded already
    for (uint64_t key = region.first_key(); key < end_key_; ++key) {
      ++steps_;
      uint64_t length = key % 2 == 0 ? 1 : 0;
      // From the wall on, key from_key's palindrome is grown whole already.
      uint64_t found = key == from_key ? from_length : region.mirror(key, length);
      if (found == unknown_length) {
        const grown g = grow(key, length, unknown_length, wall);
        if (g.how == growth::undecided) {
          stop_at(std::max(key, next_record));
          return 0;
        }
        found = g.length;
        if (key >= next_record && g.how == growth::past_window) past_window(key);
        if (key >= next_record && g.how == growth::at_wall) {
          const uint64_t whole_length = grown_whole(key, found);
          if (whole_length == unknown_length) return 0;
          if (whole_length != found) {
            // The wall moves back past where it begins, and to at least twice its distance from the
            // centre, so that all the starts again cost no more than twice the last one.
            const uint64_t whole_start = (key - whole_length + 1) / 2;
            const uint64_t doubled = 2 * wall > key / 2 ? 2 * wall - key / 2 : 0;
            wall = std::min(wall_before(whole_start), doubled);
            region.start_at(wall, end_key_);
            key = region.first_key() - 1;
            continue;
          }
        }
      }
      region.add(key, found);
      if (key >= next_record) {
        record(key, found);
        next_record = key + 1;
      }
      // After both keys of a start, hand back if nothing reaches past it; not while going over keys
      // recorded before the wall moved, which the masks would record again.
      if (key % 2 == 0 && key >= from_key && key + 1 >= next_record && !region.reaches_past(key / 2))
        return key / 2;
    }
    return end_key_ / 2 + 1;  // a start whose keys are all past the range
  }

  uint64_t grown_below_;
  const uint8_t* d_;
  uint64_t n_;
  uint64_t base_;
  bool at_end_;
  uint64_t first_key_, end_key_;
  bool stopped_ = false;
  uint64_t stop_key_ = 0;
  scan_summary summary_;
  uint64_t steps_ = 0;
  region_lengths region_lengths_;
  std::array<long_stretch, 2> stretches_{};  // [key % 2]
  // Keys of lengths 2 to 5 waiting for their tally, with room for one more group and the keys
  // written past the last.
  static constexpr std::size_t queue_length = 4096;
  using key_storage = std::vector<uint64_t, uninitialised_allocator<uint64_t>>;
  struct shortest_queue {
    // Not cleared: a block may be small, and only what is queued is read.
    key_storage keys = key_storage(queue_length + group + 16);
    std::size_t size = 0;
  };
  static constexpr std::size_t queued_lengths = 4;
  key_storage gaps_ = key_storage(queue_length + group + 16);  // of a queue being tallied
  std::array<shortest_queue, queued_lengths> queues_;
  std::size_t queued_ = 0;  // the longest queue
};

// This instruction set's scan.
centre_scan_result scan_centres_here(const symbol_window& window, uint64_t first_key, uint64_t end_key,
                                     uint64_t grown_below) {
  return centre_scanner(window, first_key, end_key, grown_below).run();
}

}  // namespace

}  // namespace HWY_NAMESPACE
}  // namespace pidromes::detail
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pidromes::detail {

centre_scan_result scan_centres(const symbol_window& window, uint64_t first_key, uint64_t end_key,
                                uint64_t grown_below) {
  return PIDROMES_VECTOR_KERNEL(scan_centres_here)(window, first_key, end_key, grown_below);
}

}  // namespace pidromes::detail
#endif
