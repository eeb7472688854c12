// vornseed on the parts application (tests/fixtures/seed-data): a menu whose
// hot key passes a part number to its Input child (a SELECT source), the
// application's PARAM record, and the processes kept as EM files.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/design_records.h"
#include "core/process_request.h"
#include "support/program_run.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

// The EM files are named by the processes' name stamps (9061 11 and 12).
constexpr const char* kMainEm = "MRS1HJ1D";
constexpr const char* kPartsEm = "MRT1HJ1D";

class SeedParts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new test::TempDataRoot;
    std::string error;
    seeded_ = test::seed_data_root_with(root(), {"seed-data"}, error);
    seed_error_ = new std::string(error);
  }
  static void TearDownTestSuite() {
    delete scratch_;
    delete seed_error_;
  }
  void SetUp() override { ASSERT_TRUE(seeded_) << *seed_error_; }

  static std::string root() { return scratch_->path() + "/root"; }
  static std::string listing(const char* em) {
    const test::ProgramRun dump = test::run_program(EMDUMP_BINARY, "--root '" + root() + "' SDA 01 " + em);
    EXPECT_EQ(dump.status, 0) << em << ": " << dump.err;
    return dump.out;
  }

  static test::TempDataRoot* scratch_;
  static bool seeded_;
  static std::string* seed_error_;
};

test::TempDataRoot* SeedParts::scratch_ = nullptr;
bool SeedParts::seeded_ = false;
std::string* SeedParts::seed_error_ = nullptr;

// The compiled request of the child a hot key starts, as emdump shows it.
std::vector<uint8_t> hot_key_request(const std::string& listing, char key) {
  std::smatch m;
  const std::regex child(" option=" + std::to_string(static_cast<int>(key)) + " request=x([0-9a-f]+) ");
  if (!std::regex_search(listing, m, child)) return {};
  std::vector<uint8_t> out;
  const std::string hex = m[1];
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Both processes say keep = 1: the seed leaves their EM files, compiled
// without a fault.
TEST_F(SeedParts, TheKeptProcessesLeaveTheirEmFiles) {
  for (const char* em : {kMainEm, kPartsEm}) EXPECT_NE(listing(em).find("status=0 "), std::string::npos) << em;
}

// The SELECT record passes the constant AB12 into PART NO of the child's
// record: one move of the 4-byte key, which covers the whole unique key of
// PART, so the child reads that part directly.
TEST_F(SeedParts, TheHotKeysChildGetsThePartNumberPassed) {
  const std::vector<uint8_t> request = hot_key_request(listing(kMainEm), '1');
  ASSERT_GE(request.size(), kInvocReq.field("source_area").end());
  EXPECT_EQ(field_text(request.data(), kInvocReq.field("name")).substr(0, 5), "PARTS");
  EXPECT_EQ(get_uint(request.data(), kInvocReq.field("passed_count")), 1u);
  EXPECT_EQ(get_uint(request.data(), kInvocReq.field("passed_length")), 4u);
  EXPECT_EQ(get_uint(request.data(), kInvocReq.field("read_only")), 1u);
  EXPECT_EQ(field_text(request.data(), kInvocReq.field("source_appl")), "SDA");
}

// PARAM is the application's one record of parameters, keyless: the file
// holds the 232 bytes and nothing else.
TEST_F(SeedParts, TheApplicationsParametersAreItsOneRecord) {
  const std::string param = test::file_text(root() + "/01/SDA/Data/PARAM.dat");
  ASSERT_EQ(param.size(), kParam.size);
  EXPECT_EQ(field_text(param.data(), kParam.field("default_menu")), std::string("MAIN") + std::string(26, ' '));
  EXPECT_EQ(field_text(param.data(), kParam.field("menu_mode_1")), std::string(30, ' '));
}

}  // namespace
}  // namespace vorn
