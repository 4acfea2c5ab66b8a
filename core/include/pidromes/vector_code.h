// Which vector code the engine runs. Its hot loops are compiled once per instruction set (SSSE3,
// SSE4, AVX2, AVX-512, AVX-512 with the Ice Lake additions, and plain code), while the build itself
// targets any x86-64; the widest variant the processor runs is chosen when the engine is first
// used, unless one is forced here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pidromes {

// The name of the environment variable that forces a variant, for
// use_vector_code_from_environment().
inline constexpr char vector_code_variable[] = "PIDROMES_VECTOR_CODE";

// Returns: the variants this build holds that this processor runs, widest first: "avx512dl"
//   (AVX-512 with the Ice Lake additions: byte compress, bit counts of wide lanes), "avx512",
//   "avx2", "sse4", "ssse3", then the plain one, always there: "scalar", or "emu128" when the
//   compiler builds it from 128-bit vectors (clang does); whatever use_vector_code() chose meanwhile.
// Throws: std::bad_alloc. Cost: O(1) after the first call.
std::vector<std::string> vector_code_variants();

// Returns: every variant this build holds, widest first, whether or not this processor runs it:
//   tests tell which of them they had to skip.
// Throws: std::bad_alloc. Cost: O(1).
std::vector<std::string> vector_code_built();

// Returns: the name of the variant the engine uses now.
// Throws: std::bad_alloc. Cost: as vector_code_variants().
std::string vector_code_in_use();

// Makes the engine use the variant `name` from now on.
// Requires: no scan running (one running meanwhile may use either variant).
// Throws: scan_error naming the variants there are when `name` is not among vector_code_variants().
// Cost: as vector_code_variants().
void use_vector_code(std::string_view name);

// Makes the engine use the variant PIDROMES_VECTOR_CODE names, when that is set and not empty;
// otherwise does nothing.
// Requires and throws: as use_vector_code().
void use_vector_code_from_environment();

}  // namespace pidromes
