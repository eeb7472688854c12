// The worked example of the seed format (tests/fixtures/contacts: CNT 01, a
// contact list with one Input process and a menu entry on VORN MENU), taken
// the way a new application's developer takes it: added with vornseed --add
// to a root seeded from the project's data, which holds the demo and keeps
// it as it was; its Input process run headless
// and on the ncurses backend in tmux; then one field of its dictionary
// changed (a contact's name grows to 30 characters), that dictionary seeded
// into the same root, only the changed file restructured (DESIGN MENU
// option 4) and the process run again, compiled anew by the loader.
//
// Until a digit typed on a menu opens its entry, the scripts reach the
// menu entries by their option codes (#50 for "2").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kCases = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/worked_example";
const std::string kContacts = "-a=CNT -d=CDB -t=IN -p=CONTACTS";
const std::string kFixture = std::string(VORN_FIXTURES_DIR) + "/contacts";

// A file's FILE record in the root's compiled dictionary of CNT 01, as
// vorn -e unloads it: its structure stamp is what the data file's own
// stored structure must match.
std::string structure_stamp(const std::string& root, const std::string& work, const std::string& file) {
  const std::string flat = work + "/flat";
  fs::remove_all(flat);
  fs::create_directories(flat);
  const test::ProgramRun r =
      test::run_program("env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + root + "/01/CNT/Data/FILE'");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string records = test::file_text(flat + "/FILE");
  const size_t at = records.find(file);
  if (at == std::string::npos || at + 140 > records.size()) return {};
  return records.substr(at + 132, 8);  // FILE bytes 132-139
}

class WorkedExample : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::seed_data_root(root));
    demo_before = unloaded("CUSTOMER");
    const test::ProgramRun added = test::run_program(VORNSEED_BINARY, "--add --data '" + kFixture + "' '" + root + "'");
    ASSERT_EQ(added.status, 0) << added.out << added.err;
  }

  // The records of a data file of the demo as vorn -e unloads them.
  std::string unloaded(const std::string& file) {
    const std::string flat = work.path() + "/flat-" + file;
    fs::remove_all(flat);
    fs::create_directories(flat);
    const test::ProgramRun r = test::run_program(
        "env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + root + "/DM1/DEM/Data/" + file + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    return test::file_text(flat + "/" + file);
  }

  test::ScreenCaseRun run_headless(const std::string& name, const std::string& args) {
    test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, args, kCases + "/" + name, work.path() + "/" + name,
                                                  "VORNPATH=" + root + " VORN_TERMINAL=headless TERM=vorn-test");
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    // Neither a system error nor a loader's complaint: only the messages
    // the screens show.
    EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
    EXPECT_EQ(r.run.err.find("pl_"), std::string::npos) << r.run.err;
    return r;
  }

  // CNT's dictionary with CONTACT NAME on the new domain LONG NAME, seeded
  // alone into the root: only its dictionary files are replaced.
  void change_the_dictionary() {
    const fs::path stage = fs::path(work.path()) / "changed";
    fs::create_directories(stage);
    for (const char* name : {"domains.rec", "records.rec"}) fs::copy_file(kFixture + "/" + name, stage / name);
    fs::copy_file(std::string(VORN_FIXTURES_DIR) + "/contacts-after/long-name.rec", stage / "long-name.rec");
    std::string fields = test::file_text(kFixture + "/fields.rec");
    const std::string old_ref = "ref_name = NAME\nfile_name = CONTACT";
    const size_t at = fields.find(old_ref);
    ASSERT_NE(at, std::string::npos);
    fields.replace(at, old_ref.size(), "ref_name = LONG NAME\nfile_name = CONTACT");
    std::ofstream(stage / "fields.rec") << fields;
    const test::ProgramRun seeded = test::run_program(VORNSEED_BINARY, "--data '" + stage.string() + "' '" + root + "'");
    ASSERT_EQ(seeded.status, 0) << seeded.out << seeded.err;
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
  std::string demo_before;
};

// Add mode: a contact with too many calls is refused by the image's Verify
// statement with its ERROR text; with fewer it is added, and inquire mode
// reads it back, its town looked up. The same screens on the terminal.
TEST_F(WorkedExample, TheInputProcessAddsAndChecksAContact) {
  const std::string fresh = scratch.path() + "/fresh";
  fs::copy(root, fresh, fs::copy_options::recursive);
  EXPECT_EQ(run_headless("add", kContacts).differences, "");
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun t = test::run_screen_case_in_tmux(VORN_BINARY, kContacts, kCases + "/add",
                                                                work.path() + "/terminal",
                                                                "VORNPATH=" + test::sh_quote(fresh));
  EXPECT_NE(t.pane.find("exit=0"), std::string::npos) << t.pane;
  EXPECT_EQ(t.differences, "");
}

// VORN MENU, compiled again by the seed, shows the example's entry beside
// the demo's; the demo's data are as they were, and its application still
// starts (its APPL, DATABASE and SYSDIR records kept beside the example's).
// Adding the same sources again replaces their records instead of
// refusing them as duplicates.
TEST_F(WorkedExample, AddingTheExampleKeepsTheDemo) {
  const test::ScreenCaseRun r = run_headless("menu", "");
  EXPECT_EQ(r.differences, "");
  EXPECT_FALSE(demo_before.empty());
  EXPECT_EQ(unloaded("CUSTOMER"), demo_before);

  const std::string script = work.path() + "/end.scr", shots = work.path() + "/demo";
  std::ofstream(script) << "#END\n";
  const test::ProgramRun demo =
      test::run_program("env", "VORNPATH='" + root + "' VORN_TERMINAL=headless TERM=vorn-test VORN_SCRIPT_IN='" +
                                   script + "' VORN_TST_DIR='" + shots + "' '" + VORN_BINARY +
                                   "' -a=DEM -d=DM1 -t=IN -p=CUSTOMER");
  EXPECT_EQ(demo.status, 0) << demo.err;
  const std::string shown = test::file_text(shots + "/actual/screen.000");
  EXPECT_NE(shown.find("DATABASE: DM1"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("ERROR"), std::string::npos) << shown;

  const test::ProgramRun again = test::run_program(VORNSEED_BINARY, "--add --data '" + kFixture + "' '" + root + "'");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(run_headless("menu", "").differences, "");
}

// The dictionary changed: CONTACT gets a new structure stamp and TOWN keeps
// its own. Before CONTACT is restructured, the process (its kept EM file
// compiled against the old dictionary) shows only the clear message; after
// it, the process is compiled anew and shows the contact added before, its
// name now taking 30 characters.
TEST_F(WorkedExample, AChangedFieldNeedsOnlyItsFileRestructured) {
  EXPECT_EQ(run_headless("add", kContacts).differences, "");
  const std::string contact_before = structure_stamp(root, work.path(), "CONTACT ");
  const std::string town_before = structure_stamp(root, work.path(), "TOWN    ");
  ASSERT_EQ(contact_before.size(), 8u);
  ASSERT_EQ(town_before.size(), 8u);

  change_the_dictionary();
  EXPECT_NE(structure_stamp(root, work.path(), "CONTACT "), contact_before);
  EXPECT_EQ(structure_stamp(root, work.path(), "TOWN    "), town_before) << "TOWN did not change";

  EXPECT_EQ(run_headless("stale", kContacts).differences, "");
  EXPECT_EQ(run_headless("restructure", "").differences, "");
  EXPECT_EQ(run_headless("after", kContacts).differences, "");
}

}  // namespace
}  // namespace vorn
