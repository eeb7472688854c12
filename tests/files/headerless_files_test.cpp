// Which data files the utilities read as headerless, by where they lie.
#include <gtest/gtest.h>

#include <string>

#include "core/design_records.h"
#include "core/system_records.h"
#include "files/record_file/headerless_files.h"

namespace vorn {
namespace {

TEST(HeaderlessFiles, KnownByTheirPlace) {
  const struct {
    const char* base;
    uint32_t length;
  } cases[] = {
      {"/root/0SA/Data/SYSPARM", kSysparm.size},
      {"/root/DM1/DEM/Struct/CUSTOMER", kStructRecordLength},
      // An application's parameters, among the design files of its version.
      {"/root/01/DEM/Data/PARAM", kParam.size},
      {"relative/00/0LA/Data/PARAM", kParam.size},
      // A data file of a database that happens to be named PARAM has a
      // header, as has every other design file.
      {"/root/DM1/DEM/Data/PARAM", 0},
      {"/root/01/DEM/Data/ELEMENT", 0},
      {"/root/01/DEM/Em/PARAM", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(headerless_record_length(c.base), c.length) << c.base;
}

}  // namespace
}  // namespace vorn
