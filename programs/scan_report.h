// pidromes-scan's report of a finished scan, in each of its formats.
#pragma once

#include "pidromes/length_table.h"
#include "scan_command_line.h"

// Writes the report of `rows` in request.format to standard output, or to
// the file request.output made standard output first, ending with a line
// feed: one record per length from 2 up to and including the second of
// the first two lengths in a row with no palindrome, each with its seven fields; a field with no value is a
// dash (table), empty (tsv, csv) or null (json). The table's title and the json header name the inputs,
// request.files. tsv and csv write expected_count in the shortest form that reads back to the same double.
// The table format reads the rows twice (its column widths depend on all of them). Throws std::bad_alloc only
// before anything is written. Returns false after one line on standard error naming request.program
// when the output can't be opened or written. O(records) time; no memory grows with their number.
bool write_report(pidromes::table_rows& rows, const scan_request& request);
