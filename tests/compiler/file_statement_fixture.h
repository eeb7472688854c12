// Data files of "TST" for the file statements, on the compile-and-run
// fixture:
//
//   CUST     keyed disk file (organisation 3), 100-byte records:
//              CUST NO      binary 4 at 0, key 0
//              CUST NAME    alpha 20 at 4, key 1 (duplicates)
//              CUST GRP     a group (type 2, three member slots) through
//                           CUST REGION: CUST CITY 24 (10), a header, CUST ZIP
//                           40 (5), CUST REGION 50 (3)
//              CUST NOTE    alpha 10 at 60, no key
//              CUST PLACE   a group key (type 2, two members, key 2,
//                           duplicates) through CUST TOWN: CUST AREA 70 (2),
//                           CUST TOWN 80 (8)
//              CUST RANK    binary 2 at 90, key 3 (duplicates): shorter than
//                           the 4-byte number a constant compiles into
//   MEMCUST  the same as a memory file
//   NUMBERED records by number (organisation 2): NUM TEXT alpha 10 at 0
//   VARNUM   the same with variable-length records
//   SINGLE   one record (organisation 1): SINGLE TEXT alpha 10 at 0
//   ODDKIND  a file of storage kind 3
// and work fields RECNO (binary 4), RECTEXT (alpha 6), RECNAME (alpha 24,
// longer than the name key) and RECFIRST (alpha 1); "0LA" has the
// field SCANOPT FI NAM and the file OLDPATH, "0DO" the old copy OLDCUST.
// A group's length is its members' total, as the dictionary compile makes
// it, so that a key gathered from the members is exactly the file's key (a
// longer one would reach into the primary-key part a native index appends
// to a key with duplicates). CUST can be created on disk: it has its directory entry in database DB1,
// the process's database (add_disk_directory).
#pragma once

#include <tuple>

#include "compiler/build_fixture.h"
#include "interpreter/compile_and_run_fixture.h"

namespace vorn::test {

// A field of a file of "TST": its record area is the file's serial, its
// control area 1000000 more (design_file).
inline LayoutRecord data_field(std::string_view name, std::string_view file, uint32_t file_serial, uint8_t type,
                               uint16_t offset, uint16_t length, uint32_t elem_no) {
  LayoutRecord r = file_field(name, file, file_serial, offset, length, 1, elem_no);
  r.set("data_type", type).set("length", length).set("key_kind", 255).set("key_no", 255);
  if (type == 5) r.set("digits", 9).byte("signed", '1');
  return r;
}

inline LayoutRecord data_file(std::string_view name, uint32_t serial, uint8_t org, uint8_t kind = 1) {
  LayoutRecord r = design_file(name, org, serial);
  r.set("rec_len", 100).set("storage_kind", kind).set("file_byte", 1).set("class_col", 2).set("class_row", 1);
  return r;
}

class FileStatementTest : public CompileAndRun {
 protected:
  static constexpr uint32_t kCust = 31, kMemCust = 32, kNumbered = 33, kVarNum = 34, kSingle = 35, kOddKind = 36;

  void SetUp() override {
    CompileAndRun::SetUp();
    std::vector<LayoutRecord> files = {
        keyed_file("CUST", kCust, 1), keyed_file("MEMCUST", kMemCust, 2), data_file("NUMBERED", kNumbered, 2),
        data_file("VARNUM", kVarNum, 2).text("var_len", "1"), data_file("SINGLE", kSingle, 1),
        data_file("ODDKIND", kOddKind, 3, 3)};
    ASSERT_TRUE(write_design_file("TST", "01", fd_file, files));
    std::vector<LayoutRecord> elements = {
        work_field("RECNO", 5, 4, 1, 5000001).set("digits", 9).byte("signed", '1'),
        work_field("RECTEXT", 1, 6, 1, 5000002),
        work_field("RECNAME", 1, 24, 1, 5000003),
        work_field("RECFIRST", 1, 1, 1, 5000004),
        data_field("NUM TEXT", "NUMBERED", kNumbered, 1, 0, 10, 701),
        data_field("VAR TEXT", "VARNUM", kVarNum, 1, 0, 10, 711),
        data_field("SINGLE TEXT", "SINGLE", kSingle, 1, 0, 10, 721),
        data_field("ODD TEXT", "ODDKIND", kOddKind, 1, 0, 10, 731)};
    for (const auto& [prefix, file, serial, first] :
         {std::tuple{"CUST", "CUST", kCust, 601u}, std::tuple{"MEM", "MEMCUST", kMemCust, 651u}})
      for (LayoutRecord& r : customer_fields(prefix, file, serial, first)) elements.push_back(r);
    ASSERT_TRUE(write_design_file("TST", "01", fd_element, elements));
    ASSERT_TRUE(write_design_file("0LA", "00", fd_file, {data_file("OLDPATH", 41, 1)}));
    ASSERT_TRUE(add_system_records(fd_appl, {design_appl("0DO", "01").set("dict_stamp", 0, 5).set("dict_stamp", 1, 6)}));
    ASSERT_TRUE(write_design_file("0DO", "01", fd_file, {keyed_file("OLDCUST", 42, 1)}));
    ASSERT_TRUE(write_design_file("0DO", "01", fd_element,
                                  {data_field("OLD NO", "OLDCUST", 42, 5, 0, 4, 801).set("key_kind", 0).set("key_no", 0)
                                       .byte("dups", '0').byte("order", '+').set("fld_no", 1)}));
    std::vector<std::vector<uint8_t>> system;
    ASSERT_TRUE(read_design_file("0LA", "00", fd_element, system));
    std::vector<LayoutRecord> fields;
    for (auto& r : system) fields.emplace_back(kElement, std::move(r));
    fields.push_back(work_field("SCANOPT FI NAM", 1, 8, 1, 4000020));
    fields.push_back(data_field("OLD FI NAM", "OLDPATH", 41, 1, 9, 8, 811));
    ASSERT_TRUE(write_design_file("0LA", "00", fd_element, fields));
    add_disk_directory();
  }

  // What creating and opening CUST on disk needs: its directory entry in
  // database DB1, made the process's database, and what the file manager
  // reads when it makes a data file's STRUCT file (the directory entries of
  // the FILE, INITIAL and ELEMENT design files of "TST" "01", and their
  // structure stamps in the FILE file of "0AD").
  void add_disk_directory() {
    constexpr uint32_t kDesignStamp[2] = {5, 6};
    std::vector<LayoutRecord> entries = {design_sysdir("DB1", "TST", "  ", "CUST")}, designs;
    for (const char* design : {"FILE", "INITIAL", "ELEMENT"}) {
      entries.push_back(design_sysdir("   ", "TST", "01", design)
                            .set("struct_stamp", 0, kDesignStamp[0])
                            .set("struct_stamp", 1, kDesignStamp[1]));
      designs.push_back(
          design_file(design, 3).set("struct_stamp", 0, kDesignStamp[0]).set("struct_stamp", 1, kDesignStamp[1]));
    }
    ASSERT_TRUE(add_system_records(fd_sysdir, entries));
    ASSERT_TRUE(write_design_file("0AD", "00", fd_file, designs));
    ASSERT_TRUE(write_design_file("TST", "01", fd_initial, {}));
    ASSERT_TRUE(add_system_records(fd_database, {LayoutRecord(kDatabase).text("db", "DB1")}));
    std::memcpy(process.database, "DB1", 3);
  }

  // A keyed file whose key is its first element (for the customer files
  // also the second, the group key of two members and the rank).
  static LayoutRecord keyed_file(std::string_view name, uint32_t serial, uint8_t kind) {
    const bool customer = name != "OLDCUST";
    const uint32_t first = name == "CUST" ? 601 : name == "MEMCUST" ? 651 : 801;
    LayoutRecord r = data_file(name, serial, 3, kind).set("key_count", customer ? 4 : 1);
    r.set("key_elements", 0, first).set("key_segs", 0, 1);
    if (customer) {
      r.set("key_elements", 1, first + 1).set("key_segs", 1, 1);
      r.set("key_elements", 2, first + 8).set("key_segs", 2, 2);
      r.set("key_elements", 3, first + 11).set("key_segs", 3, 1);
    }
    return r;
  }

  static std::vector<LayoutRecord> customer_fields(std::string_view prefix, std::string_view file, uint32_t serial,
                                                   uint32_t first) {
    const std::string p(prefix);
    LayoutRecord no = data_field(p + " NO", file, serial, 5, 0, 4, first);
    no.set("key_kind", 0).set("key_no", 0).byte("dups", '0').byte("order", '+').set("fld_no", 1);
    LayoutRecord name = data_field(p + " NAME", file, serial, 1, 4, 20, first + 1);
    name.set("key_kind", 1).set("key_no", 1).byte("dups", '1').byte("order", '+').set("fld_no", 2);
    LayoutRecord group = data_field(p + " GRP", file, serial, 2, 24, 18, first + 2);
    group.set("elem_class", 2).text("ref_name", p + " REGION").set("fld_no", 3);
    LayoutRecord header = data_field(p + " HDR", file, serial, 1, 40, 13, first + 4);
    header.set("elem_class", 3);
    LayoutRecord place = data_field(p + " PLACE", file, serial, 2, 70, 10, first + 8);
    place.set("elem_class", 2).text("ref_name", p + " TOWN").set("fld_no", 2);
    place.set("key_kind", 1).set("key_no", 2).byte("dups", '1').byte("order", '+');
    LayoutRecord rank = data_field(p + " RANK", file, serial, 5, 90, 2, first + 11);
    rank.set("digits", 5).set("key_kind", 1).set("key_no", 3).byte("dups", '1').byte("order", '+').set("fld_no", 4);
    return {no, name, group, data_field(p + " CITY", file, serial, 1, 24, 10, first + 3), header,
            data_field(p + " ZIP", file, serial, 1, 40, 5, first + 5),
            data_field(p + " REGION", file, serial, 1, 50, 3, first + 6),
            data_field(p + " NOTE", file, serial, 1, 60, 10, first + 7), place,
            data_field(p + " AREA", file, serial, 1, 70, 2, first + 9),
            data_field(p + " TOWN", file, serial, 1, 80, 8, first + 10), rank};
  }

  // A file statement of event point ep: application and file name, then
  // option bytes at 99 and on; the rest of the operands blank.
  static Stmt file_stmt(uint8_t ep, uint32_t number, uint16_t verb, std::string_view file,
                        std::initializer_list<uint8_t> options = {}, std::string_view appl = "TST") {
    Stmt s(ep, number, verb);
    s.text(88, appl).text(91, std::string(file) + std::string(8 - file.size(), ' '));
    s.text(99, std::string(kStmt.size - 99, ' '));
    uint32_t at = 99;
    for (uint8_t o : options) s.byte(at++, o);
    return s;
  }

  // A constant record of the compile.
  std::vector<uint8_t> constant_record(uint32_t number) {
    const uint8_t* r = fm_read_addr(p.cn_file, number);
    return r ? std::vector<uint8_t>(r, r + p.cn_file->record_length) : std::vector<uint8_t>{};
  }

  // The compiled file record of a file.
  std::array<uint8_t, kCfi.size> cfi(std::string_view appl, std::string_view name) {
    std::array<uint8_t, kCfi.size> out{};
    std::string key = std::string(appl) + std::string(name);
    key.resize(11, ' ');
    EXPECT_TRUE(read_by_key(p.fi_file, 0, reinterpret_cast<const uint8_t*>(key.data()), 11, out.data(), kCfi.size))
        << name;
    return out;
  }
};

}  // namespace vorn::test
