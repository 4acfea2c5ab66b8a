// The progress line pidromes-scan keeps on a terminal while it reads.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "pidromes/scan_file.h"

// Writes the line of --verbose, "`program`: vector code ... (this processor
// runs ...), `threads`", for comparing machines and runs. Throws std::bad_alloc.
void tell_how_it_runs(const char* program, const std::string& threads);

// The progress line's text for `done` after `seconds` of this run, without the carriage return; the
// rate and time left from 0.05 s on, of the bytes this run read itself. Throws std::bad_alloc.
std::string progress_text(const char* program, const pidromes::scan_progress& done, double seconds);

// One line on standard error, redrawn in place: bytes read, rate and, when the input's size is
// known, the share done and the time left. Not copyable: it owns what is on the screen.
class progress_line {
 public:
  // Draws nothing ever unless `enabled` (meant: standard error is a
  // terminal and --quiet was not given); the line starts with `program`.
  progress_line(bool enabled, const char* program)
      : enabled_(enabled), program_(program), start_(clock::now()), last_draw_(start_) {}
  ~progress_line() { erase(); }
  progress_line(const progress_line&) = delete;
  progress_line& operator=(const progress_line&) = delete;

  // Redraws the line for `done`; at most about ten times a second after the
  // first call, so each call is cheap. Must not run at the same time as
  // erase() (the scan calls it on the thread that runs the scan).
  void update(const pidromes::scan_progress& done);

  // Clears the line, leaving the cursor at its start; call before anything
  // else is written to standard error. Does nothing when nothing is shown.
  void erase();

 private:
  using clock = std::chrono::steady_clock;
  bool enabled_;
  const char* program_;
  clock::time_point start_;
  clock::time_point last_draw_;
  std::size_t width_ = 0;  // characters on the line now: 0 when none is drawn
};
