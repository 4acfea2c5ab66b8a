// How the engine fails, for every function of it that can:
//
//  - bad input or a read error: pidromes::input_error, whose what() says
//    what went wrong and where (a byte offset, a palindrome's centre)
//    without naming the file, which only the caller knows;
//  - memory that can't be had: std::bad_alloc;
//  - a thread that can't be started: std::system_error.
//
// Nothing in the engine prints or exits, and no other exception leaves it.
// A function that can throw says which of these in its contract; an object
// left by a throw may only be destroyed.
#pragma once

#include <stdexcept>

namespace pidromes {

class input_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The one input_error that is not the input's fault: a palindrome reaches
// back past the digits a stream keeps. A scan that keeps more would count it.
class reach_error : public input_error {
 public:
  using input_error::input_error;
};

}  // namespace pidromes
