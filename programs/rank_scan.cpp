#include "rank_scan.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "pidromes/stream_scanner.h"
#include "rank_read_back.h"
#include "sequence_decoder.h"

namespace {

// A state's places are files and offsets, as pidromes-scan's are, so that
// they mean the same whoever reads them; a rank reads by sequence byte.
pidromes::read_back_mark mark_of(const byte_sequence& bytes, uint64_t byte, uint64_t digits) {
  // The sequence's end, or empty files there, belong to the last file.
  const std::size_t file = std::min(bytes.file_of(byte), bytes.files() - 1);
  return {file, byte - bytes.file_start(file), digits};
}

uint64_t byte_of(const byte_sequence& bytes, const pidromes::read_back_mark& mark) {
  return bytes.file_start(mark.file) + mark.offset;
}

// Reading in pieces so small costs nothing against a round; smaller rounds
// (the tests') still get pieces worth saving between.
constexpr uint64_t smallest_piece = 4096;

}  // namespace

std::optional<std::string> unresumable(const byte_sequence& bytes, const rank_range& range,
                                       const pidromes::scan_state& state) {
  const auto inside = [&bytes](const pidromes::read_back_mark& mark) {
    return mark.file < bytes.files() && mark.offset <= bytes.file_size(mark.file);
  };
  const pidromes::read_back_mark& at = state.place.at;
  if (!inside(at)) return "its place lies outside the files";
  const uint64_t at_byte = byte_of(bytes, at);
  if (at_byte < range.first_byte || (at_byte != 0 && at_byte < settled_from) ||
      at.digits < range.first_digit || at.digits > range.stream_end ||
      (at_byte == range.first_byte && at.digits != range.first_digit)) {
    return "its place lies outside its rank's reading";
  }
  uint64_t last_byte = range.first_byte;
  uint64_t last_digits = range.first_digit;
  for (const pidromes::read_back_mark& mark : state.place.marks) {
    if (!inside(mark)) return "its places to read back from lie outside the files";
    const uint64_t byte = byte_of(bytes, mark);
    // A file's end and the next file's start are one byte of the sequence, noted twice.
    if (byte < last_byte || byte > at_byte || mark.digits < last_digits || mark.digits > at.digits) {
      return "its places to read back from lie outside its rank's reading";
    }
    last_byte = byte;
    last_digits = mark.digits;
  }
  return std::nullopt;
}

pidromes::partial_table scan_range(const byte_sequence& bytes, const rank_range& range,
                                   const pidromes::scan_options& options,
                                   const std::function<void(uint64_t)>& progress,
                                   const rank_checkpoints& checkpoints) {
  rank_read_back history(bytes, options.base, options.raw, range.first_byte, range.first_digit);
  pidromes::stream_scanner::settings settings;
  settings.threads = pidromes::scan_threads(options);
  settings.round_digits = options.round_digits;
  settings.history_digits = options.history_digits;
  settings.first_position = range.first_digit;
  if (!range.ends_stream) settings.end_position = range.end_digit;
  settings.read_back = [&history](uint64_t from, std::span<uint8_t> out) { history.read(from, out); };

  uint64_t start_byte = range.first_byte;
  uint64_t saved_end = range.first_digit;  // where the decided centres of the last state saved end
  std::optional<pidromes::stream_scanner> scanner;
  if (const pidromes::scan_state* state = checkpoints.resume) {
    for (const pidromes::read_back_mark& mark : state->place.marks)
      history.note(byte_of(bytes, mark), mark.digits);
    start_byte = byte_of(bytes, state->place.at);
    if (state->decided.empty()) {
      scanner.emplace(settings);
    } else {
      pidromes::partial_table decided = pidromes::partial_table::from_bytes(state->decided);
      saved_end = decided.end_position();
      scanner.emplace(settings, std::move(decided));
    }
    // The digits between what was decided and where reading stopped.
    const uint64_t at = state->place.at.digits;
    for (uint64_t from = saved_end; from < at;) {
      const auto piece =
          static_cast<std::size_t>(std::min<uint64_t>(at - from, sequence_decoder::chunk_bytes));
      history.read(from, scanner->reserve(piece));
      scanner->commit(piece);
      from += piece;
    }
  } else {
    scanner.emplace(settings);
  }

  const bool saves = static_cast<bool>(checkpoints.save);
  const uint64_t piece = saves ? std::max(options.round_digits, smallest_piece) : UINT64_MAX;
  auto due = std::chrono::steady_clock::now() + checkpoints.every;
  sequence_decoder decoder(bytes, start_byte, options.base, options.raw);
  uint64_t read = start_byte - range.first_byte;
  // A range that doesn't end the stream goes on past its end until every
  // centre in it is decided: its last palindromes reach into the bytes of
  // the ranks after it.
  const auto in_range = [&range, &scanner] {
    return range.ends_stream || scanner->digits_fed() < range.end_digit;
  };
  while (scanner->digits_fed() < range.stream_end && !decoder.ended() &&
         (in_range() || !scanner->range_decided())) {
    if (decoder.settled() && decoder.byte() > range.first_byte)
      history.note(decoder.byte(), scanner->digits_fed());
    const uint64_t before = decoder.byte();
    // Counted before reserve(), whose room counts as fed until committed.
    const auto wanted = static_cast<std::size_t>(range.stream_end - scanner->digits_fed());
    const uint64_t until = before + std::min(piece, UINT64_MAX - before);
    const std::span<uint8_t> room = scanner->reserve(sequence_decoder::room_needed);
    scanner->commit(decoder.decode(room, wanted, until));
    read += decoder.byte() - before;
    if (progress) progress(read);
    // Only a state of the range itself is saved: past its end, the rank
    // only waits for its last centres to be decided.
    if (saves && in_range() && !decoder.ended() && scanner->digits_fed() < range.stream_end &&
        decoder.settled() && decoder.byte() >= settled_from && std::chrono::steady_clock::now() >= due) {
      if (std::optional<pidromes::stream_scanner::decided_part> decided =
              scanner->decided_so_far(saved_end)) {
        pidromes::scan_state state;
        state.decided = std::move(decided->bytes);
        state.place.at = mark_of(bytes, decoder.byte(), scanner->digits_fed());
        for (const auto& [byte, digits] : history.noted())
          state.place.marks.push_back(mark_of(bytes, byte, digits));
        checkpoints.save(state);
        saved_end = decided->end_position;
        due = std::chrono::steady_clock::now() + checkpoints.every;
      }
    }
  }
  return scanner->finish_partial();
}
