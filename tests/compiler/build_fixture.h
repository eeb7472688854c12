// A build on a small dictionary written to a temporary data root:
// application "TST" (version "01") with an APPL record and work fields,
// and system fields of "0LA"; helpers read the data list back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/code_fixture.h"
#include "compiler/context/data_references.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"
#include "support/design_builders.h"

namespace vorn::test {


// Every record of an open file in its key order (each as long as it is).
using Records = std::vector<std::vector<uint8_t>>;
inline Records all_records(arb* file) {
  Records out;
  if (!file || !start_at(file, 0, nullptr, 0)) return out;
  std::vector<uint8_t> rec(32767);
  uint16_t length = 0;
  while (read_next_into(file, rec.data(), static_cast<uint16_t>(rec.size()), &length))
    out.emplace_back(rec.begin(), rec.begin() + length);
  return out;
}

inline std::string name22(std::string_view n) {
  std::string s(n);
  s.resize(22, ' ');
  return s;
}

// A work field: type, length, occurrences, area code, element offset.
inline LayoutRecord work_field(std::string_view name, uint8_t type, uint16_t length, uint16_t occurs, uint32_t area,
                        uint16_t offset = 0) {
  LayoutRecord r = design_element(name, type, length, area);
  r.byte("work_field", '1').set("occurs", occurs).set("area_code", area).set("offset", offset);
  return r;
}

// A field of file `file` in its record area.
inline LayoutRecord file_field(std::string_view name, std::string_view file, uint32_t area, uint16_t offset,
                        uint16_t length, uint16_t occurs, uint32_t serial) {
  LayoutRecord r = design_element(name, 1, length, serial);
  r.byte("work_field", '0').text("file_name", file).set("area_code", area).set("offset", offset);
  r.set("occurs", occurs).set("file_byte", 1).set("class_col", 2).set("class_row", 1);
  return r;
}

// A file of 100-byte records with the class bytes of its fields.
inline LayoutRecord file_rec(std::string_view name, uint32_t serial) {
  LayoutRecord r = design_file(name, 2, serial);
  r.set("rec_len", 100).set("file_byte", 1).set("class_col", 2).set("class_row", 1);
  return r;
}

// A field of a file's key: data type, offset, length, occurrences, field
// number in the record; element number `serial`.
inline LayoutRecord key_field(std::string_view name, std::string_view file, uint8_t type, uint16_t offset,
                       uint16_t length, uint16_t occurs, uint16_t fld_no, uint32_t serial) {
  LayoutRecord r = file_field(name, file, 22, offset, length, occurs, serial);
  r.set("data_type", type).set("fld_no", fld_no);
  return r;
}

// A file whose keys are the elements numbered `elements`, with the
// segment counts `segs`.
inline LayoutRecord keyed(std::string_view name, uint32_t serial, std::vector<uint32_t> elements,
                   std::vector<uint8_t> segs) {
  LayoutRecord r = file_rec(name, serial).set("key_count", elements.size());
  for (uint32_t i = 0; i < elements.size(); ++i) r.set("key_elements", i, elements[i]).set("key_segs", i, segs[i]);
  return r;
}

class Build : public DesignRootTest {
 protected:
  void SetUp() override {
    DesignRootTest::SetUp();
    write_appl("TST", "01");
    LayoutRecord amount = work_field("AMOUNT", 5, 4, 1, 2000011);
    amount.set("digits", 7).set("decimals", 2).byte("signed", '1');
    amount.text("null_value", "-1");
    ASSERT_TRUE(write_design_file("TST", "01", fd_element,
                                  {work_field("NAME", 1, 10, 5, 1000007, 20), amount,
                                   work_field("CODE", 1, 6, 1, 3000005).set("role", 1).text("class_col", "")
                                       .set("file_byte", 2).set("class_col", 3).set("class_row", 1)}));
    LayoutRecord n1 = work_field("N1", 5, 2, 1, 4000001);
    LayoutRecord alt = work_field("ALTERNATE IMAGE NUMBER", 5, 2, 1, 4000002);
    LayoutRecord p2 = work_field("P2", 8, 3, 1, 4000003);
    ASSERT_TRUE(write_design_file("0LA", "00", fd_element, {n1, alt, p2}));
    std::memcpy(p.application, "TST", 3);
    std::memcpy(p.version, "01", 2);
    ASSERT_TRUE(pc_open_work_files(p, ctl.sys_level));
    ASSERT_TRUE(sc_code_start(p.stmt, ctl.sys_level));
  }

  static void write_appl(std::string_view appl, std::string_view ver) {
    SysFileDesc d;
    ASSERT_TRUE(fd_appl(d.fd, KeyArray(d.keys), SegArray(d.segs)));
    ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn, 15, 15));
    LayoutRecord r(kAppl);
    r.text("appl", appl).text("ver", ver).set("dict_stamp", 0, 5).set("dict_stamp", 1, 6);
    ASSERT_TRUE(write_from(d.fd.arb, r.data(), static_cast<uint16_t>(r.size())));
    ASSERT_TRUE(fm_close(d.fd.arb, 0));
  }

  // A field operand of a statement's operand area (30 bytes, then the rest
  // of the area blank).
  static std::vector<uint8_t> operand(std::string_view appl, std::string_view name, uint16_t occ = 0,
                                      uint16_t occ_kind = 2) {
    std::vector<uint8_t> o(64, ' ');
    put_u16(o.data(), 0, occ);
    put_u16(o.data(), 2, occ_kind);
    std::memcpy(o.data() + 4, appl.data(), appl.size());
    std::memcpy(o.data() + 7, name.data(), name.size());
    return o;
  }

  std::vector<uint8_t> constant_record(uint32_t number) {
    const uint8_t* r = fm_read_addr(p.cn_file, number);
    return r ? std::vector<uint8_t>(r, r + p.cn_file->record_length) : std::vector<uint8_t>{};
  }

  std::vector<std::vector<uint8_t>> data_list() {
    std::vector<std::vector<uint8_t>> out;
    if (!start_at(p.dlf_file, 0, nullptr, 0)) return out;
    std::vector<uint8_t> rec(kDlf.size);
    uint16_t length = 0;
    while (read_next_into(p.dlf_file, rec.data(), static_cast<uint16_t>(rec.size()), &length)) out.push_back(rec);
    return out;
  }
  // {ira, class, area, offset, length, type, owner kind}
  static std::vector<uint32_t> entry(const std::vector<uint8_t>& e) {
    return {get_u32(e.data(), 16), e[0],  get_u32(e.data(), 4), get_u32(e.data(), 8), get_u32(e.data(), 12),
            e[20],                 e[21]};
  }

  pc p;
};

}  // namespace vorn::test
