// Every input goes to the one range scan: regular files read where they lie, anything else
// (standard input, pipes) read once by a reading thread into the history the scan keeps.
#include "pidromes/scan_file.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "byte_sequence.h"
#include "digit_decoder.h"
#include "input_set_state.h"
#include "memory_bytes.h"
#include "pidromes/failure.h"
#include "piped_bytes.h"
#include "range_scan.h"
#include "ycd_decoding.h"
#include "ycd_files.h"
#include "ycd_header.h"

namespace pidromes {

namespace {

// The byte that decodes to the pad digit.
uint8_t pad_byte(const scan_options& options) {
  const uint8_t pad = *options.pad;
  return options.raw ? pad : static_cast<uint8_t>(pad < 10 ? '0' + pad : 'a' + pad - 10);
}

// Where an extent of a sequence lies: in the caller's input `file`, its bytes counted from `offset`
// on (from where the file stood when the scan started). A sequence's places are those of its
// extents, in order.
struct extent_place {
  std::size_t file = 0;
  uint64_t offset = 0;
};
using sequence_places = std::vector<extent_place>;

// The range scan's sizes for `options` in bytes of `decoding`, for a source whose size is known
// (`sized`) or not.
detail::range_settings sized_settings(const detail::symbol_decoding& decoding, const scan_options& options,
                                      bool sized) {
  detail::range_settings settings;
  settings.threads = scan_threads(options);
  // Blocks and margins of as many digits whatever bytes hold them: a block's symbols, decoded, are
  // scanned while still in the core's cache.
  const auto bytes_holding = [&decoding](uint64_t digits) {
    return std::max<uint64_t>(1, digits / decoding.unit_symbols()) * decoding.unit();
  };
  settings.block_bytes = bytes_holding(options.tuning.block_digits);
  settings.margin_bytes = bytes_holding(options.tuning.history_digits / 16);
  settings.limit = options.limit;
  settings.grown_below = options.grown_below;
  if (!sized) {
    // Read once: kept behind the blocks in hand, the history and eight blocks more; blocks in
    // hand, two per thread.
    settings.keep_behind = options.keep_every_digit
                               ? UINT64_MAX
                               : bytes_holding(options.tuning.history_digits) + 8 * settings.block_bytes;
    settings.blocks_ahead = 2 * uint64_t{settings.threads} + 2;
  }
  return settings;
}

// The byte of `sequence` where the scan saved in `state` goes on, the summary it saved moved into
// settings.resume; `first`, `end`, `first_position` and `digits_before` as scan_sequence() has
// them. Throws scan_error (bad_input) for a state of other inputs, another range or past the limit.
uint64_t resumed_from(const scan_state& state, const detail::byte_source& sequence,
                      const sequence_places& places, const detail::symbol_decoding& decoding,
                      const std::function<uint64_t(uint64_t)>& digits_before, uint64_t first, uint64_t end,
                      const scan_options& options, detail::range_settings& settings) {
  partial_table decided = partial_table::from_bytes(state.decided);
  if (decided.first_position() != settings.first_position || decided.stream_ended()) {
    throw scan_error(error_kind::bad_input, "the saved summary is not of the start of a scan");
  }
  const input_place& at = state.place;
  uint64_t from = UINT64_MAX;
  for (std::size_t i = 0; i < sequence.extents(); ++i) {
    const uint64_t length = sequence.extent_end(i) - sequence.extent_start(i);
    if (places[i].file == at.file && at.offset >= places[i].offset &&
        at.offset - places[i].offset <= length) {
      from = sequence.extent_start(i) + (at.offset - places[i].offset);
      break;
    }
  }
  if (from < first || from > end || (from > 0 && from < decoding.settled_from()) ||
      from % decoding.unit() != 0 || at.digits != decided.end_position() ||
      (digits_before && digits_before(from) != at.digits)) {
    throw scan_error(error_kind::bad_input, "the saved place of the scan lies outside these files");
  }
  if (at.digits > options.limit.value_or(UINT64_MAX)) {
    throw scan_error(error_kind::bad_input, "the saved place of the scan lies past the limit");
  }
  settings.resume = std::move(decided);
  return from;
}

// Scans bytes [first, end) of `sequence` as scan_files_range() says (or from the state
// options.resume gives), progress counting those bytes; `digits_before`, unless empty, gives the
// position of a byte, which the bytes alone fix (and a resumed state must agree with).
partial_table scan_sequence(const detail::byte_source& sequence, const sequence_places& places,
                            const detail::symbol_decoding& decoding,
                            const std::function<uint64_t(uint64_t)>& digits_before, uint64_t first,
                            uint64_t end, uint64_t first_position, const scan_options& options) {
  const std::optional<uint64_t> size = sequence.known_size();
  if (size) end = std::min(end, *size);
  first = std::min(first, end);
  detail::range_settings settings = sized_settings(decoding, options, size.has_value());
  settings.first_position = first_position;
  const uint64_t from = options.resume ? resumed_from(*options.resume, sequence, places, decoding,
                                                      digits_before, first, end, options, settings)
                                       : first;
  if (options.progress || options.cancel.stop_possible()) {
    settings.progress = [&options, first, from, end, size](uint64_t joined) {
      if (options.cancel.stop_requested()) throw scan_error(error_kind::cancelled, "the scan was cancelled");
      if (!options.progress) return;
      options.progress({.bytes_read = std::min(end - first, from - first + joined),
                        .bytes_total = size ? std::optional(end - first) : std::nullopt,
                        .bytes_resumed = from - first});
    };
  }
  if (options.checkpoint) {
    settings.save_every = options.checkpoint_every;
    settings.save_bytes = std::max<uint64_t>(8 * options.tuning.block_digits, 4096);
    settings.save = [&options, &sequence, &places](std::vector<uint8_t> decided, uint64_t byte,
                                                   uint64_t position) {
      const std::size_t i = sequence.extent_of(byte);
      options.checkpoint({std::move(decided),
                          {places[i].file, places[i].offset + (byte - sequence.extent_start(i)), position}});
    };
  }
  return detail::scan_range(sequence, decoding, from, end, std::move(settings));
}

partial_table scan_regular(std::vector<detail::extent> extents, uint64_t first, uint64_t end,
                           uint64_t first_position, const scan_options& options) {
  sequence_places places;
  for (std::size_t i = 0; i <= extents.size(); ++i) places.push_back({i, 0});  // and the pad's, if any
  // In raw mode, one byte per digit: the digits past the limit are never read.
  if (options.raw && options.limit) {
    uint64_t left = *options.limit > UINT64_MAX - 2 ? UINT64_MAX : *options.limit + 2;
    for (detail::extent& e : extents) {
      e.end = e.first + std::min(e.end - e.first, left);
      left -= e.end - e.first;
    }
  }
  // Positions past the files' digits hold the pad: bytes that decode to it, as many as the limit
  // could want, of which the limit takes what it needs.
  if (options.pad && options.limit && *options.limit < UINT64_MAX - 2)
    extents.push_back({-1, 0, *options.limit + 2, pad_byte(options)});
  const detail::byte_sequence sequence(std::move(extents));
  const detail::text_decoding decoding(options.base, options.raw);
  return scan_sequence(sequence, places, decoding, {}, first, end, first_position, options);
}

// Bytes [first, end) of the .ycd set `set` that the regular files `files` form scanned as
// scan_files_range() says: a limit ends the sequence at the word holding its last digit, so that no
// word past it is read.
partial_table scan_ycd_range(const detail::ycd_set& set, const std::vector<detail::extent>& files,
                             uint64_t first, uint64_t end, uint64_t first_position,
                             const scan_options& options) {
  const uint64_t words_end = set.bytes_for(std::min(set.digits(), options.limit.value_or(UINT64_MAX)));
  const detail::byte_sequence sequence(detail::ycd_extents(set, files, words_end));
  sequence_places places;
  for (const detail::ycd_extent& words : set.extents()) places.push_back({words.file, words.first_byte});
  const detail::ycd_decoding decoding(set);
  // The words' bytes fix the digits before them: a state must agree.
  const auto digits_before = [&set](uint64_t byte) { return set.digit_at(byte); };
  return scan_sequence(sequence, places, decoding, digits_before, first, end, first_position, options);
}

// The .ycd set `set` that the regular files `files` form, scanned whole.
table_rows scan_ycd_set(const detail::ycd_set& set, const std::vector<detail::extent>& files,
                        const scan_options& options) {
  uint64_t real_bytes = 0;
  for (const detail::extent& e : files) real_bytes += e.end - e.first;
  scan_options ycd_options = options;
  // Progress in bytes of the set's files: its words, the headers and padding beside them.
  if (options.progress) {
    ycd_options.progress = [&options, &set, real_bytes](const scan_progress& words) {
      const auto scale = [&](uint64_t bytes) {
        return set.sequence_bytes() == 0 ? 0
                                         : static_cast<uint64_t>(static_cast<long double>(bytes) *
                                                                 real_bytes / set.sequence_bytes());
      };
      options.progress({.bytes_read = scale(words.bytes_read),
                        .bytes_total = real_bytes,
                        .bytes_resumed = scale(words.bytes_resumed)});
    };
  }
  partial_table table = scan_ycd_range(set, files, 0, UINT64_MAX, 0, ycd_options);
  return table.finish(table.end_position(), set.base());
}

// The one .ycd file on the pipe `piped`, its header in its first bytes. Its size is not known
// before its end: the set is checked as if it held its words, and refused as truncated when the
// pipe ends before the words its digits (up to the limit) need, or as files joined when another
// file follows its words.
table_rows scan_ycd_pipe(const detail::piped_bytes& piped, const scan_options& options) {
  std::vector<uint8_t> head(static_cast<std::size_t>(piped.reach(detail::ycd_header_most)));
  piped.read(0, head);
  const detail::ycd_header header = detail::read_ycd_header(head, 0);
  const detail::ycd_file file{header, header.words_end()};
  const detail::ycd_set set({&file, 1});
  detail::check_ycd_options(set.base(), 0, options);
  const uint64_t words = set.bytes_for(std::min(set.digits(), options.limit.value_or(UINT64_MAX)));
  const detail::byte_window window(piped, header.words_start, words,
                                   [&header](uint64_t had) { detail::refuse_truncated(header, had / 8, 0); });
  const detail::ycd_decoding decoding(set);
  const auto digits_before = [&set](uint64_t byte) { return set.digit_at(byte); };
  partial_table table = scan_sequence(window, {}, decoding, digits_before, 0, UINT64_MAX, 0, options);
  // Files joined on the pipe: refused, unless a limit within the first's digits, which reads no further.
  if (options.limit.value_or(UINT64_MAX) > set.digits())
    detail::refuse_ycd_after(piped, header.words_end(), 0);
  return table.finish(table.end_position(), set.base());
}

// Inputs that can be read only once, read in turn by the one scan, which keeps what its blocks in
// hand need and the history behind them.
table_rows scan_stream(std::span<const int> fds, const scan_options& options) {
  detail::piped_bytes::settings chosen;
  // Ahead of the bytes let go: what the scan keeps behind, the blocks in hand and their widest
  // margins (as text: a .ycd file's words hold more digits per byte).
  const detail::text_decoding text(options.base, options.raw);
  const detail::range_settings scan = sized_settings(text, options, false);
  chosen.read_ahead =
      scan.keep_behind == UINT64_MAX
          ? UINT64_MAX
          : scan.keep_behind + (scan.blocks_ahead + 2) * scan.block_bytes + 16 * scan.margin_bytes;
  // Small enough that the history kept is about what was asked for, large enough to cost nothing.
  chosen.chunk_bytes =
      static_cast<std::size_t>(std::clamp<uint64_t>(options.tuning.history_digits / 4, 64, 1 << 20));
  if (options.pad && options.limit && *options.limit < UINT64_MAX - 2) {
    chosen.tail_bytes = *options.limit + 2;
    chosen.tail_fill = pad_byte(options);
  }
  chosen.refuse_ycd = options.read_ycd && fds.size() > 1;
  // The limit's digits lie within as many bytes, raw, or, as text, as many that are not white space
  // and an integer part's: none past them is read.
  if (options.limit && *options.limit < UINT64_MAX - 2 * digit_decoder::most_held) {
    chosen.stop_after = *options.limit + (options.raw ? 2 : digit_decoder::most_held);
    chosen.count_white = options.raw;
  }
  const detail::piped_bytes piped(fds, chosen);
  if (options.read_ycd && fds.size() == 1) {
    std::array<uint8_t, 64> first{};  // a .ycd file's first line
    const std::span<uint8_t> had =
        std::span(first).first(static_cast<std::size_t>(piped.reach(first.size())));
    piped.read(0, had);
    if (detail::looks_like_ycd(had)) return scan_ycd_pipe(piped, options);
  }
  partial_table table = scan_sequence(piped, {}, text, {}, 0, UINT64_MAX, 0, options);
  return table.finish(table.end_position(), options.base);
}

}  // namespace

unsigned usable_cores() noexcept {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (::sched_getaffinity(0, sizeof mask, &mask) == 0)
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&mask)));
  return std::max(1U, std::thread::hardware_concurrency());
}

unsigned scan_threads(const scan_options& options) {
  return options.threads != 0 ? options.threads : usable_cores();
}

table_rows scan_file(int fd, const scan_options& options) {
  return scan_files(input_set({&fd, 1}, options), options);
}

table_rows scan_files(const input_set& inputs, const scan_options& options) {
  const detail::input_set_state& state = detail::input_set_access::state(inputs);
  if (state.extents) {
    if (state.set) return scan_ycd_set(*state.set, *state.extents, options);
    partial_table table = scan_regular(*state.extents, 0, UINT64_MAX, 0, options);
    return table.finish(table.end_position(), options.base);
  }
  if (options.checkpoint || options.resume)
    throw scan_error(error_kind::bad_input, "checkpoints need regular files, which can be read again");
  return scan_stream(state.fds, options);
}

table_rows scan_memory(std::span<const uint8_t> bytes, memory_digits kind, const scan_options& options) {
  scan_options memory_options = options;
  memory_options.checkpoint = nullptr;
  memory_options.resume.reset();
  const detail::memory_bytes sequence(bytes);
  const sequence_places places = {{0, 0}};
  const detail::text_decoding text(options.base, options.raw);
  const detail::value_decoding values(options.base);
  const detail::symbol_decoding& decoding =
      kind == memory_digits::values ? static_cast<const detail::symbol_decoding&>(values) : text;
  partial_table table = scan_sequence(sequence, places, decoding, {}, 0, UINT64_MAX, 0, memory_options);
  return table.finish(table.end_position(), options.base);
}

namespace {

// The regular files of `inputs`, whose bytes divide into ranges: a caller that divides anything
// else broke its contract.
const detail::input_set_state& divisible(const input_set& inputs) {
  if (!inputs.regular()) throw std::logic_error("only regular files divide into ranges");
  return detail::input_set_access::state(inputs);
}

}  // namespace

partial_table scan_files_range(const input_set& inputs, uint64_t first, uint64_t end, uint64_t first_position,
                               const scan_options& options) {
  const detail::input_set_state& state = divisible(inputs);
  if (state.set) return scan_ycd_range(*state.set, *state.extents, first, end, first_position, options);
  return scan_regular(*state.extents, first, end, first_position, options);
}

void count_digits(const input_set& inputs, uint64_t first, uint64_t end, const scan_options& options,
                  digit_count& count) {
  count = {};
  const detail::byte_sequence sequence(*divisible(inputs).extents);
  const detail::text_decoding decoding(options.base, options.raw);
  end = std::min(end, sequence.size());
  const std::unique_ptr<detail::symbol_pieces> pieces = decoding.start(sequence, first);
  constexpr std::size_t chunk = std::size_t{4} << 20;
  std::vector<uint8_t> bytes(decoding.most_symbols(chunk));
  for (uint64_t at = first; at < end || end == sequence.size();) {
    const auto size = static_cast<std::size_t>(std::min<uint64_t>(chunk, end - at));
    count.stopped_at = at;
    try {
      sequence.read(at, {bytes.data(), size});
      count.digits +=
          size > 0 ? pieces->decode({bytes.data(), size}, bytes, SIZE_MAX) : pieces->finish(bytes, SIZE_MAX);
    } catch (const scan_error&) {
      count.digits += pieces->written_before_failure();
      throw;
    }
    if (size == 0) break;
    at += size;
  }
}

}  // namespace pidromes
