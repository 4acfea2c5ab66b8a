// The long palindromes of a scan's joined blocks that still touch the end of what is joined. A
// source read only once keeps its bytes from the first one's start on: a palindrome that grows
// while it is read (a run of one digit, a periodic stretch) is then counted whatever its length, as
// every later centre inside it reaches back no further than where it starts.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <utility>

#include "scan_summary.h"

namespace pidromes::detail {

class open_palindromes {
 public:
  // Starts with nothing joined: position `first_position` lies at byte `first_byte`.
  open_palindromes(uint64_t first_position, uint64_t first_byte) : marks_{{first_position, first_byte}} {}

  // Takes the long palindromes of `joined` (keys counted from the stream's start), whose blocks end
  // at position `end` and byte `end_byte`, before it is appended to what is joined. Throws
  // std::bad_alloc. O(progressions of joined's long centres * log of those held).
  void join(const scan_summary& joined, uint64_t end, uint64_t end_byte);

  // A byte at or before the start of every long palindrome that touches the last position joined
  // (the byte of the last joined block's end when none does). O(1).
  uint64_t first_byte() const { return first_byte_; }

 private:
  void add(uint64_t start, uint64_t end);

  // (end, start) of palindromes touching the joined end, none holding another: sorted by end, their
  // starts ascend, so the first is the earliest start.
  std::map<uint64_t, uint64_t> front_;
  // (position, byte) where joined blocks start, from the block of the first palindrome held on.
  std::deque<std::pair<uint64_t, uint64_t>> marks_;
  uint64_t first_byte_ = 0;
};

}  // namespace pidromes::detail
