// How the engine fails, for every function of it that can:
//
//  - an option the input contradicts (raw mode or another base for a .ycd
//    set): pidromes::option_error, an input_error placed in that input;
//  - bad input or a read error: pidromes::input_error, whose what() says
//    what went wrong and where (a byte offset, a palindrome's centre)
//    without naming the file, which only the caller knows; file_index()
//    says which of the caller's inputs it concerns;
//  - memory that can't be had: std::bad_alloc;
//  - a thread that can't be started: std::system_error.
//
// Nothing in the engine prints or exits, and no other exception leaves it. A function that can
// throw says which of these in its contract; an object left by a throw may only be destroyed.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace pidromes {

class input_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // For a failure known to lie in the input numbered `file_index`.
  input_error(const std::string& what, std::size_t file_index)
      : std::runtime_error(what), file_index_(file_index) {}

  // Which input it concerns, counting from 0 in the order they were read (scan_files); always 0 for
  // a single input. O(1).
  std::size_t file_index() const noexcept { return file_index_.value_or(0); }

  // Says that the failure lies in input `index`, unless the thrower already knew better: for the
  // reader of several inputs, which knows which one it was reading when a part that sees only bytes
  // or digits failed. O(1).
  void place_in(std::size_t index) noexcept {
    if (!file_index_) file_index_ = index;
  }

 private:
  std::optional<std::size_t> file_index_;
};

// The one input_error that is not the input's fault: a palindrome reaches back past the digits a
// stream keeps. A scan that keeps more would count it.
class reach_error : public input_error {
 public:
  using input_error::input_error;
};

// An option that the input contradicts, rather than damage in it: a caller that tells usage errors
// apart (exit status 2) catches it first.
class option_error : public input_error {
 public:
  using input_error::input_error;
};

}  // namespace pidromes
