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

#include <cstddef>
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

  // Returns: which failure it is. Cost: O(1).
  error_kind kind() const noexcept { return kind_; }

  // Returns: the input it concerns, counting from 0 in the order they were given (input_set);
  //   nothing when it concerns no single one. Cost: O(1).
  std::optional<std::size_t> input() const noexcept { return input_; }

 private:
  error_kind kind_;
  std::optional<std::size_t> input_;
};

}  // namespace pidromes
