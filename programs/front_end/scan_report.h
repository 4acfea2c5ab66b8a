// pidromes-scan's report of a finished scan, in each of its formats.
#pragma once

#include "pidromes/length_table.h"
#include "scan_command_line.h"

// Writes the report of `rows` in request.format, its records up to the
// second of the first two lengths in a row with no palindrome, to standard
// output or to the file request.output made standard output first. Returns
// false after one line on standard error naming request.program when the
// output can't be opened or written; throws std::bad_alloc only before
// anything is written. The table reads the rows twice (its column widths
// depend on all of them). O(records) time; no memory grows with them.
bool write_report(pidromes::table_rows& rows, const scan_request& request);
