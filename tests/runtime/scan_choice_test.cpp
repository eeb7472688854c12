// The choice of the scanned file and of its access path, against a target
// made by the test: its compiled files, primary-key segments, lookup and
// mode, the FILE and ELEMENT design files of its application, the ENTRY
// file, and the choice processes played by the test.
#include <array>
#include <string>
#include <vector>

#include "compiler/loader/compiled_process.h"
#include "core/recovery_levels.h"
#include "core/system_files.h"
#include "interpreter/file_control_area.h"
#include "interpreter/file_management.h"
#include "runtime/scan/scan_choice.h"
#include "runtime/scan/scan_target.h"
#include "runtime/frames/service_processes.h"
#include "runtime/process/system_areas.h"
#include "runtime/runtime_services_guard.h"
#include "scan_fixture.h"

namespace vorn::test {
namespace {

// What the choice processes were asked and answer.
struct Played {
  // The processes run, in order of their calls. An empty list shows that the choice was made
  // without a screen.
  std::vector<std::string> names;
  // It stays in force for later calls until a test changes it; 0 means that nothing was picked.
  uint8_t answer = 0;           // the 1-based entry the user picks
  uint32_t result = 1;          // the process's result
  arb* entry = nullptr;
};
// One static object, because play() is a plain function given as a template argument and cannot
// carry a fixture. It outlives each test, so SetUp has to reset it.
Played& played() {
  static Played p;
  return p;
}

// Stands in for the user at a screen: it takes the first ENTRY record, puts the answer into the
// byte that belongs to the named process and writes the record back. The code under test then
// finds the pick where the real screen would leave it.
uint32_t play(std::string_view name) {
  Played& p = played();
  p.names.emplace_back(name);
  std::vector<uint8_t> record(kEntryRecord.size);
  uint16_t length = 0;
  // The record is read with hold because it is rewritten next.
  if (start_at(p.entry, 0, nullptr, 0) &&
      read_next_into(p.entry, record.data(), uint16_t(record.size()), &length, arb_mode::kHold)) {
    // Any name other than "SCAN SELECT FILE" is answered as a path choice.
    record[name == "SCAN SELECT FILE" ? entry_at::kChosenFile : entry_at::kChosenPath] = p.answer;
    rewrite_from(p.entry, record.data(), uint16_t(record.size()));
  }
  return p.result;
}

// File 1 CUSTOMER (the primary file, three keys), file 2 REGION (a lookup).
constexpr uint16_t kCustomerFile = 1, kRegionFile = 2;
constexpr uint16_t kRegionField = 5;  // the item's field number in the primary key

class ScanChoice : public ScanTest {
 protected:
  bool with_dictionaries() const override { return true; }
  // The base fixture goes first, since it provides the target that is filled here. What the target
  // gets are mostly pointers to members of this class, which must stay in place until TearDown.
  void SetUp() override {
    ScanTest::SetUp();
    played() = Played{};
    target->request[req::kType] = kProcInput;
    std::memcpy(target->request + req::kVersion, "01", 2);
    target->em = &em;
    // The process area (system area 11) holds the mode.
    em.set_u32("data_list_count", sysarea::kProcess);
    // Entries are found by area number, so the list needs one more than the highest number in use;
    // those between stay zero.
    em.data_list.assign((sysarea::kProcess + 1) * kDlf.size, 0);
    uint8_t* process_entry = em.data_list.data() + sysarea::kProcess * kDlf.size;
    std::memcpy(process_entry + kDlf.field("application").offset, "0LA", 3);
    put_u32(process_entry, kDlf.field("length").offset, uint32_t(process_area.size()));
    // The same numbering as the data list: 1 and 2 are the files' control areas and 11 is the
    // process area. The rest are null.
    areas.assign(sysarea::kProcess + 1, nullptr);
    areas[sysarea::kProcess] = process_area.data();
    areas[kCustomerFile] = control_areas[0].data();
    areas[kRegionFile] = control_areas[1].data();
    put_u32(control_areas[0].data(), file_control::kFileNumber, kCustomerFile);
    put_u32(control_areas[1].data(), file_control::kFileNumber, kRegionFile);
    // The target keeps the vector's storage, so areas must not grow after this line.
    target->data_areas = areas.data();
    // This is the highest area number and not the size of the vector, which is one larger.
    target->data_area_count = sysarea::kProcess;
    target->pcf_slot = kCustomerFile;
    ASSERT_TRUE(fill_work_file(cfi_file, em_fd_fi, ctl.cur_level,
                               {compiled_file(kCustomerFile, "CUSTOMER", 3), compiled_file(kRegionFile, "REGION", 1)}));
    em.file_records = cfi_file.access;
    // The segment names field 5 as part of key 0. An item whose primary field number is 5 is
    // thereby in the primary key of CUSTOMER.
    LayoutRecord segment(kPkSeg);
    segment.set("key_no", 0).set("fld_no", kRegionField).set("offset", 0).set("length", 4);
    ASSERT_TRUE(fill_work_file(pk_file, em_fd_pk, ctl.cur_level, {segment}));
    em.sub(SubFile::PK) = pk_file.access;
    // Lookup 1 leads to REGION through its control reference; entry 0 is only a filler, because
    // the items count lookups from 1.
    target->tables.lookups.resize(2);
    target->tables.lookups[1].record.assign(kCdlu.size, 0);
    put_u32(target->tables.lookups[1].record.data(), kCdlu.field("control_ref").offset, kRegionFile);
    ASSERT_TRUE(add_system_records(fd_appl, {design_appl("TST", "01")}));
    // The design files' entries carry their fixed structure stamps: no
    // stored structure of theirs needs checking.
    ASSERT_TRUE(add_system_records(
        fd_sysdir, {design_sysdir("   ", "TST", "01", "FILE").set("struct_stamp", 0, 0).set("struct_stamp", 1, 2),
                    design_sysdir("   ", "TST", "01", "ELEMENT").set("struct_stamp", 0, 0).set("struct_stamp", 1, 2)}));
    ASSERT_TRUE(write_design_file("TST", "01", fd_file,
                                  {file_record("CUSTOMER", "CUSTOMERS", "The customers"),
                                   file_record("REGION", "REGIONS", "The sales regions")}));
    entry = make_scan_file([](fdb& fd, KeyArray, SegArray) {
      fd_entry(fd);
      return true;
    });
    // The single record starts as blanks. Tests rely on this to tell the bytes the choice wrote
    // from those it left alone.
    std::vector<uint8_t> blank(kEntryRecord.size, ' ');
    ASSERT_TRUE(write_from(entry, blank.data(), uint16_t(blank.size())));
    played().entry = entry;
  }
  // The target belongs to the base fixture, while the compiled process, the areas and the item are
  // members here. The links are cut before the base class takes the target down.
  void TearDown() override {
    target->em = nullptr;
    target->data_areas = nullptr;
    target->frame.item = 0;
    target->tables.items.clear();
    ScanTest::TearDown();
  }

  static LayoutRecord compiled_file(uint16_t number, std::string_view name, uint8_t keys) {
    std::vector<uint8_t> cfi(kCfi.size, 0);
    put_text(cfi.data(), cfi_fdb_field("appl"), "TST");
    put_text(cfi.data(), cfi_fdb_field("ver"), "01");
    put_text(cfi.data(), cfi_fdb_field("name"), name);
    cfi[cfi_fdb_field("key_count").offset] = keys;
    put_u16(cfi.data(), kCfi.field("file_no").offset, number);
    return LayoutRecord(kCfi, cfi);
  }
  static LayoutRecord file_record(std::string_view name, std::string_view title, std::string_view description) {
    LayoutRecord r = design_file(name, 3);
    r.text("title", title).text("description", description);
    return r;
  }
  // The item of the region: in the primary key and the key of lookup 1.
  void region_item(bool in_key = true, bool lookup = true) {
    item.assign(kCitm.size, 0);
    // Zero takes the item out of the primary key or away from the lookup, so the two flags decide
    // which of the two files can fit.
    put_u16(item.data(), kCitm.field("primary_fld_no").offset, in_key ? kRegionField : 0);
    put_u16(item.data(), kCitm.field("lookup_no").offset, lookup ? 1 : 0);
    target->tables.items.assign(2, ItemEntry{});
    target->tables.items[1].record = item;
    target->frame.item = 1;
  }
  // Written straight into the process area, where the target finds it through area 11; it can be
  // changed between two scans.
  void set_mode(uint8_t mode) { process_area[sysarea::kCurrentMode] = mode; }
  std::vector<uint8_t> entry_record() {
    std::vector<uint8_t> record(kEntryRecord.size);
    uint16_t length = 0;
    EXPECT_TRUE(start_at(entry, 0, nullptr, 0) &&
                read_next_into(entry, record.data(), uint16_t(record.size()), &length));
    return record;
  }
  // Trailing blanks are cut. For a text of blanks only, the search finds nothing and its npos plus
  // 1 wraps to 0, so everything is erased and the result is "".
  std::string text_at(const std::vector<uint8_t>& r, size_t offset, size_t length = 30) {
    std::string t(reinterpret_cast<const char*>(r.data()) + offset, length);
    return t.erase(t.find_last_not_of(' ') + 1);
  }
  std::string scan_text(size_t offset) { return text_at(scan, offset); }
  uint8_t type() const { return scan[scan_at::kType]; }

  // Sends the requests for a process to play(), so no real screen is run.
  RuntimeServicesGuard prompts{[](RuntimeServices& s) { s.run_process = play_process<play>; }};
  CompiledProcess em;
  std::array<uint8_t, 64> process_area{};
  std::array<std::array<uint8_t, 44>, 2> control_areas{};
  std::vector<uint8_t*> areas;
  OpenWorkFile cfi_file, pk_file;
  std::vector<uint8_t> item;
  arb* entry = nullptr;
};

TEST_F(ScanChoice, OneFittingFileNeedsNoScreen) {
  // The item is outside the primary key, which rules out CUSTOMER in inquire mode. REGION is left
  // as the only fit and is taken without asking.
  region_item(false, true);
  set_mode(input_mode::kInquire);
  ASSERT_TRUE(rt_scan_file(*target, scan.data(), entry));
  EXPECT_EQ(type(), scan_type::kLookup);
  EXPECT_EQ(scan_text(scan_at::kEntryText), "REGIONS");
  EXPECT_EQ(scan_text(scan_at::kFileText), "The sales regions");
  EXPECT_TRUE(played().names.empty());
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

TEST_F(ScanChoice, TheUserPicksAFileOnceAndTheFieldRemembersIt) {
  // Here the item is in the primary key and has a lookup as well, so both files fit and the user
  // has to be asked.
  region_item();
  set_mode(input_mode::kSelect);
  played().answer = 2;
  ASSERT_TRUE(rt_scan_file(*target, scan.data(), entry));
  EXPECT_EQ(played().names, std::vector<std::string>{"SCAN SELECT FILE"});
  const std::vector<uint8_t> r = entry_record();
  // The primary file is listed before the lookup, so answer 2 means REGION. A type of 0 marks the
  // end of the entries.
  EXPECT_EQ(text_at(r, entry_at::kTexts), "CUSTOMERS");
  EXPECT_EQ(text_at(r, entry_at::kTexts + 30), "REGIONS");
  EXPECT_EQ(r[entry_at::kFileTypes], scan_type::kPrimary);
  EXPECT_EQ(r[entry_at::kFileTypes + 1], scan_type::kLookup);
  EXPECT_EQ(r[entry_at::kFileTypes + 2], 0);
  EXPECT_EQ(type(), scan_type::kLookup);
  EXPECT_EQ(scan_text(scan_at::kEntryText), "REGIONS");

  // The next scan of the field asks no more.
  played().answer = 1;
  ASSERT_TRUE(rt_scan_file(*target, scan.data(), entry));
  EXPECT_EQ(played().names.size(), 1u);
  EXPECT_EQ(type(), scan_type::kLookup);
  EXPECT_EQ(entry_record()[entry_at::kChosenFile], 2);
}

TEST_F(ScanChoice, TheFileScreensAnswers) {
  // In add mode the item is in a primary key whatever key the file is read by.
  region_item();
  set_mode(input_mode::kAdd);
  // Two entries are offered. No pick (0) and a pick beyond the list (9) both succeed with no file,
  // while a result of 4 from the process makes the choice fail and leaves the type untouched.
  struct Case {
    uint8_t answer;
    uint32_t result;
    bool chosen;
    uint8_t type;
  } cases[] = {{1, 1, true, scan_type::kPrimary}, {0, 1, true, scan_type::kNone}, {2, 4, false, 0},
               {9, 1, true, scan_type::kNone}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.answer));
    // The remembered choice is wiped before each case; otherwise the first answer would be reused
    // and the screen never shown again.
    ScanFieldMemory* memory = rt_scan_alloc(target, item.data());
    memory->file_choice = kScanNoChoice;
    scan[scan_at::kType] = 0;
    played().answer = c.answer;
    played().result = c.result;
    EXPECT_EQ(rt_scan_file(*target, scan.data(), entry), c.chosen);
    if (c.chosen) {
      EXPECT_EQ(type(), c.type);
    }
  }
  // An abort of the screen leaves the level with it.
  rt_scan_alloc(target, item.data())->file_choice = kScanNoChoice;
  played().result = result::kAbort;
  // With an abort rt_scan_file does not return to its caller. The protected call catches the exit
  // and hands back its code.
  const uint32_t left = protected_call([&] { rt_scan_file(*target, scan.data(), entry); });
  EXPECT_EQ(left, result::kAbort);
}

TEST_F(ScanChoice, NoFileFitsAndAQueryScansItsPrimaryFile) {
  // With neither key nor lookup nothing fits. That is still a success, with type none, and not an
  // error.
  region_item(false, false);
  set_mode(input_mode::kInquire);
  ASSERT_TRUE(rt_scan_file(*target, scan.data(), entry));
  EXPECT_EQ(type(), scan_type::kNone);
  // Without a current item the primary file fits only in add and select mode.
  target->frame.item = 0;
  ASSERT_TRUE(rt_scan_file(*target, scan.data(), entry));
  EXPECT_EQ(type(), scan_type::kNone);
  set_mode(input_mode::kSelect);
  ASSERT_TRUE(rt_scan_file(*target, scan.data(), entry));
  EXPECT_EQ(type(), scan_type::kPrimary);

  // The process type decides before the mode does: select mode is still set from the lines above,
  // where it gave the primary file, and now the type is query.
  target->request[req::kType] = kProcQuery;
  ASSERT_TRUE(rt_scan_file(*target, scan.data(), entry));
  EXPECT_EQ(type(), scan_type::kQuery);
  EXPECT_TRUE(played().names.empty());
}

TEST_F(ScanChoice, TwentyScannedFilesMakeEighteenEntries) {
  // Neither the primary file nor a lookup fits, so the entries can only come from the scan file
  // below.
  region_item(false, false);
  set_mode(input_mode::kInquire);
  target->scan_file = make_scan_file(pif_def_file);
  for (uint16_t n = 0; n < 20; ++n) {
    std::vector<uint8_t> record(kPifScan.size, 0);
    put_u16(record.data(), kPifScan.field("file_no").offset, kRegionFile);
    put_u16(record.data(), kPifScan.field("control_area").offset, n);  // records of their own
    // The identity is the leading part of a compiled file record, cut to the length of the field.
    std::vector<uint8_t> cfi = compiled_file(kRegionFile, "REGION", 1).bytes();
    std::memcpy(record.data() + kPifScan.field("identity").offset, cfi.data(), kPifScan.field("identity").length);
    ASSERT_TRUE(write_from(target->scan_file, record.data(), uint16_t(record.size())));
  }
  // The last entry there is room for: 18 of the 20 records are listed, and picking it must give a
  // statement's file.
  played().answer = 18;
  ASSERT_TRUE(rt_scan_file(*target, scan.data(), entry));
  const std::vector<uint8_t> r = entry_record();
  // Entries count from 0 in the record, so the eighteenth text starts at 17 * 30 = 510 bytes from
  // the first.
  EXPECT_EQ(text_at(r, entry_at::kTexts + 17 * 30), "REGIONS");
  EXPECT_EQ(r[entry_at::kFileTypes + 17], scan_type::kStatement);
  // Past the eighteenth type the record is as it was.
  EXPECT_EQ(r[entry_at::kFileTypes + 18], ' ');
  EXPECT_EQ(text_at(r, entry_at::kVersion, 2), "01");
  EXPECT_EQ(type(), scan_type::kStatement);
}

class ScanPathChoice : public ScanChoice {
 protected:
  // CUSTOMER's keys: their elements' labels, option characters and key
  // numbers; a blank label ends the list.
  void customer_keys(const std::vector<std::array<std::string, 2>>& keys) {
    // The keys are tied together by number: key k of the FILE record names element 100 + k, and
    // the ELEMENT record with that number has the label and option character. Both files and the
    // compiled record must agree on this, so they are made here from one list.
    LayoutRecord file = file_record("CUSTOMER", "CUSTOMERS", "The customers");
    file.set("key_count", keys.size());
    std::vector<LayoutRecord> elements;
    for (size_t k = 0; k < keys.size(); ++k) {
      file.set("key_elements", uint32_t(k), 100 + k);
      LayoutRecord e = design_element("CUSTOMER KEY " + std::to_string(k), 1, 4, uint32_t(100 + k));
      e.text("file_name", "CUSTOMER").set("elem_no", 100 + k).text("label", keys[k][0]).text("option_char", keys[k][1]);
      e.set("key_no", k);
      elements.push_back(e);
    }
    ASSERT_TRUE(write_design_file("TST", "01", fd_file, {file}));
    ASSERT_TRUE(write_design_file("TST", "01", fd_element, elements));
    cfi = compiled_file(kCustomerFile, "CUSTOMER", uint8_t(keys.size())).bytes();
  }
  // The path goes in and out: it keeps the caller's value when no key is chosen. The type is set
  // first, as a file choice would have done.
  bool choose_path(uint8_t* path) {
    scan[scan_at::kType] = scan_type::kStatement;
    return rt_scan_path(*target, scan.data(), entry, cfi.data(), path);
  }
  std::vector<uint8_t> cfi;
};

TEST_F(ScanPathChoice, LabelledKeysAreOfferedAndTheChoiceRemembered) {
  region_item();
  // Option "0" leaves out BY CITY. The blank label in fifth place ends the list, so LATE is not
  // offered although its option is "1". Keys 0, 1 and 3 remain.
  customer_keys({{"BY NUMBER", " "}, {"BY NAME", "1"}, {"BY CITY", "0"}, {"BY ACCOUNT", "1"}, {"", "1"}, {"LATE", "1"}});
  played().answer = 2;
  // 7 is not the number of any key here, so a path left alone can be told from a chosen one.
  uint8_t path = 7;
  ASSERT_TRUE(choose_path(&path));
  EXPECT_EQ(played().names, std::vector<std::string>{"SELECT ACCESS PATH"});
  const std::vector<uint8_t> r = entry_record();
  EXPECT_EQ(text_at(r, entry_at::kTexts), "BY NUMBER");
  EXPECT_EQ(text_at(r, entry_at::kTexts + 30), "BY NAME");
  EXPECT_EQ(text_at(r, entry_at::kTexts + 60), "BY ACCOUNT");
  EXPECT_EQ(text_at(r, entry_at::kTexts + 90), "");
  // Position and key number part after a key is left out: the third entry is BY ACCOUNT, key 3.
  // The pick is thus turned into a path through this table; answer 2 gives key 1.
  EXPECT_EQ(r[entry_at::kPathKeys + 2], 3);
  EXPECT_EQ(path, 1);
  // Asked no more for the field.
  path = 7;
  ASSERT_TRUE(choose_path(&path));
  EXPECT_EQ(path, 1);
  EXPECT_EQ(played().names.size(), 1u);
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

TEST_F(ScanPathChoice, NoEntryOrQueryKeepsThePathAndAStopEndsTheChoice) {
  region_item();
  customer_keys({{"BY NUMBER", " "}, {"BY NAME", "1"}});
  // A query as parent adds the entry "Query" behind the two keys, 60 bytes into the texts.
  ProcessControl* query = pcb_new();
  query->request[req::kType] = kProcQuery;
  target->parent = query;
  // Entry 3 is "Query": it carries no key number.
  for (uint8_t answer : {0, 3}) {
    SCOPED_TRACE(int(answer));
    played().answer = answer;
    uint8_t path = 7;
    ASSERT_TRUE(choose_path(&path));
    EXPECT_EQ(path, 7);
    EXPECT_EQ(text_at(entry_record(), entry_at::kTexts + 60), "Query");
  }
  // The stop can only take effect if the screen is shown again, so this also proves that neither
  // answer above was remembered for the field.
  played().result = result::kStop;
  uint8_t path = 7;
  EXPECT_FALSE(choose_path(&path));
  // Unlinked before it is freed, so the target is not left with a dead parent.
  target->parent = nullptr;
  pcb_free(query);
}

TEST_F(ScanPathChoice, OneKeyOrOneOfferedKeyAsksNothing) {
  region_item();
  // Key 1 is not offered, which leaves one candidate: the path is set to key 0 without a screen.
  customer_keys({{"BY NUMBER", " "}, {"BY NAME", "0"}});
  uint8_t path = 7;
  ASSERT_TRUE(choose_path(&path));
  EXPECT_EQ(path, 0);
  EXPECT_TRUE(played().names.empty());
  // A file of one key keeps the caller's path.
  rt_scan_alloc(target, item.data())->access_path = kScanNoChoice;
  // Only the compiled record is changed; the FILE design record still lists two keys. The compiled
  // count is what ends the choice early.
  cfi[cfi_fdb_field("key_count").offset] = 1;
  path = 7;
  ASSERT_TRUE(choose_path(&path));
  EXPECT_EQ(path, 7);
}

TEST_F(ScanPathChoice, SeventeenPathsLeaveNoRoomForQuery) {
  region_item();
  std::vector<std::array<std::string, 2>> keys;
  // Seventeen labelled keys, numbered 0 to 16, fill all the places for paths. The parent is a
  // query, yet no eighteenth entry can follow.
  for (int k = 0; k < 17; ++k) keys.push_back({"KEY " + std::to_string(k), "1"});
  customer_keys(keys);
  ProcessControl* query = pcb_new();
  query->request[req::kType] = kProcQuery;
  target->parent = query;
  // The last place, entry 17, must lead to key 16, as entries count from 1 and keys from 0.
  played().answer = 17;
  uint8_t path = 0;
  ASSERT_TRUE(choose_path(&path));
  EXPECT_EQ(path, 16);
  const std::vector<uint8_t> r = entry_record();
  for (int k = 0; k < 17; ++k) EXPECT_EQ(r[entry_at::kPathKeys + k], k);
  EXPECT_EQ(text_at(r, entry_at::kTexts + 16 * 30, 10), "KEY 16");
  target->parent = nullptr;
  pcb_free(query);
}

}  // namespace
}  // namespace vorn::test
