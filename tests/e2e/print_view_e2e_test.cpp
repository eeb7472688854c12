// The print view through the real program: a data root seeded from
// runtime-first and print-view (tests/fixtures/print-view: the Subroutine
// PRINT VIEWER of RTA 01 and its files), with the committed print file
// VIEW0000 in the print directory. PRINT VIEWER calls RT_PRINT_SETUP,
// RT_POPULATE_PRINT (page 1 into PAGEDSPL) and RT_SCAN_PRINT ("MY_CUSTOMER"
// from page 2, its page into FINDDSPL) and writes the print-view record to
// VIEWS; the three files are read back with vorn -e.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "runtime/print/print_view.h"
#include "support/program_run.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

class PrintViewRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"runtime-first", "print-view"}, error)) << error;
    // The session has no user control (the seeded USER file is empty): its
    // print directory is PRINT itself.
    fs::create_directories(root + "/PRINT");
    fs::copy_file(std::string(VORN_FIXTURES_DIR) + "/print-view/print/VIEW0000", root + "/PRINT/VIEW0000");
  }

  test::ProgramRun vorn(const std::string& args) {
    return test::run_program("env", "VORN_TERMINAL=headless VORNPATH='" + root + "' '" + VORN_BINARY + "' " + args);
  }

  // The records of a data file of RTA, unloaded with vorn -e.
  std::vector<std::string> unload(const std::string& file, size_t record_length) {
    const std::string flat = scratch.path() + "/flat";
    fs::create_directories(flat);
    const test::ProgramRun r = test::run_program(
        "env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + root + "/RTA/RTA/Data/" + file + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string bytes = test::file_text(flat + "/" + file);
    std::vector<std::string> records;
    for (size_t at = 0; at + record_length < bytes.size() + 1; at += record_length + 1)
      records.push_back(bytes.substr(at, record_length));
    return records;
  }

  // A display file's lines as "number:text" (trailing blanks cut).
  std::vector<std::string> shown(const std::string& file) {
    std::vector<std::string> lines;
    const auto text = kPrintDisplayLine.field("text");
    for (const std::string& r : unload(file, kPrintDisplayLine.size)) {
      std::string t = r.substr(text.offset, text.length);
      t.erase(t.find_last_not_of(' ') + 1);
      lines.push_back(std::to_string(get_u16(reinterpret_cast<const uint8_t*>(r.data()), 0)) + ":" + t);
    }
    return lines;
  }

  test::TempDataRoot scratch;
  const std::string root = scratch.path() + "/root";
};

TEST_F(PrintViewRun, ASubroutinePagesThroughAPrintFileAndSearchesIt) {
  const test::ProgramRun r = vorn("-a=RTA -d=RTA -t=SU '-p=PRINT VIEWER'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("VORN Error Detected"), std::string::npos) << r.err;

  EXPECT_EQ(shown("PAGEDSPL"),
            (std::vector<std::string>{"1:Title line", "2:", "3:", "4:After two blanks", "5:MY_CUSTOMER list"}));
  EXPECT_EQ(shown("FINDDSPL"), (std::vector<std::string>{"1:Third page", "2:MY CUSTOMER again"}));

  const std::vector<std::string> views = unload("VIEWS", kPrintView.size);
  ASSERT_EQ(views.size(), 1u);
  const auto* view = reinterpret_cast<const uint8_t*>(views[0].data());
  const auto at = [](const char* name) { return kPrintView.field(name).offset; };
  EXPECT_EQ(get_u32(view, at("page")), 3u);
  EXPECT_EQ(get_u32(view, at("reader")), 0u);
  EXPECT_EQ(get_u16(view, at("lines")), 2u);
  EXPECT_EQ(views[0].substr(at("name"), 8), "VIEW0000");
  EXPECT_EQ(get_u16(view, at("found_line")), 2u);
  EXPECT_EQ(get_u16(view, at("found_column")), 1u);
}

}  // namespace
}  // namespace vorn
