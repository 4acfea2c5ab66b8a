// What the entry procedures of the fixed-size programs share: opening the
// digit file, scanning it, and checking that the report reached its reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "pidromes/length_table.h"

// Written to standard output when the digit file can't be opened (U+2019 in UTF-8).
inline constexpr char cant_open_message[] = "I can\xE2\x80\x99t open the file for reading.\n";

// The analysis programs' table header.
inline constexpr char table_header[] =
    "Palindrome\tNumber of \tMedian Digit\n"
    "Length\t\tPalindromes\tDistance\n"
    "----------\t-----------\t------------\n";

// Opens the digit file `name` with `mode`. Returns nullptr when it can't be opened, and also when
// it names a directory: that opens on Linux but never yields a character, so it is no more a digit
// file than a missing one. With `program`, a file that can't be opened is told on standard output
// (cant_open_message, then finish_report(program)).
std::FILE* open_digit_file(const char* name, const char* mode, const char* program = nullptr);

// Scans the digit file open in `file` (closing it) as the fixed-size programs read it: bytes 0 and
// 1 skipped, then every byte a digit, its code minus that of '0', up to `total_length` of them;
// with `zero_filled`, positions the file doesn't reach count as zeros. Returns the rows, or nothing
// after one line naming `program` and `name` on standard error when reading failed, memory ran out
// or a thread couldn't be started. Only the rows of lengths below `grown_below` are the file's
// (scan_options::grown_below).
std::optional<pidromes::table_rows> scan_digit_file(const char* program, const char* name, std::FILE* file,
                                                    int32_t total_length, bool zero_filled,
                                                    uint64_t grown_below = UINT64_MAX);

// Flushes standard output. Returns 0, or -1 after a line on standard error
// when anything written to it was lost (full disk, closed descriptor).
int finish_report(const char* program);
