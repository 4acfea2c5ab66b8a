#include "rank_scan.h"

#include <algorithm>
#include <span>

#include "pidromes/stream_scanner.h"
#include "rank_read_back.h"
#include "sequence_decoder.h"

pidromes::partial_table scan_range(const byte_sequence& bytes, const rank_range& range,
                                   const pidromes::scan_options& options,
                                   const std::function<void(uint64_t)>& progress) {
  rank_read_back history(bytes, options.base, options.raw, range.first_byte, range.first_digit);
  pidromes::stream_scanner::settings settings;
  settings.threads = pidromes::scan_threads(options);
  settings.round_digits = options.round_digits;
  settings.history_digits = options.history_digits;
  settings.first_position = range.first_digit;
  if (!range.ends_stream) settings.end_position = range.end_digit;
  settings.read_back = [&history](uint64_t from, std::span<uint8_t> out) { history.read(from, out); };
  pidromes::stream_scanner scanner(settings);

  sequence_decoder decoder(bytes, range.first_byte, options.base, options.raw);
  uint64_t read = 0;
  // A range that doesn't end the stream goes on past its end until every
  // centre in it is decided: its last palindromes reach into the bytes of
  // the ranks after it.
  while (scanner.digits_fed() < range.stream_end && !decoder.ended() &&
         (range.ends_stream || scanner.digits_fed() < range.end_digit || !scanner.range_decided())) {
    if (decoder.settled() && decoder.byte() > range.first_byte)
      history.note(decoder.byte(), scanner.digits_fed());
    const uint64_t before = decoder.byte();
    // Counted before reserve(), whose room counts as fed until committed.
    const auto wanted = static_cast<std::size_t>(range.stream_end - scanner.digits_fed());
    const std::span<uint8_t> room = scanner.reserve(sequence_decoder::room_needed);
    scanner.commit(decoder.decode(room, wanted));
    read += decoder.byte() - before;
    if (progress) progress(read);
  }
  return scanner.finish_partial();
}
