// A customer of the demo as its CUSTOMER file holds it after a run, read back
// through the program's own flat dump (vorn -e).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/program_run.h"

namespace vorn::test {

constexpr size_t kDemoCustomerLength = 66;

// The record of customer `number` (its place in the file, from 1) of the
// data root; empty, with a test failure, when it cannot be read.
inline std::string demo_customer(const std::string& root, const std::string& work_dir, size_t number) {
  const std::string flat = work_dir + "/flat";
  std::filesystem::create_directories(flat);
  const ProgramRun r =
      run_program("env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + root + "/DM1/DEM/Data/CUSTOMER'");
  if (r.status != 0) {
    ADD_FAILURE() << r.err;
    return {};
  }
  std::ifstream in(flat + "/CUSTOMER", std::ios::binary);
  const std::string records{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const size_t at = (number - 1) * (kDemoCustomerLength + 1);
  if (records.size() < at + kDemoCustomerLength) {
    ADD_FAILURE() << "the CUSTOMER file holds no customer " << number;
    return {};
  }
  return records.substr(at, kDemoCustomerLength);
}

}  // namespace vorn::test
