// Delivering pidromes-scan's output, so that a lost write never ends in success.
#pragma once

#include <string>

// Standard output, written in large pieces from a buffer had up front, so
// that a report of any length is written without a further allocation.
// Not copyable: owns the buffer and, once finished, standard output.
class report_writer {
 public:
  static constexpr std::size_t piece = std::size_t{1} << 20;

  // `program` names the writer in its message, `destination` what
  // standard output is. Throws std::bad_alloc.
  explicit report_writer(const char* program, std::string destination = "standard output");
  report_writer(const report_writer&) = delete;
  report_writer& operator=(const report_writer&) = delete;

  // The text not written yet. Append at most a few hundred bytes to it
  // between calls of pass_on(), so that it never outgrows its room.
  std::string& text() { return text_; }

  // Writes the text gathered once it fills a piece. After a failed write,
  // drops what comes; finish() reports it.
  void pass_on() {
    if (text_.size() >= piece) write_out();
  }

  // Writes the rest, flushes and closes standard output. Returns true when
  // all of it was delivered; otherwise writes one line on standard error
  // (disk full, closed descriptor, ...) and returns false. Call once, last.
  bool finish();

 private:
  void write_out();

  std::string text_;
  const char* program_;
  std::string destination_;
  bool failed_ = false;
  int failure_errno_ = 0;
};

// Makes the file at `path` (created, or emptied) standard output, as
// sort -o does once its input is read. Returns false after one line on
// standard error naming `program` and `path` when it can't be opened.
bool send_output_to(const std::string& path, const char* program);
