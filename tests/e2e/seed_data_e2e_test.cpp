// vornseed on the parts application (tests/fixtures/seed-data): a menu whose
// hot key passes a part number to its Input child (a SELECT source), the
// application's PARAM record, the processes kept as EM files, and the
// records of its data files (DATA sources) read back with `vorn -e`.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/design_records.h"
#include "core/process_request.h"
#include "platform/host_info.h"
#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/seeded_suite.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

// The EM files are named by the processes' name stamps (9061 11 and 12).
constexpr const char* kMainEm = "MRS1HJ1D";
constexpr const char* kPartsEm = "MRT1HJ1D";

class SeedParts : public test::SeededSuite<SeedParts> {
 public:
  static std::vector<std::string> fixtures() { return {"seed-data"}; }

 protected:
  static std::string listing(const char* em) { return em_listing("SDA 01", em); }
};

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

// ---- data records

// A data file of the seeded root exported by `vorn -e` (beside it, without
// its extension): its records, each rec_len bytes and a line feed.
std::vector<std::string> exported_records(const std::string& dat, size_t rec_len, std::string& report) {
  const test::ProgramRun e = test::run_program(VORN_BINARY, "-e='" + dat + "'");
  report = e.out + e.err;
  const std::string flat = test::file_text(dat.substr(0, dat.size() - 4));
  std::vector<std::string> out;
  for (size_t at = 0; at + rec_len < flat.size() + 1 && e.status == 0; at += rec_len + 1) {
    EXPECT_EQ(flat[at + rec_len], '\n') << "record " << out.size();
    out.push_back(flat.substr(at, rec_len));
  }
  return out;
}

std::string u16_le(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string u32_le(uint32_t v) { return u16_le(static_cast<uint16_t>(v & 0xFFFF)) + u16_le(static_cast<uint16_t>(v >> 16)); }
std::string bytes(std::initializer_list<uint8_t> b) { return std::string(b.begin(), b.end()); }
std::string text(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }

// PART as the dictionary lays it out: the number (4), the name (20), the
// count in two binary bytes, the price in four packed, the day a binary
// date word (the system clock's day number: 1 January 1900 is 693592).
// The third record names only its number: the rest keeps the initial form
// (blanks, a zero count, packed zero, the null date).
TEST_F(SeedParts, TheDataRecordsAreStoredInTheirFieldsForms) {
  const std::string root_part = root() + "/SDB/SDA/Data/PART.dat";
  std::string report;
  const std::vector<std::string> records = exported_records(root_part, 34, report);
  EXPECT_EQ(report, root_part + " - 3 records\n");
  struct Expected {
    const char* number;
    const char* name;
    uint16_t on_hand;
    std::string price;
    std::string day;
  };
  const Expected expected[] = {
      {"AB12", "Hex bolt", 250, bytes({0x00, 0x01, 0x25, 0x0C}), u32_le(738915)},       // 3 February 2024
      {"CD34", "  Washer, two blanks", 9999, bytes({0x99, 0x99, 0x99, 0x9C}), u32_le(730175)},  // 29 February 2000
      {"EF56", "", 0, bytes({0x00, 0x00, 0x00, 0x0C}), bytes({0xFF, 0xFF, 0xFF, 0xFF})},
  };
  ASSERT_EQ(records.size(), std::size(expected));
  for (size_t i = 0; i < records.size(); ++i) {
    const Expected& x = expected[i];
    EXPECT_EQ(records[i], text(x.number, 4) + text(x.name, 20) + u16_le(x.on_hand) + x.price + x.day) << x.number;
  }
}

// A DATA source with its header only makes the file, empty; the files are
// made as the engine makes a data file, so the directory entry takes the
// structure stamp the dictionary compile gave the file.
TEST_F(SeedParts, AHeaderOnlySourceMakesAnEmptyFileAndTheDirectoryTakesTheStamp) {
  std::string report;
  const std::string note = root() + "/SDB/SDA/Data/NOTE.dat";
  EXPECT_TRUE(exported_records(note, 20, report).empty());
  EXPECT_EQ(report, note + " - 0 records\n");
  EXPECT_TRUE(std::filesystem::exists(root() + "/SDB/SDA/Struct/PART.dat"));

  const auto stamp_of = [&](const std::string& dat, size_t rec_len, const std::string& key, size_t at) {
    std::string ignored;
    for (const std::string& r : exported_records(dat, rec_len, ignored))
      if (r.compare(0, key.size(), key) == 0) return r.substr(at, 8);
    return std::string("(no record)");
  };
  const std::string file_stamp = stamp_of(root() + "/01/SDA/Data/FILE.dat", kFile.size, "PART    ", 132);
  EXPECT_NE(file_stamp, std::string(8, '\xFF'));
  EXPECT_EQ(stamp_of(root() + "/0SA/Data/SYSDIR.dat", 576, "SDBSDA  PART    ", 568), file_stamp);
}

// ---- fields over other fields (tests/fixtures/seed-overlays)

class SeedOverlays : public test::SeededSuite<SeedOverlays> {
 public:
  static std::vector<std::string> fixtures() { return {"seed-data", "seed-overlays"}; }
};

// LABEL's substrings and synonyms lie over the bytes of the fields they
// redefine, and a DATA source that writes through them writes those bytes:
// the second record gives only the overlays, and reads back as the key,
// five bytes inside the text and the binary count.
TEST_F(SeedOverlays, FieldsOverOtherFieldsTakeTheirBytes) {
  std::string report;
  std::map<std::string, std::string> elements;
  for (const std::string& e : exported_records(root() + "/01/SDA/Data/ELEMENT.dat", kElement.size, report))
    if (field_text(e.data(), kElement.field("file_name")) == "LABEL   ") {
      std::string name(field_text(e.data(), kElement.field("name")));
      elements[name.erase(name.find_last_not_of(' ') + 1)] = e;
    }
  const struct {
    const char* name;
    uint64_t element_class, offset, length, occurs, data_type;
  } expected[] = {
      {"LABEL TEXT", 1, 4, 20, 1, 1},  {"LABEL WORD", 4, 9, 5, 1, 1},   {"LABEL PAIRS", 4, 16, 2, 4, 1},
      {"LABEL NUMBER", 5, 0, 4, 1, 1}, {"LABEL TALLY", 5, 24, 2, 1, 5},
  };
  for (const auto& x : expected) {
    SCOPED_TRACE(x.name);
    ASSERT_TRUE(elements.count(x.name)) << report;
    const char* e = elements[x.name].data();
    EXPECT_EQ(get_uint(e, kElement.field("elem_class")), x.element_class);
    EXPECT_EQ(get_uint(e, kElement.field("offset")), x.offset);
    EXPECT_EQ(get_uint(e, kElement.field("length")), x.length);
    EXPECT_EQ(get_uint(e, kElement.field("occurs")), x.occurs);
    EXPECT_EQ(get_uint(e, kElement.field("data_type")), x.data_type);
  }
  const std::string label = root() + "/SDB/SDA/Data/LABEL.dat";
  const std::vector<std::string> records = exported_records(label, 26, report);
  EXPECT_EQ(report, label + " - 2 records\n");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], "AA01" + text("Hello world and more", 20) + u16_le(7));
  EXPECT_EQ(records[1], "BB02" + text("     WORLD", 20) + u16_le(42));
}

// The system's seed sources with the parts fixture among them, copied into
// scratch for a test to add sources of its own.
std::filesystem::path parts_sources(const test::TempDataRoot& scratch) {
  namespace fs = std::filesystem;
  const fs::path sources = fs::path(scratch.path()) / "sources";
  fs::copy(fs::path(VORN_SOURCE_DIR) / "data", sources, fs::copy_options::recursive);
  fs::copy(fs::path(VORN_FIXTURES_DIR) / "seed-data", sources / "fixture", fs::copy_options::recursive);
  return sources;
}

test::ProgramRun run_seed(const std::filesystem::path& sources, const std::string& root) {
  return test::run_program(VORNSEED_BINARY, "--data '" + sources.string() + "' '" + root + "'");
}

// A substring must lie inside the field it redefines: one that starts at 0
// or whose occurrences run past that field's end is refused at its line,
// and nothing is written.
TEST(SeedOverlayFaults, ASubstringOutsideItsFieldIsRefusedAtItsLine) {
  namespace fs = std::filesystem;
  test::TempDataRoot scratch;
  const fs::path sources = parts_sources(scratch);
  fs::copy(fs::path(VORN_FIXTURES_DIR) / "seed-overlays", sources / "overlays", fs::copy_options::recursive);
  std::ofstream(sources / "overlays" / "z-faults.rec")
      << "file = FIELD\nappl = SDA\nver = 01\ndefault.work_field = 0\ndefault.key_kind = 255\n"
         "default.key_no = 255\ndefault.low_op = 255\ndefault.high_op = 255\ndefault.domain_key = 0\n"
         "default.compile_stamp = 0xFFFFFFFF 0xFFFFFFFF\ndefault.file_name = LABEL\ndefault.elem_class = 4\n"
         "default.ref_name = LABEL TEXT\n\n"
         "name = LABEL TAIL\noffset = 19\nlength = 3\nelem_no = 8\n\n"           // line 15: past the end
         "name = LABEL QUADS\noffset = 13\nlength = 4\noccurs = 3\nelem_no = 9\n\n"  // line 20: 12 bytes from 13
         "name = LABEL NOWHERE\noffset = 0\nlength = 2\nelem_no = 10\n";           // line 26: before its start
  const std::string root = scratch.path() + "/root";
  const test::ProgramRun r = run_seed(sources, root);
  EXPECT_EQ(r.status, 1);
  const std::string at = sources.string() + "/overlays/z-faults.rec:";
  for (const std::string& fault : {
           at + "15: the substring \"LABEL TAIL\" (from byte 19, 1 x 3 bytes) does not lie inside \"LABEL TEXT\" (20 bytes)",
           at + "20: the substring \"LABEL QUADS\" (from byte 13, 3 x 4 bytes) does not lie inside \"LABEL TEXT\"",
           at + "26: the substring \"LABEL NOWHERE\" (from byte 0, 1 x 2 bytes)",
       })
    EXPECT_NE(r.err.find(fault), std::string::npos) << fault << "\n" << r.err;
  EXPECT_FALSE(fs::exists(root + "/SDB")) << r.out;
}

// A value longer than its field is not a fault: the seed goes on, the record
// is written with the value cut to the field, and the warning is said once,
// at its line.
TEST(SeedDataWarnings, AValueCutToItsFieldIsSaidOnceAndTheSeedGoesOn) {
  namespace fs = std::filesystem;
  test::TempDataRoot scratch;
  const fs::path sources = parts_sources(scratch);
  fs::create_directories(sources / "z-long");
  std::ofstream(sources / "z-long" / "long.rec")
      << "file = DATA\ndb = SDB\nappl = SDA\nver = 01\nname = PART\n\nfield = PART NO: ZZ09\n"
      << "field = PART NAME: Long nut" << std::string(300, 'z') << "\n";
  const std::string root = scratch.path() + "/root";
  const test::ProgramRun r = run_seed(sources, root);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string warning = (sources / "z-long" / "long.rec").string() +
                              ":8: warning: the value of PART NAME is 308 characters long; the field holds 20, the "
                              "rest was cut\n";
  const size_t first = r.err.find(warning);
  EXPECT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(warning, first + 1), std::string::npos) << "said once: " << r.err;
  const std::string part = test::file_text(root + "/SDB/SDA/Data/PART.dat");
  EXPECT_NE(part.find("ZZ09Long nutzzzzzzzzzzzz"), std::string::npos);
  EXPECT_EQ(part.find("ZZ09Long nutzzzzzzzzzzzzz"), std::string::npos);
}

// The seeded application through the real program, its session's user
// ME1 (the operating-system user) starting on the menu MAIN of SDA.
class SeedPartsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"seed-data"}, error)) << error;
    const std::vector<uint8_t> me = test::menu_user_record("ME1", effective_user_name(), "hunter2", "SDA", "MAIN");
    ASSERT_TRUE(test::seed_users(root, {me}));
  }
  static constexpr const char* kArgs = "-a=SDA -d=SDB -t=ME -p=MAIN";
  const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/seed_data/hot_key";
  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

// The menu's hot key starts PARTS with the part number AB12 passed; ENTER
// reads that part, which shows as its DATA source wrote it (the price
// through its mask, the day through the date mask).
TEST_F(SeedPartsRun, TheHotKeyShowsThePassedPartFromTheSeededRecords) {
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, kArgs, kCase, work.path(),
                                                      "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  const std::string shown = test::file_text(work.path() + "/actual/screen.002");
  for (const char* part : {"Number:  AB12  Name: Hex bolt", "On hand: 250   Price:12.50     Stocked on: 03/02/2024"})
    EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;
}

// The same script in a tmux pane, on the ncurses backend: the same screens
// and exit status 0.
TEST_F(SeedPartsRun, TheSameScreensOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string server = work.path() + "/tmux";
  std::filesystem::create_directories(server);
  const std::string tmux = test::tmux_command(server);
  const std::string pane = "cd " + test::sh_quote(work.path()) + " && LANG=C.UTF-8 VORNPATH=" + test::sh_quote(root) +
                           " VORN_SCRIPT_IN=" + test::sh_quote(kCase + "/run.scr") +
                           " VORN_TST_DIR=" + test::sh_quote(work.path()) + " " + VORN_BINARY + " " + kArgs +
                           "; echo exit=$?; exec sleep 600";
  test::shell(tmux + " new-session -d -x 80 -y 24 " + test::sh_quote(pane));
  std::string screen;
  test::wait_until([&] { return (screen = test::shell(tmux + " capture-pane -p")).find("exit=") != std::string::npos; });
  test::shell(tmux + " kill-server 2>/dev/null");
  EXPECT_NE(screen.find("exit=0"), std::string::npos) << screen;
  EXPECT_EQ(test::compare_snapshots(kCase + "/expect", work.path() + "/actual"), "");
}

// Faults of DATA sources, each reported at its source line, all in one run,
// and nothing written: the data root is not even made. A value cut to its
// field is said at its line too. The faulty sources
// come after the fixture's (path order), so the duplicate is theirs.
TEST(SeedDataFaults, EachFaultIsNamedAtItsLineAndNothingIsWritten) {
  namespace fs = std::filesystem;
  test::TempDataRoot scratch;
  const fs::path sources = parts_sources(scratch);
  const auto write = [&](const std::string& name, const std::string& body) {
    std::ofstream(sources / "z-faults" / name) << body;
  };
  fs::create_directories(sources / "z-faults");
  const std::string header = "file = DATA\ndb = SDB\nappl = SDA\nver = 01\nname = PART\n\n";
  write("a-fields.rec", header +
                            "field = PART NO: ZZ01\n"
                            "field = COLOUR: red\n"             // line 8
                            "field = ON HAND: many\n"           // line 9
                            "field = UNIT PRICE: 123456.00\n"   // line 10
                            "field = STOCKED ON: 03/02/2024\n"  // line 11
                            "field = PART NAME: Nut\n"
                            "field = PART NAME: Bolt\n"         // line 13
                            "part_name = Bolt\n");              // line 14
  write("b-duplicate.rec", header + "field = PART NO: AB12\n");
  write("c-unknown.rec", "file = DATA\ndb = SDB\nappl = SDA\nver = 01\nname = NOPE\n\nfield = PART NO AB12\n");
  write("d-directory.rec", "file = DATA\ndb = SDX\nappl = SDA\nver = 01\nname = PART\n");
  write("e-header.rec", "file = DATA\ndb = sdb\nappl = SDA\nname = PART\nver = 01\nver = 02\n");
  // Not a fault but a warning: a value longer than its field is cut.
  write("f-long.rec", header + "field = PART NO: ZZ02\nfield = PART NAME: " + std::string(1 << 20, 'x') + "\n");

  const std::string root = scratch.path() + "/root";
  const test::ProgramRun r = run_seed(sources, root);
  EXPECT_EQ(r.status, 1);
  const std::string at = sources.string() + "/z-faults/";
  const std::string parts = sources.string() + "/fixture/parts.rec:";
  for (const std::string& fault : {
           at + "a-fields.rec:8: PART has no field COLOUR",
           at + "a-fields.rec:9: \"many\" is not a value of ON HAND (it does not convert through the field's type "
                "and its mask \"9999\")",
           at + "a-fields.rec:10: \"123456.00\" is not a value of UNIT PRICE",
           at + "a-fields.rec:11: \"03/02/2024\" is not a date of STOCKED ON (a date is written from the century "
                "down, two digits an element: CCYYMMDD",
           at + "a-fields.rec:13: PART NAME is given twice (first at line 12)",
           at + "a-fields.rec:14: a record of a DATA source is written as \"field = ELEMENT NAME: value\" lines",
           at + "b-duplicate.rec:7: a record with the same value of key 0 is there already, from " + parts + "13",
           at + "c-unknown.rec:1: SDA 01 has no file NOPE in its dictionary",
           at + "c-unknown.rec:7: a field is written \"field = ELEMENT NAME: value\"",
           at + "d-directory.rec:1: PART of database SDX has no SYSDIR entry among the sources",
           at + "e-header.rec:2: db \"sdb\" may hold only upper-case letters and digits",
           at + "e-header.rec:6: the header gives \"ver\" twice",
           at + "f-long.rec:8: warning: the value of PART NAME is 1048576 characters long; the field holds 20, the "
                "rest was cut",
       })
    EXPECT_NE(r.err.find(fault), std::string::npos) << fault << "\n" << r.err;
  EXPECT_FALSE(fs::exists(root + "/SDB")) << r.out;
}

}  // namespace
}  // namespace vorn
