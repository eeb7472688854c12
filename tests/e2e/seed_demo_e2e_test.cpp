// The demonstration application as a fresh install seeds it from data/:
// "VORN MENU" and the processes of DEM 01 are compiled at seed time, the
// data files of the database DM1 hold the records the DATA sources give,
// and the real program reaches the demo from the main menu: option 1 runs
// "DEMO MENU" under DM1, and OPTION 1 on a customer starts ORDERS on that
// customer's orders; the customer list scrolls a row at a time past its
// window's end and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The text between `key="` and the next quote of an emdump listing.
std::string quoted(const std::string& listing, const std::string& key) {
  const size_t at = listing.find(" " + key + "=\"");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 3;
  return listing.substr(from, listing.find('"', from) - from);
}

class SeedDemo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new test::TempDataRoot;
    seeded_ = test::seed_data_root_fresh(root());
  }
  static void TearDownTestSuite() { delete scratch_; }
  void SetUp() override { ASSERT_TRUE(seeded_); }

  static std::string root() { return scratch_->path() + "/root"; }

  // The listing of each EM file of an application, by process name.
  static std::map<std::string, std::string> compiled(const std::string& em_dir, const std::string& appl,
                                                     const std::string& ver) {
    std::map<std::string, std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(root() + "/" + em_dir)) {
      if (e.path().extension() != ".dat") continue;
      const test::ProgramRun dump =
          test::run_program(EMDUMP_BINARY, "--root '" + root() + "' " + appl + " " + ver + " " + e.path().stem().string());
      EXPECT_EQ(dump.status, 0) << e.path() << ": " << dump.err;
      out[quoted(dump.out, "name")] = dump.out;
    }
    return out;
  }

  // The records of a data file of DM1, unloaded with vorn -e: each record
  // is `length` bytes and a line feed (a record's own bytes may hold one).
  std::vector<std::string> unload(const std::string& file, size_t length, const std::string& data_root = root()) const {
    const std::string flat = work.path() + "/flat";
    fs::create_directories(flat);
    const test::ProgramRun r = test::run_program(
        "env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + data_root + "/DM1/DEM/Data/" + file + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = test::file_text(flat + "/" + file);
    std::vector<std::string> records;
    for (size_t at = 0; at + length < text.size() + 1; at += length + 1) {
      EXPECT_EQ(text[at + length], '\n') << file << " record " << records.size();
      records.push_back(text.substr(at, length));
    }
    EXPECT_EQ(text.size() % (length + 1), 0u) << file;
    return records;
  }

  // The program on the headless terminal on a data root of its own (the
  // suite's stays as the seed left it), from the main menu, with the keys
  // of `script`; the screens land in the work directory.
  test::ProgramRun run(const std::string& script) const {
    std::ofstream(work.path() + "/run.scr") << script;
    return test::run_program("env", "VORN_TERMINAL=headless TERM=vorn-test VORNPATH='" + run_root() + "' VORN_SCRIPT_IN='" +
                                        work.path() + "/run.scr' VORN_TST_DIR='" + work.path() + "' '" +
                                        VORN_BINARY + "'",
                             work.path());
  }
  std::string screen(int n) const {
    char name[16];
    std::snprintf(name, sizeof name, "screen.%03d", n);
    return test::file_text(work.path() + "/actual/" + name);
  }

  std::string run_root() const { return work.path() + "/root"; }

  static test::TempDataRoot* scratch_;
  static bool seeded_;
  test::TempDataRoot work;
};

test::TempDataRoot* SeedDemo::scratch_ = nullptr;
bool SeedDemo::seeded_ = false;

// The customer numbers the rows of the customer list show on a screen,
// top to bottom.
std::vector<int> listed(const std::string& screen) {
  static const std::regex row(R"(^ {1,2}(\d+) {2,}\S)");
  std::vector<int> numbers;
  std::smatch m;
  size_t from = 0;
  while (from < screen.size()) {
    const size_t end = std::min(screen.find('\n', from), screen.size());
    const std::string line = screen.substr(from, end - from);
    if (std::regex_search(line, m, row)) numbers.push_back(std::stoi(m[1]));
    from = end + 1;
  }
  return numbers;
}

std::vector<int> range(int first, int last) {
  std::vector<int> r;
  for (int n = first; n <= last; ++n) r.push_back(n);
  return r;
}

uint16_t u16(const std::string& r, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(r[at]) | static_cast<uint8_t>(r[at + 1]) << 8);
}

uint32_t u32(const std::string& r, size_t at) { return u16(r, at) | uint32_t{u16(r, at + 2)} << 16; }

// Every process of DEM and the main menu is compiled at seed time and kept.
TEST_F(SeedDemo, EveryProcessIsCompiledAndKept) {
  const auto dem = compiled("DEM/Em", "DEM", "01");
  std::set<std::string> names;
  for (const auto& [name, listing] : dem) {
    names.insert(name);
    EXPECT_TRUE(has(listing, " status=0 ")) << name;
  }
  EXPECT_EQ(names,
            (std::set<std::string>{"BATCH MENU", "BY REGION", "COUNT", "CUSTOMER", "CUSTOMER INQ", "CUSTOMER LIST", "CUSTOMER REPORT", "MARKED CUSTOMERS",
                                   "DEMO MENU", "FIX TOWNS", "NIGHTLY", "ORDERS", "RAISE BALANCE", "REGIONS",
                                   "TRACE CUSTOMERS"}));

  const auto system = compiled("00/0LA/Em", "0LA", "00");
  ASSERT_EQ(system.count("VORN MENU"), 1u);
  const std::string& menu = system.at("VORN MENU");
  EXPECT_TRUE(has(menu, " status=0 "));
  // Option 1 names DEMO MENU of DEM, and its pre-invocation point has code.
  EXPECT_TRUE(has(menu, "option=49 request=x44454d2020014445"));
  EXPECT_TRUE(has(menu, " event_points=[1,65535]"));
  // The customer screen's OPTION 1 starts ORDERS.
  EXPECT_TRUE(has(dem.at("CUSTOMER"), "option=1 request=x44454d3031024f5244455253"));
}

// The data files of DM1 hold the records of the DATA sources, laid out by
// the DEM dictionary: REGION 22 bytes, CUSTOMER 66, ORDER 46.
TEST_F(SeedDemo, TheDataFilesHoldTheRecordsGiven) {
  EXPECT_EQ(unload("REGION", 22), (std::vector<std::string>{"NONorth               ", "SOSouth               ",
                                                              "EAEast                ", "WEWest                "}));

  const std::vector<std::string> customers = unload("CUSTOMER", 66);
  ASSERT_EQ(customers.size(), 10u);
  for (size_t i = 0; i < customers.size(); ++i) EXPECT_EQ(u32(customers[i], 0), i + 1) << "in key order";
  const std::string& ada = customers[0];
  EXPECT_EQ(ada.substr(4, 20), "Ada Lovelace        ");
  EXPECT_EQ(ada.substr(24, 2), "SO");
  EXPECT_EQ(ada.substr(26, 20), "London              ");
  EXPECT_EQ(ada.substr(46, 6), "AL1815");
  EXPECT_EQ(ada.substr(52, 4), std::string("\x02\x50\x00\x0C", 4)) << "2500.00, packed";
  EXPECT_EQ(ada.substr(56, 10), "10/12/1985");
  EXPECT_EQ(customers[9].substr(56, 10), "04/08/2005") << "the year's zero is kept";

  const std::vector<std::string> orders = unload("ORDER", 46);
  std::vector<std::pair<int, int>> keys;
  for (const std::string& o : orders) keys.emplace_back(u32(o, 0), u16(o, 4));
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {3, 1}, {4, 1}, {7, 1}}));
  ASSERT_FALSE(orders.empty());
  EXPECT_EQ(orders[0].substr(6, 10), "02/03/2026");
  EXPECT_EQ(orders[0].substr(16, 24), "Gear wheels, brass      ");
  EXPECT_EQ(u16(orders[0], 40), 40u);
  EXPECT_EQ(orders[0].substr(42, 4), std::string("\x00\x32\x00\x0C", 4)) << "320.00, packed";
}

// The main menu's option 1 reaches the demo's menu in DM1, whose hot key 1
// is the customer screen; there OPTION 1 on customer 4 starts ORDERS with
// the customer's number passed in: the order it adds is customer 4's second
// (the number comes after the one order the customer has), and the first
// END of each screen goes back one step, until END on the main menu ends
// the run.
TEST_F(SeedDemo, TheMainMenuReachesTheDemoAndACustomersOrders) {
  ASSERT_TRUE(test::seed_data_root(run_root()));
  const test::ProgramRun r = run(
      "1\n1\n"
      "#CHANGE MODE\n4\n#ENTER\n#1\n"
      "16122026\nPunched tape\n#TAB\n10\n#TAB\n25.50\n#ENTER\n"
      "#END\n#END\n#END\n#END\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(has(r.err, "VORN Error Detected")) << r.err;
  EXPECT_TRUE(has(screen(0), "VORN MENU"));
  EXPECT_TRUE(has(screen(1), "DEMO MENU"));
  EXPECT_TRUE(has(screen(1), "DATABASE: DM1              APPLICATION: DEM 01"));
  // A screen is kept as each option key is taken, before it acts.
  EXPECT_TRUE(has(screen(4), "Region:  WE  West"));
  EXPECT_TRUE(has(screen(5), "Customer:  4"));
  EXPECT_TRUE(has(screen(5), "Order:     2"));
  EXPECT_TRUE(has(screen(6), "Order:     3")) << "the next order of the customer, after the add";
  EXPECT_TRUE(has(screen(7), "Name: Grace Hopper"));
  EXPECT_TRUE(has(screen(8), "DEMO MENU"));
  EXPECT_TRUE(has(screen(9), "VORN MENU"));

  std::string added;
  const std::vector<std::string> orders = unload("ORDER", 46, run_root());
  EXPECT_EQ(orders.size(), 6u);
  for (const std::string& o : orders)
    if (u32(o, 0) == 4 && u16(o, 4) == 2) added = o;
  ASSERT_FALSE(added.empty()) << "no order 2 of customer 4";
  EXPECT_EQ(added.substr(6, 10), "16/12/2026");
  EXPECT_EQ(added.substr(16, 24), "Punched tape            ");
  EXPECT_EQ(u16(added, 40), 10u);
  EXPECT_EQ(added.substr(42, 4), std::string("\x00\x02\x55\x0C", 4)) << "25.50, packed";
}

// The customer list (the demo menu's hot key 2) shows six of the ten
// customers; ENTER moves down a row, and past the window's last row the
// window moves up one row at a time, each customer shown once; SCROLL DOWN
// moves it back a row. A screen is kept as each key is taken, before it
// acts: screen n shows the list after n - 2 keys.
TEST_F(SeedDemo, TheCustomerListScrollsPastItsEndAndBack) {
  ASSERT_TRUE(test::seed_data_root(run_root()));
  std::string keys = "1\n2\n";
  for (int n = 0; n < 8; ++n) keys += "#ENTER\n";
  const test::ProgramRun r = run(keys + "#SCROLL DOWN\n#SCROLL DOWN\n#END\n#END\n#END\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(has(r.err, "VORN Error Detected")) << r.err;
  const std::vector<std::vector<int>> windows = {
      range(1, 6), range(1, 6), range(1, 6), range(1, 6), range(1, 6), range(1, 6),  // the first five ENTERs
      range(2, 7), range(3, 8), range(4, 9),                                          // past the last row, three times
      range(3, 8), range(2, 7),                                                       // SCROLL DOWN twice
  };
  for (size_t n = 0; n < windows.size(); ++n) EXPECT_EQ(listed(screen(int(n) + 2)), windows[n]) << "screen " << n + 2;
  EXPECT_TRUE(has(screen(int(windows.size()) + 2), "DEMO MENU"));
}

// The main menu's option 1 starts the demo's menu as a RELATED child that
// runs in the database the option requests, DM1, with the operational
// phase DM1's DBXAP record gives DEM: in phase 3 the customer screen takes
// a name typed, in phase 2 (the record changed in a copy of the sources)
// its items stay closed: with no input cell on the screen each character
// typed is a hot key that names no child, and the screen stays (a snapshot
// each). END comes back to the main menu, under no database, and a second
// visit runs in DM1 again.
TEST_F(SeedDemo, TheDemoRunsInItsDatabaseWithThePhaseOfItsDbxapRecord) {
  struct Case {
    int phase;
    std::string name_line;
    int hot_keys;  // the screens the typed name adds
  };
  for (const Case& c : {Case{3, "Name: Zed ", 0}, Case{2, "Name:     ", 3}}) {
    SCOPED_TRACE("phase " + std::to_string(c.phase));
    std::error_code ec;
    fs::remove_all(run_root(), ec);
    fs::remove_all(work.path() + "/actual", ec);
    if (c.phase == 3) {
      ASSERT_TRUE(test::seed_data_root(run_root()));
    } else {
      const fs::path sources = work.path() + "/sources";
      fs::remove_all(sources, ec);
      fs::copy(std::string(VORN_SOURCE_DIR) + "/data", sources, fs::copy_options::recursive);
      std::string dbxap = test::file_text((sources / "demo/dbxap.rec").string());
      const size_t at = dbxap.find("phase = 3");
      ASSERT_NE(at, std::string::npos);
      dbxap.replace(at, 9, "phase = " + std::to_string(c.phase));
      std::ofstream(sources / "demo/dbxap.rec") << dbxap;
      const test::ProgramRun seed =
          test::run_program(VORNSEED_BINARY, "--data '" + sources.string() + "' '" + run_root() + "'");
      ASSERT_EQ(seed.status, 0) << seed.out << seed.err;
    }
    const test::ProgramRun r = run("1\n1\nZed\n#END\n#END\n1\n#END\n#END\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(has(r.err, "VORN Error Detected")) << r.err;
    const int k = c.hot_keys;
    for (int n : {1, 3 + k, 5 + k}) {
      EXPECT_TRUE(has(screen(n), "DEMO MENU")) << n;
      EXPECT_TRUE(has(screen(n), "DATABASE: DM1              APPLICATION: DEM 01")) << n;
    }
    for (int n = 2; n <= 2 + k; ++n) {
      EXPECT_TRUE(has(screen(n), "CUSTOMERS")) << n;
      EXPECT_TRUE(has(screen(n), c.name_line)) << screen(n);
    }
    for (int n : {0, 4 + k, 6 + k}) {
      EXPECT_TRUE(has(screen(n), "VORN MENU")) << n;
      EXPECT_TRUE(has(screen(n), "DATABASE:                  APPLICATION:       ")) << n;
    }
  }
}

}  // namespace
}  // namespace vorn
