// Runs of the real program on a seeded data root whose USER file cannot be
// read: every start stops and says why, but the verify and repair
// utilities ("-v=", "-vr=") still run for the owner of the data root, so the
// repair the start-up message offers can be made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/record_layout.h"
#include "core/system_records.h"
#include "core/system_services.h"
#include "files/btree/btree_format.h"
#include "platform/host_info.h"
#include "support/program_run.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

constexpr char kStartupFailure[] = "VORN Startup Failure";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class UnreadableUserFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::seed_data_root(root.path()));
    const txt_desc name = ss_login_name();
    std::vector<uint8_t> me(kUser.size, ' '), other(kUser.size, ' ');
    put_text(me.data(), kUser.field("user_id"), "ME ");
    put_text(me.data(), kUser.field("os_name"), std::string(name.text, name.len));
    put_text(other.data(), kUser.field("user_id"), "OTH");
    put_text(other.data(), kUser.field("os_name"), "somebody-else");
    ASSERT_TRUE(test::seed_users(root.path(), {me, other}));
    ASSERT_TRUE(fs::exists(base() + ".key"));
  }

  // The USER file without extension, as the utilities take it.
  std::string base() const { return root.path() + "/0SA/Data/USER"; }

  // The root page of the index by operating-system name, the one the
  // start-up reads by, overwritten: its lookup fails, the data is whole.
  void damage_the_name_index() {
    std::string key = slurp(base() + ".key");
    const uint32_t page = get_u32(key.data(), keyfile::index_def_offset(1) + keyfile::kDefRoot);
    ASSERT_GE(key.size(), page + keyfile::kPageSize);
    std::memset(key.data() + page, 0xFF, keyfile::kPageSize);
    std::ofstream(base() + ".key", std::ios::binary | std::ios::trunc) << key;
  }

  test::ProgramRun vorn(const std::string& args) { return test::run_program(VORN_BINARY, args); }

  // The start-up message's last line: who may still verify and repair.
  std::string still_run_for(const std::string& owner) const {
    return "vorn -v= and -vr= still run for " + owner + ", the owner of the data root " + root.path();
  }

  test::TempDataRoot root;
};

TEST_F(UnreadableUserFile, ADamagedIndexStopsEveryStartButItsOwnerCanRepairIt) {
  damage_the_name_index();
  // Every start but the verify and repair stops, and says who may run them.
  for (const std::string& args : {std::string(""), std::string("-u"), "-d=ABC -vr=" + base(), "-e=" + base()}) {
    SCOPED_TRACE(args);
    const test::ProgramRun r = vorn(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string(kStartupFailure) + ": \n\tUnable to read the USER file " + base() +
                         ".dat (status "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(still_run_for(effective_user_name())), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The repair the message offers: verify fails, repair rebuilds, then
  // verify passes and the user starts again.
  const test::ProgramRun verify = vorn("-v=" + base());
  EXPECT_EQ(verify.status, 1) << verify.err;
  EXPECT_EQ(verify.err.find(kStartupFailure), std::string::npos) << verify.err;
  const test::ProgramRun repair = vorn("-vr=" + base());
  EXPECT_EQ(repair.status, 0) << repair.err;
  EXPECT_NE(repair.out.find("indexes rebuilt"), std::string::npos) << repair.out;
  EXPECT_EQ(vorn("-v=" + base()).status, 0);
  const test::ProgramRun after = vorn("");
  EXPECT_EQ(after.err.find(kStartupFailure), std::string::npos) << after.err;
}

// An index file whose header lost its definitions (here its index count
// made past the most) holds nothing to make the indexes again from; the
// USER file's description is the engine's own, so the repair makes them
// from that, and the users start again.
TEST_F(UnreadableUserFile, AnIndexHeaderWithoutDefinitionsIsMadeAgainFromTheEnginesDescription) {
  std::string key = slurp(base() + ".key");
  key[keyfile::kHdrIndexCount] = static_cast<char>(200);
  std::ofstream(base() + ".key", std::ios::binary | std::ios::trunc) << key;
  EXPECT_EQ(vorn("-v=" + base()).status, 1);
  const test::ProgramRun repair = vorn("-vr=" + base());
  EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
  EXPECT_NE(repair.out.find("indexes rebuilt"), std::string::npos) << repair.out;
  EXPECT_EQ(vorn("-v=" + base()).status, 0);
  const test::ProgramRun after = vorn("");
  EXPECT_EQ(after.err.find(kStartupFailure), std::string::npos) << after.err;
}

TEST_F(UnreadableUserFile, AMissingIndexIsNamedAsMissing) {
  fs::remove(base() + ".key");
  const test::ProgramRun r = vorn("");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(std::string(kStartupFailure) + ": \n\tThe index " + base() +
                       ".key of the USER file is missing (status 200340):\n\tput it back from a backup (vorn -vr= "
                       "rebuilds a damaged index, not a missing one);\n\t"),
            std::string::npos)
      << r.err;
  // The verify still runs, and says the same.
  const test::ProgramRun verify = vorn("-v=" + base());
  EXPECT_EQ(verify.status, 1);
  EXPECT_EQ(verify.err.find(kStartupFailure), std::string::npos) << verify.err;
  EXPECT_NE(verify.err.find(base() + ".key"), std::string::npos) << verify.err;
}

// Only the owner of the data root may run them: for anyone else the start
// stops as every other start does, naming the owner.
TEST_F(UnreadableUserFile, SomebodyWhoDoesNotOwnTheDataRootIsStoppedToo) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the data root to another user needs root";
  damage_the_name_index();
  constexpr uid_t kNoSuchUser = 54321;  // a user id without a name on this system
  ASSERT_EQ(chown(root.path().c_str(), kNoSuchUser, static_cast<gid_t>(-1)), 0);
  const test::ProgramRun r = vorn("-vr=" + base());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(std::string(kStartupFailure) + ": \n\tUnable to read the USER file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(still_run_for("user 54321")), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("indexes rebuilt"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vorn
