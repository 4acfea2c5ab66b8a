// Differential target for the scan through a pipe and the scan in place: the
// input after a three-byte setting is a digit file, written into a pipe in
// pieces and scanned from it with tiny blocks on up to three threads, so
// that palindromes straddle every edge; the same bytes, as a file in memory,
// are scanned where they lie in blocks of the least size. The reference is
// the plain counter over the symbols the decoder, fed the same pieces,
// makes: a file the decoder refuses must be refused by both scans with the
// same message, one it takes must scan exactly.
//
// The check runs once per vector code that the processor runs, all of which
// must refuse the same files with the same message; the first run says on
// standard error which variants run and which this processor can't.
//
// A file that starts as a .ycd file does is read as one instead: its digits
// decoded word by word by the header's and words' own parts are the
// reference, and the program's path (scan_files, blocks of a word or a few)
// must give its table, or refuse it with the same message.
//
// Setting bytes: byte0 picks the threads (1 + b % 3), the block (1 + b / 3 %
// 64 symbols); byte1 the base (2 + b % 35) and raw mode (b & 128); byte2 the
// size of the pieces written (1 + b).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "byte_sequence.h"
#include "digit_decoder.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "pidromes/failure.h"
#include "pidromes/scan_file.h"
#include "pidromes/vector_code.h"
#include "range_scan.h"
#include "reference_palindromes.h"
#include "ycd_header.h"
#include "ycd_set.h"
#include "ycd_words.h"

namespace {

// What the first vector code made of an input, for the others to match:
// the reference counter is the slow part, so it runs once.
struct first_run {
  bool done = false;
  std::vector<uint8_t> symbols;
  std::vector<reference_row> expected;

  // The reference rows of `decoded`, worked out by the first run; every
  // later run must have decoded the same symbols.
  const std::vector<reference_row>& rows_of(const std::vector<uint8_t>& decoded) {
    if (!done) {
      symbols = decoded;
      expected = reference_table(std::vector<int32_t>(decoded.begin(), decoded.end()));
      done = true;
    }
    FUZZ_CHECK(decoded == symbols);
    return expected;
  }
};

// Checks a table against the reference counter's rows over `digits` symbols.
void check_rows(pidromes::table_rows& table, const std::vector<reference_row>& expected, std::size_t digits) {
  FUZZ_CHECK(table.digits() == digits);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const pidromes::length_record row = table.next();
    FUZZ_CHECK(row.length == static_cast<uint64_t>(expected[i].palin_length));
    FUZZ_CHECK(row.count == static_cast<uint64_t>(expected[i].num_palin));
    FUZZ_CHECK(row.median_gap.has_value() == expected[i].has_median);
    if (row.median_gap) FUZZ_CHECK(*row.median_gap == static_cast<uint64_t>(expected[i].median));
    FUZZ_CHECK(row.first_position.has_value() == (expected[i].first_start >= 0));
    if (row.first_position)
      FUZZ_CHECK(*row.first_position == static_cast<uint64_t>(expected[i].first_start) + 1);
  }
}

// Scans `file` where it lies, as a file in memory, in blocks and margins
// of the least size: its table must be `expected` over `digits` symbols,
// or its refusal `refusal` when that is not empty.
void check_in_place(std::span<const uint8_t> file, unsigned base, bool raw, unsigned threads,
                    const std::vector<reference_row>& expected, std::size_t digits,
                    const std::string& refusal) {
  using namespace pidromes;
  const int fd = ::memfd_create("scan_fuzz", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size()));
  const detail::byte_sequence sequence({{fd, 0, file.size()}});
  const detail::text_decoding decoding(base, raw);
  detail::range_settings settings;
  settings.threads = threads;
  settings.block_bytes = 1;  // blocks and margins as small as they go
  settings.margin_bytes = 1;
  try {
    partial_table partial = detail::scan_range(sequence, decoding, 0, file.size(), std::move(settings));
    FUZZ_CHECK(refusal.empty());
    table_rows table = partial.finish(partial.end_position(), base);
    check_rows(table, expected, digits);
  } catch (const scan_error& error) {
    FUZZ_CHECK(error.what() == refusal);
  }
  ::close(fd);
}

// The symbols of a .ycd file read the plain way: its header, then every
// word its digits need decoded, then its first digits checked. Throws
// scan_error as the parts do, `in_words` set once the header and the set
// were taken.
std::vector<uint8_t> ycd_reference(std::span<const uint8_t> file, bool& in_words) {
  using namespace pidromes::detail;
  const ycd_header header =
      read_ycd_header(file.first(std::min<std::size_t>(file.size(), ycd_header_most)), 0);
  const ycd_file one{header, file.size()};
  const ycd_set set({&one, 1});
  in_words = true;
  std::vector<uint8_t> symbols(set.digits());
  const std::size_t per_word = set.digits_per_word();
  for (uint64_t word = 0; word < header.words(); ++word) {
    const uint64_t first = word * per_word;
    const auto count = static_cast<std::size_t>(std::min<uint64_t>(per_word, set.digits() - first));
    const uint64_t offset = header.words_start + 8 * word;
    decode_ycd_words(file.subspan(static_cast<std::size_t>(offset), 8), set.base(),
                     std::span<uint8_t>(symbols).subspan(static_cast<std::size_t>(first), count), count, 0,
                     offset);
  }
  set.check_leading_digits(symbols);
  return symbols;
}

// Checks a .ycd file through scan_files, in blocks of a few words on up to
// three threads, against the reference. Returns its refusal, if any.
std::string check_ycd(std::span<const uint8_t> file, unsigned threads, unsigned block_words,
                      first_run& first) {
  using namespace pidromes;
  std::string refusal;
  std::vector<uint8_t> symbols;
  // A refusal of its words may name another of the faults they hold: the
  // scan meets them block by block, the reference word by word.
  bool words_refused = false;
  try {
    symbols = ycd_reference(file, words_refused);
  } catch (const scan_error& error) {
    refusal = error.what();
  }
  const int fd = ::memfd_create("scan_fuzz", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size()));
  FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0);  // a file is read from where it stands
  scan_options options;
  options.threads = threads;
  options.tuning = {uint64_t{8} * block_words, 16};
  try {
    // Blocks of block_words words.
    table_rows table = scan_file(fd, options);
    FUZZ_CHECK(refusal.empty());
    check_rows(table, first.rows_of(symbols), symbols.size());
  } catch (const scan_error& error) {
    FUZZ_CHECK(error.what() == refusal || (words_refused && !refusal.empty()));
  }
  ::close(fd);
  return refusal;
}

// Scans `file` written into a pipe in pieces of `piece` bytes, refusing
// nothing for its length (the history kept is as long as the input); its
// table must be `expected` over `digits` symbols, or its refusal `refusal`.
void check_through_pipe(std::span<const uint8_t> file, std::size_t piece,
                        const pidromes::scan_options& options, const std::vector<reference_row>& expected,
                        std::size_t digits, const std::string& refusal) {
  int ends[2];
  FUZZ_CHECK(::pipe(ends) == 0);
  std::thread writer([&] {
    for (std::size_t at = 0; at < file.size(); at += piece) {
      const std::size_t length = std::min(piece, file.size() - at);
      if (::write(ends[1], file.data() + at, length) != static_cast<ssize_t>(length)) break;
    }
    ::close(ends[1]);
  });
  try {
    pidromes::table_rows table = pidromes::scan_file(ends[0], options);
    FUZZ_CHECK(refusal.empty());
    check_rows(table, expected, digits);
  } catch (const pidromes::scan_error& error) {
    FUZZ_CHECK(error.what() == refusal);
  }
  ::close(ends[0]);  // a writer left blocked ends on a broken pipe
  writer.join();
}

// Checks one input with the vector code in use. Returns the decoder's
// refusal, or an empty string when it took the file.
std::string check(const uint8_t* data, size_t size, first_run& first) {
  using namespace pidromes;
  scan_options options;
  options.threads = 1 + data[0] % 3U;
  options.tuning = {1 + data[0] / 3U % 64, std::max<std::size_t>(size, 16)};
  options.base = 2 + data[1] % 35U;
  options.raw = (data[1] & 128) != 0;
  options.read_ycd = false;
  const unsigned base = options.base;
  const bool raw = options.raw;
  const std::size_t piece = 1 + std::size_t{data[2]};
  const std::span<const uint8_t> file(data + 3, size - 3);
  if (pidromes::detail::looks_like_ycd(file))
    return check_ycd(file, options.threads, 1 + data[2] % 4U, first);

  std::vector<uint8_t> symbols;
  digit_decoder decoder(base, raw);
  try {
    std::vector<uint8_t> room;
    // Pieces of the file, then an empty one for its end.
    for (std::size_t at = 0, taken = 1; taken > 0; at += taken) {
      const std::span<const uint8_t> bytes = file.subspan(at, std::min(piece, file.size() - at));
      taken = bytes.size();
      room.resize(bytes.size() + digit_decoder::most_held);
      const std::size_t got =
          bytes.empty() ? decoder.finish(room, SIZE_MAX) : decoder.decode(bytes, room, SIZE_MAX);
      symbols.insert(symbols.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(got));
    }
  } catch (const scan_error& refusal) {
    check_in_place(file, base, raw, options.threads, {}, 0, refusal.what());
    check_through_pipe(file, piece, options, {}, 0, refusal.what());
    return refusal.what();
  }
  for (const uint8_t symbol : symbols) FUZZ_CHECK(raw || symbol < base);

  const std::vector<reference_row>& expected = first.rows_of(symbols);
  check_through_pipe(file, piece, options, expected, symbols.size(), "");
  check_in_place(file, base, raw, options.threads, expected, symbols.size(), "");
  return {};
}

void tell_variants() {
  std::string skipped;
  const std::vector<std::string> here = pidromes::vector_code_variants();
  for (const std::string& name : pidromes::vector_code_built()) {
    if (std::find(here.begin(), here.end(), name) == here.end()) skipped += " " + name;
  }
  std::string run;
  for (const std::string& name : here) run += " " + name;
  std::fprintf(stderr, "scan_fuzz: vector code run:%s; skipped:%s\n", run.c_str(),
               skipped.empty() ? " none" : skipped.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const std::vector<std::string> variants = [] {
    tell_variants();
    return pidromes::vector_code_variants();
  }();
  std::string first_refusal;
  first_run first;
  for (std::size_t v = 0; v < variants.size(); ++v) {
    pidromes::use_vector_code(variants[v]);
    const std::string refusal = check(data, size, first);
    if (v == 0) first_refusal = refusal;
    FUZZ_CHECK(refusal == first_refusal);
  }
  return 0;
}
