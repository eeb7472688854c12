// The sources of the design dictionary in data/dictionaries are what the
// generator makes of the record layouts today: a layout that changes
// without them fails here, with the command that brings them up to date.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "vornseed/design_dictionary.h"

namespace vorn::seed {
namespace {

TEST(DesignDictionarySources, AreWhatTheGeneratorMakesOfTheLayouts) {
  const auto generated = generate_design_dictionary();
  EXPECT_EQ(generated.size(), 3u);
  for (const auto& [name, text] : generated) {
    SCOPED_TRACE(name);
    std::ifstream in(std::string(VORN_SOURCE_DIR) + "/data/dictionaries/" + name, std::ios::binary);
    ASSERT_TRUE(in) << "missing; run: build/vornseed --gen-0ad data/dictionaries";
    std::stringstream committed;
    committed << in.rdbuf();
    EXPECT_TRUE(committed.str() == text) << "out of date; run: build/vornseed --gen-0ad data/dictionaries";
  }
}

}  // namespace
}  // namespace vorn::seed
