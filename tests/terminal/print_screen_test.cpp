#include "terminal/print_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/control_block.h"
#include "platform/process_spawn.h"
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
    const std::string script = data + "/winprint";
    std::ofstream(script) << "#!/bin/sh\n"
                             "printf '%s\\n' \"$#\" > \"$PRINT_OUT/args\"\n"
                             "cp \"$1\" \"$PRINT_OUT/copy\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    setenv("PRINT_OUT", out.c_str(), 1);
    data_text = data;
    ctl.data_path = {static_cast<uint16_t>(data_text.size()), data_text.c_str()};
  }
  void TearDown() override {
    unsetenv("PRINT_OUT");
    ctl.data_path = {};
  }

  test::TempDataRoot root;
  std::string data, out, data_text;
};

TEST_F(PrintScreenTest, TheScriptGetsTheScreenAsOneArgument) {
  put(1, 1, "Customer list");
  put(24, 71, "last cells");
  put(5, 1, "Password: hunter2", {{1, 10, 0}, {11, 7, 0x0013}});
  std::string file;
  ASSERT_TRUE(tm_print_screen(&file));
  reap_children(true);

  EXPECT_EQ(test::read_text_file(out + "/args"), "1\n");
  const std::string copy = test::read_text_file(out + "/copy");
  EXPECT_EQ(copy, test::read_text_file(file));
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
  std::filesystem::remove(file);
}

TEST_F(PrintScreenTest, AMissingScriptIsAFailureAndNothingElse) {
  std::filesystem::remove(data + "/winprint");
  std::string file;
  EXPECT_FALSE(tm_print_screen(&file));
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// The shipped script: lp takes the file when there is one, else it stays.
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
  std::ofstream(file) << "page\n";
  ASSERT_EQ(std::system(("PATH='" + bin + "' /bin/sh '" + script + "' '" + file + "' 2>/dev/null").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace vorn
