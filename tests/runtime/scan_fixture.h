// A scan as its routines find it after the set-up, made by the test: the
// three processes (the target, "SCAN" under it and the caller under that),
// the scan record, a scanned memory file of customers, the run-time block
// with the list block, the tag file and one control record per column, and
// the caller's display file, which the CALL names as its third argument.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "compiled/call_args.h"
#include "compiled/em_files.h"
#include "conversions/conversion_block.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"
#include "interpreter/interpreter_seams.h"
#include "runtime/process/process_control.h"
#include "runtime/scan/scan_blocks.h"
#include "runtime/scan/scan_call.h"
#include "runtime/scan/scan_list.h"
#include "runtime/scan/scan_record.h"
#include "runtime/scan/scan_work_files.h"
#include "support/design_builders.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "vornseed/seed_sink.h"
#include "support/seam_guard.h"

namespace vorn::test {

// A customer: code (4), name (16), security code (4); key 0 the code.
constexpr uint16_t kCustomerLength = 24;
constexpr uint16_t kCodeOffset = 0, kNameOffset = 4, kSecurityOffset = 20;
inline std::string customer(const std::string& code, const std::string& name, const std::string& security = "    ") {
  std::string r = code;
  r.resize(kNameOffset, ' ');
  r += name;
  r.resize(kSecurityOffset, ' ');
  r += security;
  r.resize(kCustomerLength, ' ');
  return r;
}

// The display file's records: a list line and what the SCAN processes keep
// after it.
constexpr uint16_t kDisplayLength = 100;

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine on a data root of its own, with the native driver the
    // design files need.
    fresh_engine();
    restart_design_serials();
    std::string error;
    if (with_dictionaries()) {
      ASSERT_TRUE(seed_data_root(root.path()));
    }
    ASSERT_TRUE(seed::start_engine_on(root.path(), error)) << error;
    cv_init();
    target = pcb_new();
    scanner = pcb_new();
    caller = pcb_new();
    scanner->parent = target;
    caller->parent = scanner;
    scan.assign(kScanRecord.size, ' ');
    scan[scan_at::kState] = scan_state::kReady;
    put_u16(scan.data(), scan_at::kLastLine, 0);
    put_u16(scan.data(), scan_at::kChosenLine, 0);
    put_u32(scan.data(), scan_at::kRuntime, 0);
    scan[scan_at::kLinesPerCall] = 2;
    display = make_file("DS", kDisplayLength, 2);
    display_buffer.assign(kDisplayLength, 'Z');
    display->record = display_buffer.data();
    display->buffer_size = kDisplayLength;
    shown_display() = display;
    process_seams.file_access = [](pcb*, uint8_t* area) -> arb* {
      return area == display_token() ? shown_display() : nullptr;
    };
  }
  void TearDown() override {
    scan_runtime_free(scan.data());
    pcb_free(caller);
    pcb_free(scanner);
    pcb_free(target);
    shown_display() = nullptr;
  }

  // A data root seeded with the system dictionaries, which the design files
  // of an application need to open.
  virtual bool with_dictionaries() const { return false; }

  static uint8_t* display_token() {
    static uint8_t token[4];
    return token;
  }
  static arb*& shown_display() {
    static arb* a = nullptr;
    return a;
  }

  // A memory work file keyed on its first key_length bytes; of records up
  // to length bytes with var_len.
  arb* make_file(std::string_view name, uint16_t length, uint16_t key_length, bool var_len = false) {
    OpenWorkFile& f = files.emplace_back();
    const WorkSeg segs[] = {{0, 8, 1, 0, key_length, kSegBinary}};
    EXPECT_TRUE(describe_work_file({"test", "TS", name, length, var_len, segs, RecordLayout{}}, f.fd, KeyArray(f.keys),
                                   SegArray(f.segs)));
    EXPECT_TRUE(fm_create(f.fd, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15)) << f.fd.status;
    f.access = f.fd.arb;
    return f.access;
  }
  arb* make_scan_file(bool (*describe)(fdb&, KeyArray, SegArray)) {
    OpenWorkFile& f = files.emplace_back();
    EXPECT_TRUE(describe(f.fd, KeyArray(f.keys), SegArray(f.segs)));
    EXPECT_TRUE(fm_create(f.fd, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15)) << f.fd.status;
    f.access = f.fd.arb;
    return f.access;
  }

  arb* make_customers(const std::vector<std::string>& records) {
    customers = make_file("CU", kCustomerLength, 4);
    for (const std::string& r : records)
      EXPECT_TRUE(write_from(customers, reinterpret_cast<const uint8_t*>(r.data()), kCustomerLength))
          << customers->status;
    return customers;
  }

  // The conversion block of an alpha field of length bytes.
  static void alpha_conversion(uint16_t length, cnv& block) {
    std::vector<uint8_t> element(kDelem.size, 0);
    for (const FieldLayout& f : kDelem.fields)
      if (f.kind == FieldKind::text) put_text(element.data(), f, "");
    put_uint(element.data(), kDelem.field("data_type"), 1);
    put_uint(element.data(), kDelem.field("length"), length);
    sitm s;
    ASSERT_TRUE(cv_bld_sitm(s, element.data(), nullptr, "TST", "01"));
    ASSERT_TRUE(cv_cmpl(block, s, nullptr)) << block.status;
  }

  // An alpha column of the list: the field at offset, length bytes, shown
  // from column on.
  void add_column(uint16_t offset, uint16_t length, uint16_t column) {
    cnv block;
    ASSERT_NO_FATAL_FAILURE(alpha_conversion(length, block));
    std::vector<uint8_t> control(kScanControl.size, 0);
    put_u16(control.data(), scanctl_at::kOffset, offset);
    put_u16(control.data(), scanctl_at::kColumn, column);
    put_u16(control.data(), scanctl_at::kLength, length);
    cnv_store(block, control.data() + scanctl_at::kCnv);
    ASSERT_TRUE(write_from(rt->control, control.data(), uint16_t(control.size()))) << rt->control->status;
  }

  // What the set-up leaves: the list block attached to the scanned file at
  // its first record, the tag file, and the name and code as columns.
  void start_scan(uint8_t type = scan_type::kLookup) {
    rt = scan_runtime_new(*caller);
    ASSERT_NE(rt, nullptr);
    put_u32(scan.data(), scan_at::kRuntime, rt->handle);
    rt->type = type;
    rt->file = customers;
    AttachRequest request;
    rt->list = fm_attach(customers, &request, ctl.cur_level);
    ASSERT_NE(rt->list, nullptr);
    // The tag records hold the positions the list block gives: the length
    // of one is known once a record was read.
    ASSERT_TRUE(start_at(rt->list, 0, nullptr, 0));
    const uint16_t position_length = fm_rdnxt_rec(rt->list, 0) ? rt->list->position_length : 0;
    ASSERT_TRUE(start_at(rt->list, 0, nullptr, 0));
    rt->control = make_scan_file(fd_scanctl);
    OpenWorkFile& f = files.emplace_back();
    ASSERT_TRUE(fd_scantag(f.fd, KeyArray(f.keys), SegArray(f.segs), position_length));
    ASSERT_TRUE(fm_create(f.fd, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15)) << f.fd.status;
    rt->tags = f.fd.arb;
    add_column(kNameOffset, 16, 0);
    add_column(kCodeOffset, 4, 20);
  }

  // The CALL's arguments: the scan record and the display file.
  std::vector<CallArg> call_args() {
    return {CallArg{scan.data(), uint32_t(scan.size()), 1, 1, true}, CallArg{display_token(), 4, 1, 2, true}};
  }
  uint32_t populate() { return RT_POPULATE_SCAN(caller, call_args()); }
  uint32_t cleanup() { return RT_SCAN_CLEANUP(caller, call_args()); }

  // The display file's lines: "number mark text" with the text's trailing
  // blanks cut.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::vector<uint8_t> record(kDisplayLength);
    uint16_t length = 0;
    if (!start_at(display, 0, nullptr, 0)) return out;
    while (read_next_into(display, record.data(), kDisplayLength, &length)) {
      std::string text(reinterpret_cast<const char*>(record.data()) + 5, 80);
      text.erase(text.find_last_not_of(' ') + 1);
      out.push_back(std::to_string(get_u16(record.data(), 0)) + " " + char(record[4]) + " " + text);
    }
    return out;
  }
  // The number of tag records.
  size_t tag_count() {
    size_t n = 0;
    std::vector<uint8_t> record(64);
    uint16_t length = 0;
    if (!start_at(rt->tags, 0, nullptr, 0)) return 0;
    while (read_next_into(rt->tags, record.data(), uint16_t(record.size()), &length)) ++n;
    return n;
  }
  uint8_t state() const { return scan[scan_at::kState]; }
  uint16_t last_line() const { return get_u16(scan.data(), scan_at::kLastLine); }

  TempDataRoot root;
  CapturedReports reports;
  SavedGlobal<ProcessSeams> seams{process_seams};
  ProcessControl* target = nullptr;
  ProcessControl* scanner = nullptr;
  ProcessControl* caller = nullptr;
  std::vector<uint8_t> scan;
  std::deque<OpenWorkFile> files;
  arb* customers = nullptr;
  arb* display = nullptr;
  std::vector<uint8_t> display_buffer;
  ScanRuntime* rt = nullptr;
};

}  // namespace vorn::test
