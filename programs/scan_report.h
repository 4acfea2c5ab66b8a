// pidromes-scan's report of a finished table, in each of its formats.
#pragma once

#include <optional>
#include <string>

#include "core/scan_table.h"
#include "scan_command_line.h"

// Returns the whole report of `table` in `format`, ending with a line feed.
// `file` names the input, nullopt for standard input. Every format has one
// record per entry of table.records with its five fields; a field with no
// value is a dash (table), empty (tsv, csv) or null (json). tsv and csv
// write expected_count in the shortest form that reads back to the same
// double. Throws std::bad_alloc. O(records) time; no memory beyond the
// returned string grows with the number of records.
std::string render_report(const scan_table& table, const std::optional<std::string>& file,
                          report_format format);
