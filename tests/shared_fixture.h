// Fixtures that take long to make (tables worked out by the reference
// counter over 50,000,000 digits) are made once per test run and shared by
// every test and every test build that asks for them: the plain and the
// sanitized suites alike.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A 64-bit FNV-1a hash of `bytes`, for keys that name what a fixture was made from.
uint64_t content_hash(const std::string& bytes);

// Returns the text that `make` returns for `key`, calling it only when no
// test of this run or an earlier one left that text under `folder` (created
// if need be). The key must name everything the text depends on. The text
// is stored whole or not at all, so tests running side by side share it safely.
std::string shared_fixture(const std::string& folder, const std::string& key,
                           const std::function<std::string()>& make);
