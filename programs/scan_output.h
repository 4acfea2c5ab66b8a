// Delivering pidromes-scan's output, so that a lost write never ends in success.
#pragma once

#include <string_view>

// Writes `text` to standard output, flushes and closes it. Returns true when
// all of it was delivered; otherwise writes one line on standard error
// (disk full, closed descriptor, ...) and returns false. Call once, last:
// standard output is closed afterwards. O(text.size()).
bool write_standard_output(std::string_view text);
