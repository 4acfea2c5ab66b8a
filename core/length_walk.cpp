// All lengths from one pass over the sequence: lengths 2 and 3 are tallied
// while the pass runs, and every later length filters the starts of the length
// two below it, until a parity's palindromes persist over many lengths and it
// goes dense.
#include "core/length_walk.h"

#include <new>
#include <utility>

#include "core/allocation.h"
#include "core/walk/dense_centres.h"
#include "core/walk/gap_tally.h"
#include "core/walk/start_list.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct walk_state {
  std::span<const int32_t> file_digits;
  walk_options options;
  int32_t scanned = 0;     // windows lie within positions [0, scanned)
  int32_t next_start = 0;  // first start the first pass has not examined
  // Once anything fails, every later call reports the same.
  core_status status = core_status::ok;
  // First pass: lengths 2 and 3 are tallied as found, 4 and 5 kept as lists.
  int32_t count2 = 0, count3 = 0;
  int32_t prev2 = 0, prev3 = 0;
  gap_tally tally2, tally3;
  start_list lists[2];       // [L % 2]: the starts of the next even / odd length
  dense_centres dense[2];    // [L % 2]: used instead of lists[L % 2] once active
  int32_t palin_length = 2;  // next length walk_next reports
};

void walk_state_deleter::operator()(walk_state* state) const {
  state->~walk_state();
  core_free(state);
}

namespace {

// The first pass looks ahead of a 64-start block by this many positions: the
// length-5 window at the block's last start ends 66 positions after the block.
constexpr int32_t block_starts = 64;
constexpr int32_t block_reach = block_starts + 3;

// Bit j is set when a[j] == b[j], for j = 0..63.
uint64_t equal_mask(const int32_t* a, const int32_t* b) {
#if defined(__SSE2__)
  uint64_t mask = 0;
  for (int part = 0; part < 4; ++part) {
    __m128i eq[4];
    for (int q = 0; q < 4; ++q) {
      const int offset = part * 16 + q * 4;
      eq[q] = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + offset)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + offset)));
    }
    // All-ones and all-zeros lanes survive the saturating packs unchanged.
    const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(eq[0], eq[1]), _mm_packs_epi32(eq[2], eq[3]));
    mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(bytes))) << (part * 16);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (int j = 0; j < 64; ++j) mask |= static_cast<uint64_t>(a[j] == b[j]) << j;
  return mask;
#endif
}

bool reserve(walk_state* walk, int32_t extra) {
  return walk->lists[0].starts.reserve_more(extra) && walk->lists[1].starts.reserve_more(extra);
}

// Returns false when the gap couldn't be kept.
bool record(int32_t* num_palin, int32_t* prev_palin, gap_tally* tally, int32_t start) {
  const bool kept = *num_palin == 0 || add_gap(tally, start - *prev_palin - 1) == core_status::ok;
  ++*num_palin;
  *prev_palin = start;
  return kept;
}

// Appends `start` when `keep`; without a branch, since the outcome is random
// on real digits. Requires room for one more start.
void keep_if(start_list* list, int32_t start, bool keep) {
  growable_array<int32_t>& starts = list->starts;
  starts[starts.size()] = start;
  starts.set_size(starts.size() + (keep ? 1 : 0));
}

// Bit j of `centres` marks a palindrome of length `inner` (2 or 3) at start
// base + j: tallies each one and keeps its start - 1 in `grown` when the pair
// around it is equal too.
// Returns false when a gap couldn't be kept.
bool pass_centres(uint64_t centres, int32_t base, int32_t inner, const int32_t* d, int32_t* num_palin,
                  int32_t* prev_palin, gap_tally* tally, start_list* grown) {
  bool kept = true;
  for (; centres != 0; centres &= centres - 1) {
    const int32_t s = base + __builtin_ctzll(centres);
    kept &= record(num_palin, prev_palin, tally, s);
    if (s >= 1) keep_if(grown, s - 1, d[s - 1] == d[s + inner]);
  }
  return kept;
}

// First pass over starts base..base+63. Requires positions up to
// base + block_reach - 1 loaded and room for 64 more starts in each list.
// Returns false when a gap couldn't be kept.
bool pass_block(walk_state* walk, int32_t base) {
  const int32_t* d = walk->file_digits.data();
  const bool kept2 = pass_centres(equal_mask(d + base, d + base + 1), base, 2, d, &walk->count2, &walk->prev2,
                                  &walk->tally2, &walk->lists[0]);
  const bool kept3 = pass_centres(equal_mask(d + base, d + base + 2), base, 3, d, &walk->count3, &walk->prev3,
                                  &walk->tally3, &walk->lists[1]);
  return kept2 && kept3;
}

// First pass over one start near the end, where windows may run past
// position n - 1. Returns false when a gap couldn't be kept.
bool pass_start(walk_state* walk, int32_t s, int32_t n) {
  const int32_t* d = walk->file_digits.data();
  bool kept = true;
  if (s + 1 < n && d[s] == d[s + 1]) {
    kept &= record(&walk->count2, &walk->prev2, &walk->tally2, s);
    if (s >= 1 && s + 2 < n) keep_if(&walk->lists[0], s - 1, d[s - 1] == d[s + 2]);
  }
  if (s + 2 < n && d[s] == d[s + 2]) {
    kept &= record(&walk->count3, &walk->prev3, &walk->tally3, s);
    if (s >= 1 && s + 3 < n) keep_if(&walk->lists[1], s - 1, d[s - 1] == d[s + 3]);
  }
  return kept;
}

// Turns the starts of length palin_length - 2 into those of palin_length: the
// window grows by one position at each end, and those two must be equal.
void extend_starts(start_list* list, const int32_t* d, int32_t n, int32_t palin_length) {
  growable_array<int32_t>& starts = list->starts;
  int32_t kept = 0;
  for (int32_t i = 0; i < starts.size(); ++i) {
    const int32_t inner = starts[i];
    if (inner == 0) continue;
    const int32_t start = inner - 1;
    const int32_t end = start + palin_length - 1;
    if (end >= n) break;  // starts increase, so every later window runs past the end too
    starts[kept] = start;
    kept += d[start] == d[end] ? 1 : 0;
  }
  starts.set_size(kept);
  list->palin_length = palin_length;
}

// Returns false when a gap couldn't be kept.
bool tally_starts(const start_list* list, gap_tally* tally) {
  clear_tally(tally);
  bool kept = true;
  for (int32_t i = 1; i < list->starts.size(); ++i) {
    kept &= add_gap(tally, list->starts[i] - list->starts[i - 1] - 1) == core_status::ok;
  }
  return kept;
}

// Brings the starts of `palin_length`'s parity up to that length and decides
// whether the parity goes dense. Returns ok or out_of_memory.
core_status advance_parity(walk_state* walk, int32_t palin_length) {
  start_list* list = &walk->lists[palin_length % 2];
  dense_centres* dense = &walk->dense[palin_length % 2];
  if (dense->active) return core_status::ok;
  const std::span<const int32_t> analysed = walk->file_digits.first(static_cast<std::size_t>(walk->scanned));
  if (list->palin_length < palin_length) {
    list->previous_count = list->starts.size();
    extend_starts(list, analysed.data(), walk->scanned, palin_length);
  }
  const int32_t count = list->starts.size();
  const int32_t threshold = walk->options.dense_threshold;
  const bool persisting = count >= threshold && int64_t{count} * 2 > list->previous_count;
  const bool go_dense = count > 0 && (threshold == 0 || persisting);
  return go_dense ? start_dense(dense, list, analysed) : core_status::ok;
}

// Records a failure for good; returns the walk's status.
core_status settle(walk_state* walk, bool ok) {
  if (!ok && walk->status == core_status::ok) walk->status = core_status::out_of_memory;
  return walk->status;
}

}  // namespace

core_status walk_start(length_walk* walk, std::span<const int32_t> file_digits, walk_options options) {
  walk->state.reset();
  void* memory = core_allocate(sizeof(walk_state), false);
  if (memory == nullptr) return core_status::out_of_memory;
  walk->state.reset(new (memory) walk_state);
  walk_state* state = walk->state.get();
  state->file_digits = file_digits;
  state->options = options;
  state->lists[0].palin_length = 4;
  state->lists[1].palin_length = 5;
  const bool ok = start_tally(&state->tally2) == core_status::ok &&
                  start_tally(&state->tally3) == core_status::ok && reserve(state, block_starts);
  return settle(state, ok);
}

core_status walk_feed(length_walk* walk, int32_t available) {
  walk_state* state = walk->state.get();
  bool ok = state->status == core_status::ok;
  while (ok && state->next_start + block_reach <= available) {
    ok = reserve(state, block_starts) && pass_block(state, state->next_start);
    state->next_start += block_starts;
  }
  return settle(state, ok);
}

core_status walk_seal(length_walk* walk, int32_t scan_length) {
  walk_state* state = walk->state.get();
  bool ok = walk_feed(walk, scan_length) == core_status::ok;
  for (int32_t s = state->next_start; s < scan_length && ok; ++s) {
    ok = reserve(state, 1) && pass_start(state, s, scan_length);
  }
  state->next_start = scan_length;
  state->scanned = scan_length;
  state->lists[0].previous_count = state->count2;
  state->lists[1].previous_count = state->count3;
  return settle(state, ok);
}

core_status walk_next(length_walk* walk, length_row* row) {
  walk_state* state = walk->state.get();
  if (state->status != core_status::ok) return state->status;
  const int32_t palin_length = state->palin_length++;
  gap_tally* tally = &state->tally2;  // once length 2 is reported it serves every later length
  row->palin_length = palin_length;
  if (palin_length == 2) {
    row->num_palin = state->count2;
  } else if (palin_length == 3) {
    row->num_palin = state->count3;
    tally = &state->tally3;
  } else {
    if (settle(state, advance_parity(state, palin_length) == core_status::ok) != core_status::ok) {
      return state->status;
    }
    dense_centres* dense = &state->dense[palin_length % 2];
    if (dense->active) return settle(state, dense_row(dense, palin_length, row) == core_status::ok);
    const start_list* list = &state->lists[palin_length % 2];
    row->num_palin = list->starts.size();
    if (settle(state, tally_starts(list, tally)) != core_status::ok) return state->status;
  }
  row->has_median = row->num_palin >= 2;
  row->median = row->has_median ? tally_median(tally) : 0;
  return core_status::ok;
}

void release_walk(length_walk* walk) { walk->state.reset(); }

core_status walk_digits(length_walk* walk, std::span<const int32_t> file_digits, walk_options options) {
  const core_status started = walk_start(walk, file_digits, options);
  if (started != core_status::ok) return started;
  return walk_seal(walk, static_cast<int32_t>(file_digits.size()));
}

core_status load_walking(std::FILE* file, int32_t total_length, digit_sequence* seq, length_walk* walk,
                         walk_options options) {
  *seq = start_loading(file, total_length);
  core_status status = seq->status;
  if (status == core_status::ok) {
    status = walk_start(
        walk, std::span<const int32_t>(seq->file_digits.get(), static_cast<std::size_t>(total_length)),
        options);
  }
  while (status == core_status::ok && load_block(seq, file)) status = walk_feed(walk, seq->filled);
  std::fclose(file);
  return status != core_status::ok ? status : seq->status;
}
