// How the engine fails, for every function of it that can:
//
//  - the input or the options: pidromes::scan_error, whose kind() says which failure it is and
//    whose what() says what went wrong and where (a byte offset, a palindrome's centre) without
//    naming the file, which only the caller knows; input() says which of the caller's inputs it
//    concerns, when it concerns one;
//  - memory that can't be had: std::bad_alloc;
//  - a thread that can't be started: std::system_error.
//
// A caller that breaks a function's Requires: gets no scan_error; the engine may assert.
// Nothing in the engine prints or exits, and no other exception leaves it. A function that can
// throw says which of these in its contract; an object left by a throw may only be destroyed.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace pidromes {

enum class error_kind {
  read_failed,       // reading an input failed, or a file shrank while it was read
  bad_input,         // bytes that are not what they must be: no digit, a damaged header or summary
  beyond_history,    // a palindrome reaches back past the digits an input read once keeps: a scan
                     // that keeps more would count it
  options_conflict,  // an option the input contradicts (raw mode or another base for a .ycd set)
  cancelled,         // the caller asked the scan to stop (scan_options::cancel)
};

class scan_error : public std::runtime_error {
 public:
  // Returns: a failure of kind `kind`, saying `what`, in the caller's input `input` when it
  //   concerns one. Throws: std::bad_alloc.
  scan_error(error_kind kind, const std::string& what, std::optional<std::size_t> input = std::nullopt)
      : std::runtime_error(what), kind_(kind), input_(input) {}

  // Returns: a bad_input failure of the byte at `offset` of input `input`, saying "byte offset
  //   OFFSET: " and `what`. Throws: std::bad_alloc.
  static scan_error bad_byte(std::size_t input, uint64_t offset, const std::string& what) {
    scan_error error(error_kind::bad_input, "byte offset " + std::to_string(offset) + ": " + what, input);
    error.offset_ = offset;
    return error;
  }

  // Returns: a read_failed failure of input `input` for the system's error `error_number` (an
  //   errno), saying "reading failed: " and the system's text for it. Throws: std::bad_alloc.
  static scan_error read_failure(std::size_t input, int error_number) {
    scan_error error(error_kind::read_failed, std::string("reading failed: ") + std::strerror(error_number),
                     input);
    error.error_number_ = error_number;
    return error;
  }

  // Returns: which failure it is. Cost: O(1).
  error_kind kind() const noexcept { return kind_; }

  // Returns: the input it concerns, counting from 0 in the order they were given (input_set);
  //   nothing when it concerns no single one. Cost: O(1).
  std::optional<std::size_t> input() const noexcept { return input_; }

  // Returns: the byte of input() at fault, counted from where the input stood when the scan
  //   started, when one byte is (a bad digit, a damaged .ycd word or header field). Cost: O(1).
  std::optional<uint64_t> offset() const noexcept { return offset_; }

  // Returns: the system's errno for a read that failed, 0 for any other failure. Cost: O(1).
  int error_number() const noexcept { return error_number_; }

 private:
  error_kind kind_;
  std::optional<std::size_t> input_;
  std::optional<uint64_t> offset_;
  int error_number_ = 0;
};

}  // namespace pidromes
