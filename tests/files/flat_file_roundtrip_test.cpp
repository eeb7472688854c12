// The flat-file utilities, run as the program runs them ("-i=", "-e="):
// texts, exit codes, CR/LF lines, empty lines, long lines, deleted records.
#include <cstdio>
#include <filesystem>

#include "files/utilities/flat_file.h"
#include "record_file_fixture.h"
#include "support/program_run.h"

namespace vorn::test {
namespace {

class FlatFile : public RecordFileTest {
 protected:
  // Runs the program in the data root with args.
  ProgramRun vorn(const std::string& args) { return run_program(VORN_BINARY, args, root_.path()); }
  void write_text(const std::string& name, const std::string& text) {
    write_bytes(root_.path() + "/" + name, bytes(text));
  }
  std::string text_of(const std::string& name) {
    const std::vector<uint8_t> b = read_bytes(root_.path() + "/" + name);
    return {b.begin(), b.end()};
  }
  // The records of name's data file in file order.
  std::vector<std::string> records_of(const std::string& name) {
    path_ = root_.path() + "/" + name;
    uint16_t st = 0;
    file_ = brf_open(&st, path_.c_str(), kBrfNoIndexFile, 0);
    if (!file_) return {"#" + std::to_string(st)};
    access_ = brfaccess(&st, file_, 0);
    std::vector<std::string> out = read_all();
    close();
    return out;
  }
};

TEST_F(FlatFile, CrLfLinesLoadWithoutTheirEndsAndUnloadAsLines) {
  const std::string long_line(3500, 'x');
  write_text("orders", "alpha\r\nbeta\r\n\r\n\ngamma\r\n" + long_line + "\nlast");
  ProgramRun r = vorn("-i=orders");
  EXPECT_EQ(r.status, 0) << r.err;
  // Empty lines are skipped; the long line loads as 3000 + 500 bytes.
  EXPECT_EQ(r.out, "orders - 6 records\n");
  EXPECT_EQ(records_of("orders"),
            (std::vector<std::string>{"alpha", "beta", "gamma", std::string(3000, 'x'), std::string(500, 'x'), "last"}));

  std::filesystem::remove(root_.path() + "/orders");
  r = vorn("-e=orders.DAT");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "orders.DAT - 6 records\n");
  EXPECT_EQ(text_of("orders"), "alpha\nbeta\ngamma\n" + std::string(3000, 'x') + "\n" + std::string(500, 'x') + "\nlast\n");
}

TEST_F(FlatFile, UnloadSkipsDeletedRecords) {
  write_text("items", "one\ntwo\nthree\n");
  ASSERT_EQ(vorn("-i=items").status, 0);
  path_ = root_.path() + "/items";
  uint16_t st = 0;
  file_ = brf_open(&st, path_.c_str(), kBrfNoIndexFile, 0);
  access_ = brfaccess(&st, file_, 0);
  std::string held;
  ASSERT_EQ(hold(1, &held), kBrfOk);
  ASSERT_EQ(brf_delete(access_, bytes(held).data()), kBrfOk);
  close();
  const ProgramRun r = vorn("-e=items");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "items - 2 records\n");
  EXPECT_EQ(text_of("items"), "one\nthree\n");
}

// Deleting a record makes a free-record block, marked not live as a record
// being added is. In a fixed-length file of records of 496 bytes or more the
// block has a record's length; the unload named it as a record being added.
// A record truly left being added is still named.
TEST_F(FlatFile, UnloadTellsFreeRecordBlocksFromRecordsBeingAdded) {
  const uint32_t record_lengths[] = {0, 100, 496, 600};
  for (uint32_t length : record_lengths) {
    SCOPED_TRACE(length);
    std::filesystem::remove(root_.path() + "/t.dat");
    std::filesystem::remove(root_.path() + "/t.key");
    ASSERT_EQ(open(length ? 0 : kBrfNoIndexFile, length), kBrfNoFile);
    for (char c : std::string("abcd")) ASSERT_EQ(add(std::string(length ? length : 20, c)), kBrfOk);
    std::string held;
    ASSERT_EQ(hold(1, &held), kBrfOk);
    ASSERT_EQ(brf_delete(access_, bytes(held).data()), kBrfOk);
    close();
    fd_cache_shutdown();
    ProgramRun r = vorn("-e=t");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "t - 3 records\n");
    EXPECT_EQ(r.err, "");

    std::vector<uint8_t> d = read_bytes(dat());
    const uint32_t last = 512 + 3 * (16 + (length ? length : 20));
    d[last] = 2;  // the last record's add never completed
    write_bytes(dat(), d);
    r = vorn("-e=t");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "t - 2 records\n");
    EXPECT_EQ(r.err, "\"t\": record 3 at seek " + std::to_string(last) + " is still marked as being added; it was left out\n");
  }
}

TEST_F(FlatFile, FailuresSayWhyAndEndWithOne) {
  write_text("taken", "new\n");
  write_text("taken.dat", "");  // a data file of that name exists
  struct Case {
    const char* args;
    const char* err;
  };
  const Case cases[] = {
      {"-i=taken", "Output file \"taken\" already exists.\n"},
      {"-i=absent", "Cannot open \"absent\" for input\n"},
      {"-e=absent.dat", "Can not open file \"absent\"\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = vorn(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  EXPECT_EQ(text_of("taken.dat"), "");  // left as it was
}

TEST_F(FlatFile, BaseNamesDropTrailingBlanksAndADatExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"orders.DAT", "orders"}, {"orders", "orders"}, {"orders.dat  ", "orders"}, {"a.Dat", "a"},
      {"dat", "dat"},           {".dat", ""},          {"x.data", "x.data"},        {"", ""},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(brf_base_name(name), base) << name;
}

}  // namespace
}  // namespace vorn::test
