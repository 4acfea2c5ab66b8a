// Choosing among the engine's vector code: Highway's dispatch picks the best
// target this processor supports, and its mask of supported targets, set
// here, narrows that down to the one forced.
#include "pidromes/vector_code.h"

#include <hwy/targets.h>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "pidromes/failure.h"

namespace pidromes {

namespace {

struct variant {
  std::string name;
  int64_t target;
};

std::string name_of(int64_t target) {
  std::string name = hwy::TargetName(target);
  if (name == "AVX3") return "avx512";
  if (name == "AVX3_DL") return "avx512dl";
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return name;
}

// Read once, before anything is forced: forcing one narrows what Highway
// reports as supported.
const std::vector<variant>& all_variants() {
  static const std::vector<variant> variants = [] {
    std::vector<variant> found;
    for (const int64_t target : hwy::SupportedAndGeneratedTargets())
      found.push_back({name_of(target), target});
    return found;
  }();
  return variants;
}

}  // namespace

std::vector<std::string> vector_code_built() {
  std::vector<std::string> names;
  // Highway's targets are bits, the better ones the lower.
  for (int64_t targets = HWY_TARGETS; targets != 0; targets &= targets - 1)
    names.push_back(name_of(targets & -targets));
  return names;
}

std::vector<std::string> vector_code_variants() {
  std::vector<std::string> names;
  for (const variant& v : all_variants()) names.push_back(v.name);
  return names;
}

std::string vector_code_in_use() {
  (void)all_variants();
  const std::vector<int64_t> now = hwy::SupportedAndGeneratedTargets();
  return now.empty() ? "scalar" : name_of(now.front());
}

void use_vector_code(std::string_view name) {
  std::string known;
  for (const variant& v : all_variants()) {
    if (v.name == name) {
      hwy::SetSupportedTargetsForTest(v.target);
      return;
    }
    known += (known.empty() ? "" : ", ") + v.name;
  }
  throw input_error("no vector code \"" + std::string(name) + "\" runs here; choose one of " + known);
}

void use_vector_code_from_environment() {
  const char* const value = std::getenv(vector_code_variable);
  if (value != nullptr && *value != '\0') use_vector_code(value);
}

}  // namespace pidromes
