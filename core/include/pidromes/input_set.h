// The inputs a scan reads, opened once: their extents, whether they can be read again, a .ycd set's
// headers, and how their bytes divide into ranges, so that no scan or count reads a header again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pidromes {

struct scan_options;

namespace detail {
struct input_set_state;
struct input_set_access;
}  // namespace detail

// A byte of the inputs read as one sequence: `offset` bytes into the caller's input `input`, from
// where it stood when the set was made.
struct byte_place {
  std::size_t input = 0;
  uint64_t offset = 0;

  bool operator==(const byte_place&) const = default;
};

// Regular files read as one sequence (each from where it stands), or inputs read only once (pipes,
// standard input) when any is not a regular file. Owns no descriptor: the caller keeps them open
// while it is used. Movable, not copyable.
class input_set {
 public:
  // Returns: the inputs `fds` as the decoding options of `options` (base, base_chosen, read_ycd,
  //   raw, pad, limit) read them; scans given it must be given the same decoding options.
  // Requires: !fds.empty().
  // Throws: scan_error placed in the input at fault when reading a regular file's first bytes
  //   fails, for a .ycd set's damaged header, files that form no one set or a set mixed with text;
  //   scan_error (options_conflict) for options a set contradicts (raw mode, padding, another base chosen);
  //   std::bad_alloc.
  // Cost: a few system calls per input; for a set, its headers' bytes and O(files log files).
  input_set(std::span<const int> fds, const scan_options& options);

  // Returns: the inputs as above, each regular file checked to have the size `sizes` gives (what
  //   sizes() gave in another process, so that both read the same bytes).
  // Requires: sizes.size() == fds.size().
  // Throws: as above; scan_error (bad_input) placed in a regular file whose size differs: it
  //   changed between the two measurements.
  input_set(std::span<const int> fds, const scan_options& options, std::span<const uint64_t> sizes);
  ~input_set();
  input_set(input_set&&) noexcept;
  input_set& operator=(input_set&&) noexcept;

  // Returns: how many inputs there are. Cost: O(1).
  std::size_t size() const noexcept;

  // Returns: whether all the inputs are regular files, whose bytes divide into ranges; the
  //   members below need them. Cost: O(1).
  bool regular() const noexcept;

  // Returns: the bytes ranges lie in, [0, bytes()]: text's, or the bytes of a .ycd set's words
  //   that its digits up to the limit need.
  // Requires: regular(). Cost: O(1).
  uint64_t bytes() const;

  // Returns: the multiple of which ranges start and end (or end at bytes()): 8 for a .ycd set's
  //   words, 1 for text. Requires: regular(). Cost: O(1).
  uint64_t unit() const;

  // Returns: the least byte past 0 a range may start at, where decoding needs nothing before.
  // Requires: regular(). Cost: O(1).
  uint64_t start_least() const;

  // Returns: each input's size in bytes, as measured when the set was made.
  // Requires: regular(). Cost: O(inputs).
  std::vector<uint64_t> sizes() const;

  // Returns: the base of the digits: the options', or a .ycd set's. Cost: O(1).
  unsigned base() const noexcept;

  // Returns: where byte `byte` (at most bytes()) lies.
  // Requires: regular(). Cost: O(log inputs).
  byte_place place_of(uint64_t byte) const;

  // Returns: the digits before byte `byte` (a multiple of unit()) where the bytes fix them (a .ycd
  //   set); nothing for text, whose digits must be counted.
  // Requires: regular(). Cost: O(log inputs).
  std::optional<uint64_t> digits_before(uint64_t byte) const;

 private:
  friend struct detail::input_set_access;
  std::unique_ptr<const detail::input_set_state> state_;
};

}  // namespace pidromes
