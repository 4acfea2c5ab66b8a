// Whether this build runs under AddressSanitizer, asked of the compiler
// rather than of the project's own option, since sanitized builds are often
// made with flags of their own.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool under_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool under_address_sanitizer = true;
#else
inline constexpr bool under_address_sanitizer = false;
#endif
#else
inline constexpr bool under_address_sanitizer = false;
#endif

// Loops that check more generated inputs of one kind run in full in the
// plain build. Under the sanitizers, which slow every run several times over
// and find their faults on a path's first pass, they take every
// sanitized_stride-th input.
inline constexpr unsigned sanitized_stride = under_address_sanitizer ? 3 : 1;
