// pm_submit through the shipped winprint to lp: a data root whose path holds
// a blank and a quote, winprint copied from data/, and a recording lp first
// on PATH in place of CUPS.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/control_block.h"
#include "platform/process_spawn.h"
#include "runtime/print/print_manager.h"
#include "print_text_fields.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

using test::set_text;

class PrintScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fresh_engine();
    data = root.path() + "/my data's \"root\"";
    bin = root.path() + "/bin";
    fs::create_directories(data);
    fs::create_directories(bin);
    fs::copy_file(std::string(VORN_SOURCE_DIR) + "/data/winprint", data + "/winprint");
    // lp notes its arguments, each followed by "|", and what it was given.
    std::ofstream(bin + "/lp") << "#!/bin/sh\nfor a; do printf '%s|' \"$a\"; last=$a; done > '" << root.path()
                               << "/lp-args'\ncat -- \"$last\" > '" << root.path() << "/lp-copy'\n";
    fs::permissions(bin + "/lp", fs::perms::owner_all);
    saved_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    data_text = data;
    ctl.data_path = {static_cast<uint16_t>(data_text.size()), data_text.c_str()};
    std::memcpy(ctl.user_id, "TUS", 3);
    pm_reset_request(&req);
  }
  void TearDown() override {
    reap_children(true);
    setenv("PATH", saved_path.c_str(), 1);
    ctl.data_path = {};
  }

  // A print file of one line, submitted with the mode and disposition.
  std::string submit(uint8_t mode, uint8_t disposition) {
    char path[kPrintPathLength];
    EXPECT_TRUE(pm_create(&req, path));
    std::string text = "total 42";
    pm_line line;
    line.text = text.data();
    line.length = static_cast<uint16_t>(text.size());
    line.control = kPrintAtLine;
    line.count = 1;
    EXPECT_TRUE(pm_write_line(&req, &line));
    req.mode = mode;
    req.disposition = disposition;
    req.copies = 3;
    req.print = 1;
    set_text(req.printer_queue, "office");
    const std::string file = data + "/PRINT/TUS/" + std::string(req.name, 8);
    EXPECT_TRUE(pm_submit(&req));
    reap_children(true);
    return file;
  }

  test::TempDataRoot root;
  std::string data, bin, data_text, saved_path;
  pm_req req{};
};

TEST_F(PrintScriptTest, WinprintHandsTheFileToLpWithTheJobFilesOptions) {
  const std::string file = submit(kPrintHold, kPrintScratch);
  EXPECT_EQ(test::file_text(root.path() + "/lp-args"), "-s|-d|office|-n|3|-t|PRTFI000|-H|hold|--|" + file + "|");
  EXPECT_EQ(test::file_text(root.path() + "/lp-copy"), "\ntotal 42");
  // SCRATCH: once lp has it, the print file and its job file go.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(file + ".cfg"));
}

TEST_F(PrintScriptTest, SavedPrintFilesStayAfterLpTookThem) {
  const std::string file = submit(kPrintSpool, kPrintSave);
  EXPECT_EQ(test::file_text(root.path() + "/lp-args"), "-s|-d|office|-n|3|-t|PRTFI000|--|" + file + "|");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(file + ".cfg"));
}

// Without lp the file and its job file stay; what winprint says goes to the
// system-error log, not to the screen.
TEST_F(PrintScriptTest, WithoutLpThePrintFileIsKept) {
  fs::remove(bin + "/lp");
  setenv("PATH", bin.c_str(), 1);  // no lp of the system either
  const std::string log = root.path() + "/sys.log";
  setenv("VORN_SYS_ERR_LOG", log.c_str(), 1);
  const std::string file = submit(kPrintSpool, kPrintScratch);
  unsetenv("VORN_SYS_ERR_LOG");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(file + ".cfg"));
  EXPECT_NE(test::file_text(log).find("no lp on this system; the print file is kept as " + file), std::string::npos);
}

}  // namespace
}  // namespace vorn
