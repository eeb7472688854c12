// The demo's CUSTOMER file unloaded (vorn -e), its data file removed and the
// flat file loaded again (vorn -i), as a user of the file utilities does it
// on a seeded root: the load makes the file as the root describes it (the
// stored structure beside it: fixed-length records of 64 bytes, its keys),
// vorn -v passes it and the engine opens it, as the batch run RAISE
// BALANCE over the customers shows with its committed screens. A file the
// engine would not open (variable-length records under the fixed-length
// file's name and its index) fails vorn -v and is not repaired by vorn -vr;
// a flat file with a line of another length loads nothing. Customer 10's
// number (a binary 10) is a line feed: read by their length, the records
// come back whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "demo_customers.h"
#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kRaiseBalance = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/batch/raise_balance";
constexpr size_t kCustomerLength = test::kDemoCustomerLength;

class CustomerReload : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
    const test::ProgramRun r = vorn("-e='" + customer + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    flat = test::file_text(customer);
    ASSERT_EQ(flat.size(), 10 * (kCustomerLength + 1));
  }
  test::ProgramRun vorn(const std::string& args) const { return test::run_program(VORN_BINARY, args, work.path()); }
  void remove_customer_files() const {
    for (const char* ending : {".dat", ".key", ".jnl", ".lck"}) fs::remove(customer + ending);
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
  const std::string customer = root + "/DM1/DEM/Data/CUSTOMER";
  std::string flat;
};

TEST_F(CustomerReload, TheLoadMakesTheFileTheEngineOpens) {
  remove_customer_files();
  test::ProgramRun r = vorn("-i='" + customer + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("CUSTOMER - 10 records"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(customer + ".key")) << "the keys the root describes";
  r = vorn("-v='" + customer + "'");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const test::ScreenCaseRun run = test::run_screen_case(VORN_BINARY, "", kRaiseBalance, work.path() + "/headless",
                                                        "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(run.run.status, 0) << run.run.err;
  EXPECT_EQ(run.run.err.find("holds records of length"), std::string::npos) << run.run.err;
  EXPECT_EQ(run.differences, "");
}

// Variable-length records, as a load without a description makes them,
// put under the seeded index.
TEST_F(CustomerReload, AFileTheEngineWouldNotOpenFailsTheVerifyAndIsNotRepaired) {
  const std::string elsewhere = work.path() + "/CUSTOMER";
  { std::ofstream(elsewhere, std::ios::binary) << flat; }
  ASSERT_EQ(vorn("-i=CUSTOMER").status, 0);
  fs::copy_file(elsewhere + ".dat", customer + ".dat", fs::copy_options::overwrite_existing);
  fs::remove(customer + ".jnl");
  fs::remove(customer + ".lck");
  const std::string before = test::file_text(customer + ".dat");
  for (const char* option : {"-vr", "-v"}) {
    SCOPED_TRACE(option);
    const test::ProgramRun r = vorn(std::string(option) + "='" + customer + "'");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("holds records of length 0, the data root describes " + std::to_string(kCustomerLength)), std::string::npos) << r.err;
  }
  EXPECT_EQ(test::file_text(customer + ".dat"), before) << "not repaired";
}

TEST_F(CustomerReload, ALineOfAnotherLengthLoadsNothing) {
  remove_customer_files();
  std::string edited = flat;
  edited.insert(3 * (kCustomerLength + 1), "x");  // the fourth line one byte longer
  { std::ofstream(customer, std::ios::binary | std::ios::trunc) << edited; }
  const test::ProgramRun r = vorn("-i='" + customer + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("record 4 is not " + std::to_string(kCustomerLength) + " bytes and its line end"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(customer + ".dat"));
  EXPECT_FALSE(fs::exists(customer + ".key"));
}

}  // namespace
}  // namespace vorn
