// The SUMMARY file as the dictionary compile writes it: only with
// DD_SUMMARY_FILE set, one header, one block per compile, and what it says
// of a file read back through the one parser.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dictionary/summary_file.h"
#include "dictionary/summary_writer.h"
#include "support/full_disk.h"
#include "summary_print.h"
#include "dictionary_fixture.h"

namespace vorn::test {
namespace {

class SummaryCompileTest : public DictionaryTest {
 protected:
  void TearDown() override {
    unsetenv("DD_SUMMARY_FILE");
    DictionaryTest::TearDown();
  }
  std::string data_dir() const { return root.path() + "/" + kVer + "/TST/Data"; }
  std::string path() const { return data_dir() + "/SUMMARY"; }
  std::string text() const {
    std::ifstream in(path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void orders() {
    put(fd_domain, {domain_rec("CODE", 4, 1, "XXXXXX"), domain_rec("COUNT", 1, 1, "9999")});
    put(fd_record, {record_rec("ORDERS"), record_rec("PLAIN", kOrgPlain)});
    put(fd_field, {field_rec("ORDER NO", "CODE", "ORDERS", 1).num("key_kind", 0).text("order", "+").text("dups", "0"),
                   field_rec("QUANTITY", "COUNT", "ORDERS", 2).num("key_kind", 1).text("order", "-").text("dups", "1"),
                   field_rec("NOTE", "", "ORDERS", 3).num("elem_class", 3),
                   field_rec("P CODE", "CODE", "PLAIN", 1)});
  }
};

TEST_F(SummaryCompileTest, EachCompileAppendsABlockAfterOneHeader) {
  orders();
  compile("ORDERS");
  EXPECT_FALSE(std::filesystem::exists(path())) << "written only with DD_SUMMARY_FILE set";

  setenv("DD_SUMMARY_FILE", "", 1);
  compile("ORDERS");
  compile("ORDERS");  // compiled again although unchanged: a second block
  compile("PLAIN");
  std::vector<SummaryBlock> blocks;
  SummaryError error;
  ASSERT_TRUE(parse_summary(text(), &blocks, &error)) << error.line << ": " << error.what << "\n" << text();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(text().rfind("1\n", 0), 0u);
  EXPECT_EQ(blocks[0], blocks[1]);

  const SummaryBlock& orders = blocks[0];
  EXPECT_EQ(orders.name, "ORDERS  ");
  EXPECT_EQ(orders.org, 3);
  EXPECT_EQ(orders.flag14, '0');
  EXPECT_EQ(orders.initial.size(), 8u);
  const std::vector<SummaryKey> keys{
      {"ORDER NO              ", '+', 0, 4, {{"ORDER NO              ", '+', 1, 0, 6, 1}}},
      {"QUANTITY              ", '-', 1, 1, {{"QUANTITY              ", '+', 2, 6, 2, 8}}}};
  EXPECT_EQ(orders.keys, keys);
  // The header element is no data field.
  const std::vector<SummaryField> fields{{"ORDER NO              ", 1, 1, 0, 6}, {"QUANTITY              ", 1, 5, 6, 2}};
  EXPECT_EQ(orders.fields, fields);
  EXPECT_EQ(blocks[2].name, "PLAIN   ");
  EXPECT_TRUE(blocks[2].keys.empty());
}

// A SUMMARY block that does not fit on the disk fails the compile of its
// file: reported, logged, and the SUMMARY file as it was before (none, or
// the blocks it held), never a cut block that a reader would choke on.
TEST_F(SummaryCompileTest, ABlockThatDoesNotFitFailsTheCompileAndLeavesTheFileAsItWas) {
  // A whole page already there: the next block needs a new one.
  const std::string before = "1\n" + std::string(4094, ' ');
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "appended" : "new");
    FullDisk disk(data_dir(), existed ? before.size() : 0);
    // The dictionary's own files are there before the disk fills.
    orders();
    unsetenv("DD_SUMMARY_FILE");
    compile("ORDERS");
    setenv("DD_SUMMARY_FILE", "", 1);
    if (existed) std::ofstream(path(), std::ios::binary) << before;
    const int code = disk.run([&] {
      compile("ORDERS");
      const std::vector<uint32_t> logged = message_numbers();
      const bool in_log = std::find(logged.begin(), logged.end(), kSummaryWriteFailed) != logged.end();
      return (in_log ? 0 : 1) | (reported("bld_sum_fi() cannot write") ? 0 : 2);
    });
    EXPECT_EQ(code, 0) << "1: not logged, 2: not reported";
    EXPECT_EQ(std::filesystem::exists(path()), existed);
    if (existed) {
      EXPECT_EQ(text(), before);
    }
  }
}

}  // namespace
}  // namespace vorn::test
