// A target for RT_SCAN_SETUP, made by the test: the three processes (the
// target, "SCAN" under it and the caller under that), the target's compiled
// process with its compiled file and scan records, its file control area
// and Input modes, the CUSTOMER file it works on, the design files of
// application TST 01 (FILE, ELEMENT, TOKEN) on a temporary data root, the
// ENTRY file, and the prompt processes played by the test.
//
// CUSTOMER (40 bytes): CODE 0-3 (key 0), NAME 4-23 (scan byte 1), REGION
// 24-27 (key 1, offered as an access path), SECURITY 28-31 (the security
// code of the record), NOTE 32-39 (scan byte 2, security code 0007).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "compiled/em_files.h"
#include "compiler/loader/compiled_process.h"
#include "conversions/conversion_block.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/memory/memory_file_driver.h"
#include "interpreter/file_control_area.h"
#include "interpreter/file_management.h"
#include "interpreter/file_statements.h"
#include "interpreter/interpreter_seams.h"
#include "runtime/types/input/input_modes.h"
#include "runtime/process/process_control.h"
#include "runtime/scan/scan_blocks.h"
#include "runtime/scan/scan_record.h"
#include "runtime/scan/scan_setup.h"
#include "runtime/scan/scan_target.h"
#include "runtime/scan/scan_work_files.h"
#include "runtime/runtime_services_guard.h"
#include "runtime/process/system_areas.h"
#include "session/token_cache.h"
#include "support/design_builders.h"
#include "support/seam_guard.h"

namespace vorn::test {

constexpr uint16_t kCustomerLength = 40;
constexpr uint16_t kCustomerFile = 1;
constexpr uint32_t kCodeElement = 1, kNameElement = 2, kRegionElement = 3, kSecurityElement = 4, kNoteElement = 5;

inline std::string customer(const std::string& code, const std::string& name, const std::string& region,
                            const std::string& security = "    ", const std::string& note = "") {
  std::string r = code;
  r.resize(4, ' ');
  r += name;
  r.resize(24, ' ');
  r += region;
  r.resize(28, ' ');
  r += security;
  r.resize(32, ' ');
  r += note;
  r.resize(kCustomerLength, ' ');
  return r;
}

// What a prompt process the test plays did: its name, and the ENTRY record
// as the scan wrote it for the process.
struct PromptSeen {
  std::string name;
  std::vector<uint8_t> entry;
};

class ScanSetupTest : public DesignRootTest {
 protected:
  void SetUp() override {
    DesignRootTest::SetUp();
    if (HasFatalFailure()) return;
    current() = this;
    ctl.family_level = ctl.cur_level;
    services_.set([](RuntimeServices& s) { s.run_process = play_process<play>; });
    process_seams.file_access = [](pcb*, uint8_t* area) -> arb* {
      return area == entry_token() ? current()->entry : nullptr;
    };
    write_design_files();
    make_processes();
    make_compiled_process();
    make_customers();
    make_entry();
    scan.assign(kScanRecord.size, ' ');
    put_u32(scan.data(), scan_at::kRuntime, 0);
    scan[scan_at::kType] = 0;
  }
  void TearDown() override {
    scan_runtime_free(scan.data());
    target->em = nullptr;
    target->frame.item = 0;
    target->tables.items.clear();
    em.reset();
    pcb_free(caller);
    pcb_free(scanner);
    pcb_free(target);
    current() = nullptr;
    DesignRootTest::TearDown();
  }

  static ScanSetupTest*& current() {
    static ScanSetupTest* test = nullptr;
    return test;
  }
  static uint8_t* entry_token() {
    static uint8_t token[4];
    return token;
  }

  // ---- the design files of TST 01 ----
  static LayoutRecord element(std::string_view name, uint32_t number, uint16_t offset, uint16_t length,
                              std::string_view heading_1, std::string_view heading_2 = "") {
    LayoutRecord e = design_element(name, 1, length, number);
    e.set("elem_class", 1).set("offset", offset).text("file_name", "CUSTOMER").text("heading_1", heading_1).text("heading_2", heading_2);
    e.set("key_kind", 255).set("key_no", 255);
    return e;
  }
  virtual std::vector<LayoutRecord> elements() {
    return {
        element("CUSTOMER CODE", kCodeElement, 0, 4, "CODE").text("label", "BY CODE").set("key_kind", 0).set("key_no", 0),
        element("CUSTOMER NAME", kNameElement, 4, 20, "CUSTOMER", "NAME").set("option_94", 1),
        element("CUSTOMER REGION", kRegionElement, 24, 4, "REGION").text("label", "BY REGION").byte("option_char", '1')
            .set("key_kind", 1).set("key_no", 1),
        element("CUSTOMER SECURITY", kSecurityElement, 28, 4, "SEC"),
        element("CUSTOMER NOTE", kNoteElement, 32, 8, "NOTE").set("option_94", 2).text("codes", 1, "0007"),
    };
  }
  // The design files are files of "0AD", whose FILE file describes them:
  // their structure not stamped, so that no structure is checked.
  static LayoutRecord design_file_entry(std::string_view name) {
    return design_file(name, kOrgKeyed).set("struct_stamp", 0, 0xFFFFFFFFu).set("struct_stamp", 1, 0xFFFFFFFFu);
  }
  void write_design_files() {
    // TST 01 is an application of the root with its design directory.
    ASSERT_TRUE(add_system_records(fd_appl, {design_appl("TST", "01")}));
    // Their structure is known (no STRUCT file is looked for).
    std::vector<LayoutRecord> entries;
    for (const char* name : {"FILE", "ELEMENT", "TOKEN"})
      entries.push_back(design_sysdir("   ", "TST", "01", name).set("struct_stamp", 0, 1).set("struct_stamp", 1, 1));
    ASSERT_TRUE(add_system_records(fd_sysdir, entries));
    ASSERT_TRUE(write_design_file("0AD", "00", fd_file,
                                  {design_file_entry("ELEMENT"), design_file_entry("FILE"), design_file_entry("TOKEN")}));
    LayoutRecord file = design_file("CUSTOMER", kOrgKeyed, 100);
    file.text("title", "CUSTOMERS").text("description", "THE DEMO'S CUSTOMERS").set("key_count", 2);
    file.set("key_elements", 0, kCodeElement).set("key_elements", 1, kRegionElement);
    ASSERT_TRUE(write_design_file("TST", "01", fd_file, {file}));
    ASSERT_TRUE(write_design_file("TST", "01", fd_element, elements()));
  }

  // ---- the processes ----
  void make_processes() {
    target = pcb_new();
    scanner = pcb_new();
    caller = pcb_new();
    target->family_owner = true;
    scanner->parent = target;
    caller->parent = scanner;
    for (ProcessControl* p : {target, scanner, caller}) {
      p->pool_level = ctl.cur_level;
      std::memcpy(p->request + req::kVersion, "01", 2);
    }
    target->request[req::kType] = kProcInput;
  }

  // The compiled process: CUSTOMER as compiled file 1 with its scan
  // records, the data list of the file control area and the system areas
  // the modes and the security check read.
  void make_compiled_process() {
    em = std::make_unique<CompiledProcess>();
    em->sub(SubFile::FI) = work_file(em_fd_fi);
    em->sub(SubFile::SC) = work_file(em_fd_sc);
    em->sub(SubFile::PK) = work_file(em_fd_pk);
    em->link_files();
    target->em = em.get();
    constexpr uint32_t kAreas = sysarea::kProcess;
    em->data_list.assign((kAreas + 1) * kDlf.size, 0);
    for (uint32_t i : {sysarea::kDatabase, sysarea::kProcess}) {
      uint8_t* e = em->data_list.data() + i * kDlf.size;
      std::memcpy(e + kDlf.field("application").offset, "0LA", 3);
      put_u32(e, kDlf.field("length").offset, 64);
    }
    em->set_u32("data_list_count", kAreas);
    for (auto& a : area_bytes) a.assign(64, 0);
    area_table.assign(kAreas + 1, nullptr);
    for (uint32_t i = 1; i <= kAreas; ++i) area_table[i] = area_bytes[i].data();
    target->data_areas = area_table.data();
    target->data_area_count = kAreas;
    add_scan_record(0, kCodeElement, 0);
    add_scan_record(0, kRegionElement, 1);
    add_scan_record(1, kNameElement, 0xFF);
    add_scan_record(2, kNoteElement, 0xFF);
  }
  void add_scan_record(uint8_t scan_byte, uint32_t element_no, uint8_t key_no, uint16_t file_no = kCustomerFile) {
    std::array<uint8_t, kScanRec.size> r{};
    put_u16(r.data(), kScanRec.field("file_no").offset, file_no);
    r[kScanRec.field("scan_byte").offset] = scan_byte;
    put_u32(r.data(), kScanRec.field("elem_seq").offset, element_no);
    r[kScanRec.field("key_no").offset] = key_no;
    ASSERT_TRUE(write_from(em->sub(SubFile::SC), r.data(), kScanRec.size)) << em->sub(SubFile::SC)->status;
  }

  // CUSTOMER: a memory file keyed by code (key 0) and by region and code
  // (key 1), read by the target as its primary file through file control
  // area 1; its compiled file record names it TST 01 CUSTOMER.
  void make_customers() {
    OpenWorkFile& f = files.emplace_back();
    constexpr uint8_t A = kSegChars;
    const WorkSeg segs[] = {{0, 8, 1, 0, 4, A}, {1, 9, 1, 24, 4, A}, {1, 9, 2, 0, 4, A}};
    ASSERT_TRUE(describe_work_file({"test", "TS", "CU", kCustomerLength, false, segs, RecordLayout{}}, f.fd,
                                   KeyArray(f.keys), SegArray(f.segs)));
    ASSERT_TRUE(fm_create(f.fd, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15)) << f.fd.status;
    customers = f.fd.arb;
    for (const std::string& r : {customer("C001", "ADAMS", "EAST"), customer("C002", "BROWN", "WEST"),
                                 customer("C003", "CLARK", "EAST", "    ", "VIP"), customer("C004", "DAVIS", "NORTH")})
      ASSERT_TRUE(write_from(customers, reinterpret_cast<const uint8_t*>(r.data()), kCustomerLength));
    current_record.assign(kCustomerLength, ' ');
    customers->record = current_record.data();
    customers->buffer_size = kCustomerLength;
    customers->key_number = 0;
    std::array<uint8_t, kFdbImageSize> image{};
    encode_fdb(f.fd, image);
    std::memcpy(cfi.data(), image.data(), image.size());
    std::memcpy(cfi.data() + cfi_fdb_field("appl").offset, "TST", 3);
    std::memcpy(cfi.data() + cfi_fdb_field("ver").offset, "01", 2);
    std::memcpy(cfi.data() + cfi_fdb_field("name").offset, "CUSTOMER", 8);
    put_u16(cfi.data(), kCfi.field("file_no").offset, kCustomerFile);
    put_u32(cfi.data(), kCfi.field("offset_172").offset, 28);
    ASSERT_TRUE(write_from(em->sub(SubFile::FI), cfi.data(), kCfi.size));
    uint8_t* control = area_bytes[1].data();
    put_u32(control, file_control::kFileNumber, kCustomerFile);
    put_u32(control, file_control::kOpenLevel, ctl.cur_level);
    FileControl(control).set_main(customers);
    target->pcf_slot = 1;
    target->pcf_access = customers;
  }
  void show_current(const std::string& record) { std::memcpy(current_record.data(), record.data(), kCustomerLength); }

  void make_entry() {
    OpenWorkFile& f = files.emplace_back();
    const WorkSeg segs[] = {{0, 8, 1, 0, 3, kSegChars}};
    ASSERT_TRUE(describe_work_file({"test", "TS", "EN", uint16_t(kEntryRecord.size), false, segs, RecordLayout{}},
                                   f.fd, KeyArray(f.keys), SegArray(f.segs)));
    ASSERT_TRUE(fm_create(f.fd, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15)) << f.fd.status;
    entry = f.fd.arb;
    std::vector<uint8_t> first(kEntryRecord.size, ' ');
    ASSERT_TRUE(write_from(entry, first.data(), uint16_t(first.size())));
  }

  arb* work_file(bool (*describe)(fdb&, KeyArray, SegArray)) {
    OpenWorkFile& f = files.emplace_back();
    EXPECT_TRUE(describe(f.fd, KeyArray(f.keys), SegArray(f.segs)));
    EXPECT_TRUE(fm_create(f.fd, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15)) << f.fd.status;
    return f.fd.arb;
  }

  // The target's current item, the frame's item 7: field appl/name; its
  // lookup 1 reads CUSTOMER (file control area 1) by key 0.
  static constexpr uint32_t kCurrentItem = 7;
  std::vector<uint8_t>& current_item() {
    if (target->tables.items.size() <= kCurrentItem) target->tables.items.resize(kCurrentItem + 1);
    return target->tables.items[kCurrentItem].record;
  }
  void give_item(std::string_view field_name, uint16_t lookup = 0, bool updatable = false) {
    std::vector<uint8_t>& item_record = current_item();
    item_record.assign(kCitm.size, 0);
    std::memcpy(item_record.data() + kCitm.field("field_appl").offset, "TST", 3);
    std::memset(item_record.data() + kCitm.field("field_name").offset, ' ', 22);
    std::memcpy(item_record.data() + kCitm.field("field_name").offset, field_name.data(), field_name.size());
    put_u16(item_record.data(), kCitm.field("item_no").offset, 7);
    put_u16(item_record.data(), kCitm.field("lookup_no").offset, lookup);
    put_u32(item_record.data(), kCitm.field("attributes").offset, updatable ? 1 : 0);
    target->frame.item = kCurrentItem;
    if (lookup) {
      std::vector<uint8_t> cdlu(kCdlu.size, 0);
      put_u16(cdlu.data(), kCdlu.field("lookup_no").offset, lookup);
      put_u32(cdlu.data(), kCdlu.field("control_ref").offset, 1);
      put_u16(cdlu.data(), kCdlu.field("key_no").offset, 0);
      target->tables.lookups.resize(lookup + 1);
      target->tables.lookups[lookup].record = cdlu;
    }
  }

  // The target's Input modes and the user's security classes.
  void set_mode(uint8_t mode) { set_current_mode(*target, mode); }
  void grant_classes(std::initializer_list<uint32_t> classes) {
    target->has_profile = true;
    target->profile.fill(0);
    uint8_t* map = target->profile.data() + kProfile.field("security_map").offset;
    for (uint32_t c : classes) map[c / 8] |= uint8_t(1u << (c % 8));
    area_bytes[sysarea::kDatabase][sysarea::kControlByte] = 2;
  }

  // ---- the prompt processes, played by the test ----
  // answer gets the prompt's name and the ENTRY record, changes it as the
  // user would and gives the process's result.
  std::function<uint32_t(const std::string&, std::vector<uint8_t>&)> answer =
      [](const std::string&, std::vector<uint8_t>&) { return result::kNormal; };
  std::vector<PromptSeen> prompts;
  std::vector<std::string> prompt_names() const {
    std::vector<std::string> out;
    for (const PromptSeen& p : prompts) out.push_back(p.name);
    return out;
  }
  static uint32_t play(std::string_view name) {
    ScanSetupTest& t = *current();
    std::vector<uint8_t> record(kEntryRecord.size);
    uint16_t length = 0;
    EXPECT_TRUE(start_at(t.entry, 0, nullptr, 0));
    EXPECT_TRUE(read_next_into(t.entry, record.data(), uint16_t(record.size()), &length, arb_mode::kHold));
    t.prompts.push_back({std::string(name), record});
    const uint32_t result = t.answer(std::string(name), record);
    EXPECT_TRUE(rewrite_from(t.entry, record.data(), uint16_t(record.size()))) << t.entry->status;
    return result;
  }

  // ---- running the set-up and reading what it left ----
  uint32_t setup() {
    const std::vector<CallArg> args{CallArg{scan.data(), uint32_t(scan.size()), 1, 1, true},
                                    CallArg{entry_token(), 4, 1, 2, true}};
    return RT_SCAN_SETUP(caller, args);
  }
  uint8_t state() const { return scan[scan_at::kState]; }
  ScanRuntime* runtime() const { return scan_runtime_of(scan.data()); }
  std::string scan_text(size_t offset, size_t length) const {
    std::string s(reinterpret_cast<const char*>(scan.data()) + offset, length);
    return s.erase(s.find_last_not_of(' ') + 1);
  }
  std::string heading(int line) const { return scan_text(line == 1 ? scan_at::kHeading1 : scan_at::kHeading2, 80); }
  std::string underline() const {
    return std::string(reinterpret_cast<const char*>(scan.data()) + scan_at::kUnderline, 80);
  }
  // The control records: "offset@column/length" in key order.
  std::vector<std::string> controls() const {
    std::vector<std::string> out;
    ScanRuntime* rt = runtime();
    std::array<uint8_t, kScanControl.size> r{};
    uint16_t length = 0;
    if (!rt || !rt->control || !start_at(rt->control, 0, nullptr, 0)) return out;
    while (read_next_into(rt->control, r.data(), uint16_t(r.size()), &length))
      out.push_back(std::to_string(get_u16(r.data(), scanctl_at::kOffset)) + "@" +
                    std::to_string(get_u16(r.data(), scanctl_at::kColumn)) + "/" +
                    std::to_string(get_u16(r.data(), scanctl_at::kLength)));
    return out;
  }
  // The codes of the records the list reads from where set-up left it.
  std::vector<std::string> listed_codes(size_t most = 10) const {
    std::vector<std::string> out;
    ScanRuntime* rt = runtime();
    std::vector<uint8_t> r(kCustomerLength);
    uint16_t length = 0;
    while (rt && rt->list && out.size() < most && read_next_into(rt->list, r.data(), kCustomerLength, &length))
      out.emplace_back(reinterpret_cast<const char*>(r.data()), 4);
    return out;
  }
  static std::string entry_text(const std::vector<uint8_t>& record, size_t offset, size_t length) {
    std::string s(reinterpret_cast<const char*>(record.data()) + offset, length);
    return s.erase(s.find_last_not_of(' ') + 1);
  }

  SavedGlobal<ProcessSeams> saved_process_seams{process_seams};
  RuntimeServicesGuard services_;
  SavedGlobal<EditorScanRequest> saved_editor{editor_scan_request()};
  std::deque<OpenWorkFile> files;
  std::unique_ptr<CompiledProcess> em;
  ProcessControl* target = nullptr;
  ProcessControl* scanner = nullptr;
  ProcessControl* caller = nullptr;
  arb* customers = nullptr;
  arb* entry = nullptr;
  std::vector<uint8_t> current_record;
  CfiRecord cfi{};
  std::array<std::vector<uint8_t>, sysarea::kProcess + 1> area_bytes;
  std::vector<uint8_t*> area_table;
  std::vector<uint8_t> scan;
};

}  // namespace vorn::test
