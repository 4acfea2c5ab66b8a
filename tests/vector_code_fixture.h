// A test run once for every vector code the build holds (see
// pidromes/vector_code.h), each forced in turn; a variant this processor
// can't run is skipped, and the skip says which.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pidromes/vector_code.h"

class each_vector_code : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const std::vector<std::string> here = pidromes::vector_code_variants();
    if (std::find(here.begin(), here.end(), GetParam()) == here.end())
      GTEST_SKIP() << "vector code " << GetParam() << " skipped: this processor doesn't run it";
    pidromes::use_vector_code(GetParam());
  }
  void TearDown() override { pidromes::use_vector_code(pidromes::vector_code_variants().front()); }
};

// The test's name for a variant: the variant's own.
inline std::string vector_code_name(const testing::TestParamInfo<std::string>& variant) {
  return variant.param;
}
