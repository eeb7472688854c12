// A test suite whose tests share one data root, seeded once for the suite
// from the sources under data/ and the suite's fixtures (seed_data_root_with),
// and what its tests read of it: emdump's listing of a compiled process.
// The suite names its fixtures in a static `fixtures()`:
//
//   class SeedOrders : public test::SeededSuite<SeedOrders> {
//    public:
//     static std::vector<std::string> fixtures() { return {"orders"}; }
//   };
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn::test {

template <class Suite>
class SeededSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    state().scratch = std::make_unique<TempDataRoot>();
    state().seeded = seed_data_root_with(root(), Suite::fixtures(), state().error);
  }
  static void TearDownTestSuite() { state().scratch.reset(); }
  void SetUp() override { ASSERT_TRUE(state().seeded) << state().error; }

  static std::string root() { return state().scratch->path() + "/root"; }

  // emdump's listing of the compiled process of the application and
  // version ("ORD 01") in the EM file named em.
  static std::string em_listing(const std::string& appl_ver, const std::string& em) {
    const ProgramRun dump = run_program(EMDUMP_BINARY, "--root '" + root() + "' " + appl_ver + " " + em);
    EXPECT_EQ(dump.status, 0) << em << ": " << dump.err;
    return dump.out;
  }

 private:
  struct State {
    std::unique_ptr<TempDataRoot> scratch;
    bool seeded = false;
    std::string error;
  };
  static State& state() {
    static State s;
    return s;
  }
};

}  // namespace vorn::test
