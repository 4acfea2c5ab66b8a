/*
 * Formats and draws the progress line. bytes_text and duration_text turn counts into short human
 * units, progress_text builds the whole line from a scan_progress and the seconds elapsed, and
 * progress_line redraws it in place on standard error, at most about ten times a second, padding
 * with spaces over any longer line drawn before.
 */
#include "scan_progress.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pidromes/vector_code.h"

namespace {

std::string bytes_text(double bytes) {
  constexpr std::array<const char*, 5> units = {"B", "kB", "MB", "GB", "TB"};
  std::size_t unit = 0;
  // Decimal units of 1000: 1,500,000 bytes becomes "1.5 MB"; past TB the value stays in TB however
  // large.
  while (bytes >= 1000 && unit + 1 < units.size()) {
    bytes /= 1000;
    ++unit;
  }
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text.data();
}

std::string duration_text(double seconds) {
  // Rounded to whole seconds; past an hour the seconds are dropped, so 3725 s reads "1 h 02 min".
  const auto whole = static_cast<unsigned long long>(std::llround(seconds));
  std::array<char, 48> text{};
  if (whole < 60) {
    std::snprintf(text.data(), text.size(), "%llu s", whole);
  } else if (whole < 3600) {
    std::snprintf(text.data(), text.size(), "%llu min %02llu s", whole / 60, whole % 60);
  } else {
    std::snprintf(text.data(), text.size(), "%llu h %02llu min", whole / 3600, whole / 60 % 60);
  }
  return text.data();
}

}  // namespace

void tell_how_it_runs(const char* program, const std::string& threads) {
  std::string others;
  for (const std::string& name : pidromes::vector_code_variants())
    others += (others.empty() ? "" : ", ") + name;
  std::fprintf(stderr, "%s: vector code %s (this processor runs %s), %s\n", program,
               pidromes::vector_code_in_use().c_str(), others.c_str(), threads.c_str());
}

std::string progress_text(const char* program, const pidromes::scan_progress& done, double seconds) {
  const auto read = static_cast<double>(done.bytes_read);
  // Built by appending: GCC 12 warns falsely (-Wrestrict) about chains of operator+.
  std::string text = program;
  text.append(": ").append(bytes_text(read));
  // A known total of 0 would divide by zero, so it is shown like an unknown one: "read".
  if (done.bytes_total && *done.bytes_total > 0) {
    const auto total = static_cast<double>(*done.bytes_total);
    text.append(" of ").append(bytes_text(total)).append(" (");
    text.append(std::to_string(static_cast<int>(100 * read / total))).append("%)");
  } else {
    text += " read";
  }
  // The rate is of the bytes this run read: a resumed run's earlier bytes
  // took no time of it. The rate of the first fraction of a second says little.
  const uint64_t read_here = done.bytes_read - std::min(done.bytes_read, done.bytes_resumed);
  if (seconds >= 0.05 && read_here > 0) {
    const double rate = static_cast<double>(read_here) / seconds;
    text.append(", ").append(bytes_text(rate)).append("/s");
    // Time left only while the total is not below the bytes read, so the unsigned difference
    // cannot wrap.
    if (done.bytes_total && *done.bytes_total >= done.bytes_read) {
      text.append(", ")
          .append(duration_text(static_cast<double>(*done.bytes_total - done.bytes_read) / rate))
          .append(" left");
    }
  }
  return text;
}

void progress_line::update(const pidromes::scan_progress& done) {
  if (!enabled_) return;
  const clock::time_point now = clock::now();
  // The first draw, with nothing on the line yet, is never skipped; later ones closer than 100 ms
  // apart are.
  if (width_ > 0 && now - last_draw_ < std::chrono::milliseconds(100)) return;
  last_draw_ = now;
  const std::string text = progress_text(program_, done, std::chrono::duration<double>(now - start_).count());
  // Spaces cover the rest of a longer line drawn before.
  std::fprintf(stderr, "\r%s%*s", text.c_str(), static_cast<int>(width_ - std::min(width_, text.size())), "");
  std::fflush(stderr);
  width_ = text.size();
}

void progress_line::erase() {
  if (width_ == 0) return;
  // Spaces overwrite the whole line, then the second carriage return puts the cursor back at its
  // start.
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
  std::fflush(stderr);
  width_ = 0;
}
