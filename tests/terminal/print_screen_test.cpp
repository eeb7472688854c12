#include "terminal/print_screen/print_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/control_block.h"
#include "terminal_fixture.h"

namespace vorn {
namespace {

// A data root whose path holds a blank and a quote, with a "winprint" that
// copies its arguments and the file it was given where the test can see
// them.
class PrintScreenTest : public test::TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    data = root.path() + "/my data's \"root\"; touch injected";
    std::filesystem::create_directories(data);
    out = root.path() + "/out";
    std::filesystem::create_directories(out);
    write_script("printf '%s\\n' \"$#\" > \"$PRINT_OUT/args\"\n"
                 "cp \"$1\" \"$PRINT_OUT/copy\"\n");
    setenv("PRINT_OUT", out.c_str(), 1);
    data_text = data;
    ctl.data_path = {static_cast<uint16_t>(data_text.size()), data_text.c_str()};
  }
  void TearDown() override {
    unsetenv("PRINT_OUT");
    unsetenv("VORN_SYS_ERR_LOG");
    ctl.data_path = {};
  }

  void write_script(const std::string& body) {
    const std::string script = data + "/winprint";
    std::ofstream(script) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }

  test::TempDataRoot root;
  std::string data, out, data_text;
};

TEST_F(PrintScreenTest, TheScriptGetsTheScreenAsOneArgument) {
  put(1, 1, "Customer list");
  put(24, 71, "last cells");
  put(5, 1, "Password: hunter2", {{1, 10, 0}, {11, 7, 0x0013}});
  const PrintScreenOutcome printed = tm_print_screen();
  EXPECT_TRUE(printed.printed);
  EXPECT_EQ(printed.note, "Screen printed");

  EXPECT_EQ(test::read_text_file(out + "/args"), "1\n");
  const std::string copy = test::read_text_file(out + "/copy");
  EXPECT_EQ(copy, test::read_text_file(printed.file));
  std::istringstream lines(copy);
  std::string line;
  std::vector<std::string> rows;
  while (std::getline(lines, line)) rows.push_back(line);
  ASSERT_EQ(rows.size(), 24u);
  for (const std::string& row : rows) EXPECT_EQ(row.size(), 80u);
  EXPECT_EQ(rows[0].substr(0, 13), "Customer list");
  EXPECT_EQ(rows[23].substr(70), "last cells");
  EXPECT_EQ(rows[4].substr(0, 17), "Password:        ");  // hidden input stays hidden
  EXPECT_FALSE(std::filesystem::exists(data.substr(0, data.find(';')) + "injected"));
  EXPECT_FALSE(std::filesystem::exists("injected"));
  std::filesystem::remove(printed.file);
}

// What the script says never reaches the terminal (standard error here):
// it goes to the system-error log when there is one, else nowhere. Its
// status decides the note; a file it left behind is named.
TEST_F(PrintScreenTest, TheNoteSaysWhatBecameOfTheScreenAndTheScriptsWordsGoToTheLog) {
  const std::string log = root.path() + "/sys.log";
  struct Case {
    const char* what;
    const char* body;
    bool log;
    bool printed;
    std::string note;  // the file's path follows it when kept is set
    bool kept;
  } cases[] = {
      {"printed and removed", "echo 'request id is lp-7'; echo 'lp: chatter' >&2; rm \"$1\"\n", true, true,
       "Screen printed", false},
      {"printed, no log", "echo 'request id is lp-7'; echo 'lp: chatter' >&2; rm \"$1\"\n", false, true,
       "Screen printed", false},
      {"refused, the file kept", "echo 'lp: chatter' >&2; exit 3\n", true, false,
       "Screen not printed (winprint status 3): kept in ", true},
      {"refused after removing it", "rm \"$1\"; exit 1\n", false, false, "Screen not printed (winprint status 1)",
       false},
      {"killed", "kill -9 $$\n", false, false, "Screen not printed (winprint ended by a signal): kept in ",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(log);
    if (c.log)
      setenv("VORN_SYS_ERR_LOG", log.c_str(), 1);
    else
      unsetenv("VORN_SYS_ERR_LOG");
    write_script(c.body);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const PrintScreenOutcome outcome = tm_print_screen();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(outcome.printed, c.printed);
    EXPECT_EQ(outcome.note, c.kept ? c.note + outcome.file : c.note);
    EXPECT_EQ(std::filesystem::exists(outcome.file), c.kept);
    if (std::string(c.body).find("chatter") != std::string::npos && c.log)
      EXPECT_NE(test::read_text_file(log).find("lp: chatter"), std::string::npos);
    std::filesystem::remove(outcome.file);
  }
}

TEST_F(PrintScreenTest, AMissingScriptIsAFailureAndLeavesNoFile) {
  std::filesystem::remove(data + "/winprint");
  const PrintScreenOutcome outcome = tm_print_screen();
  EXPECT_FALSE(outcome.printed);
  EXPECT_EQ(outcome.note, "Screen not printed: winprint cannot be started (No such file or directory)");
  EXPECT_EQ(outcome.file, "");
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// The shipped script: lp takes the file when there is one, and the file is
// removed; else it stays and the status is not 0.
TEST(Winprint, HandsTheFileToLpOrKeepsIt) {
  test::TempDataRoot root;
  const std::string bin = root.path() + "/bin", file = root.path() + "/print me.txt";
  std::filesystem::create_directories(bin);
  std::ofstream(bin + "/lp") << "#!/bin/sh\nfor a; do printf '%s|' \"$a\"; done > \"" << root.path() << "/lp-args\"\n";
  std::filesystem::permissions(bin + "/lp", std::filesystem::perms::owner_all);
  const std::string script = std::string(VORN_SOURCE_DIR) + "/data/winprint";

  std::ofstream(file) << "page\n";
  ASSERT_EQ(std::system(("PATH='" + bin + ":/usr/bin:/bin' '" + script + "' -config=job.cfg '" + file + "'").c_str()), 0);
  EXPECT_EQ(test::read_text_file(root.path() + "/lp-args"), "-s|--|" + file + "|");
  EXPECT_FALSE(std::filesystem::exists(file));

  std::filesystem::remove(bin + "/lp");
  // Without lp, and with an lp that refuses the file: it stays, and the
  // status says it was not printed.
  std::ofstream(file) << "page\n";
  EXPECT_NE(std::system(("PATH='" + bin + "' /bin/sh '" + script + "' '" + file + "' 2>/dev/null").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(file));
  std::ofstream(bin + "/lp") << "#!/bin/sh\nexit 1\n";
  std::filesystem::permissions(bin + "/lp", std::filesystem::perms::owner_all);
  EXPECT_NE(std::system(("PATH='" + bin + ":/usr/bin:/bin' '" + script + "' '" + file + "'").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace vorn
