// Tables as text, "length count median first" a row ("-" where a row has no
// median or first position), so that the engine's rows and the reference
// counter's compare as lists of strings and print readably when they differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pidromes/length_table.h"

// The rows `rows` hands out from where it stands, up to and including the
// first length with no palindrome.
std::vector<std::string> table_text(pidromes::table_rows& rows);
std::vector<std::string> table_text(pidromes::table_rows&& rows);

// The reference counter's table of `digits`, to the same first length with none.
std::vector<std::string> reference_text(const std::vector<int32_t>& digits);
std::vector<std::string> reference_text(const std::vector<uint8_t>& symbols);
