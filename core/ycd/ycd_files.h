// Regular files recognised as .ycd by their first bytes, and their headers read into a set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_sequence.h"
#include "pidromes/scan_file.h"
#include "ycd_set.h"

namespace pidromes::detail {

// Whether the bytes of the regular file `bytes` (the caller's input `file`) start as a .ycd file
// does. Throws scan_error placed in that input when reading fails. O(1).
bool starts_as_ycd(const extent& bytes, std::size_t file);

// The set that regular files form, files[i] being the caller's input i (a .ycd file from
// files[i].first to files[i].end; offsets in the set's extents count from its first). Reads each
// header, and what follows each file's words. Throws scan_error placed in the file at fault (as
// read_ycd_header, ycd_set and refuse_ycd_after do, or when reading fails), std::bad_alloc.
// Requires files not empty. O(files log files), the headers' bytes and those past each file's words.
ycd_set read_ycd_set(std::span<const extent> files);

// The extents of `set`'s words in files `files` (as given to read_ycd_set), in digit order, each
// placed in its caller's file, ending at sequence byte `end` (set.sequence_bytes() for all of them;
// a word boundary): the bytes past it are in no extent. Throws std::bad_alloc. O(files).
std::vector<extent> ycd_extents(const ycd_set& set, std::span<const extent> files, uint64_t end);

// Throws scan_error placed in the caller's input `file` when the bytes of `bytes` from `from` on
// (what follows a file's words: padding, no data) hold the first line of a .ycd file, as files
// joined end to end do: the table of the first alone would pass for theirs. Reads to the end of
// `bytes` or that line, in pieces, letting go of each (a pipe keeps none). O(bytes past `from`).
void refuse_ycd_after(const byte_source& bytes, uint64_t from, std::size_t file);

// Refuses what `options` ask against a .ycd set of base `base`, whose first block is the caller's
// input `file`: raw mode, another base chosen, or padding; throws scan_error (options_conflict) placed there.
// O(1).
void check_ycd_options(unsigned base, std::size_t file, const scan_options& options);

}  // namespace pidromes::detail
