// File records of the build and the references of file fields, on the
// small dictionary of the build fixture plus files of "TST": the record
// and control areas get their data-list entries once per file, a field of
// a file its occurrence's entry in the record area, and dictionary bytes
// that would index past the class tables are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/build_fixture.h"
#include "compiler/loader/compiled_process.h"
#include "compiler/loader/em_relocate.h"
#include "compiler/context/data_references.h"
#include "compiler/statements/statement_compiler.h"
#include "files/driver_interface/record_calls.h"
#include "core/file_description.h"
#include "dictionary/area_codes.h"

namespace vorn::test {
namespace {

constexpr uint32_t kCustRecord = 2000021;   // class 2, area 21
constexpr uint32_t kCustControl = 3000021;  // class 3, area 21

// A file whose control area has a class of its own from the limits.
LayoutRecord limits(std::string_view name, uint32_t serial, uint8_t row, uint8_t col) {
  return file_rec(name, serial).byte("own_control_class", '1').set("class_row_limit", row).set("class_col_limit", col);
}

class FileBuild : public Build {
 protected:
  void SetUp() override {
    Build::SetUp();
    LayoutRecord cust = file_rec("CUST", 21).set("record_area", kCustRecord).set("control_area", kCustControl);
    cust.set("stamp_roles", 8, 501);  // the element CUST NAME
    cust.byte("own_control_class", '1').set("class_row_limit", 2).set("class_col_limit", 3);
    ASSERT_TRUE(write_design_file(
        "TST", "01", fd_file,
        {cust, file_rec("BADROW", 23).set("class_row", 7), file_rec("BADLIMIT", 24).set("class_row_limit", 9),
         keyed("KEYED", 22, {511, 512}, {1, 4}), keyed("BADTYPE", 25, {521}, {1}),
         keyed("NOTHRU", 26, {531}, {1}), keyed("MISCOUNT", 27, {541}, {3}),
         keyed("TWIN", 28, {551}, {1}),
         // Control areas of their own class: limits as the dictionary
         // leaves them, 255 (-1) from the import of a system application.
         limits("LIM00", 40, 0, 0), limits("LIM33", 41, 3, 3), limits("LIMIMP", 42, 255, 255),
         limits("LIM34", 43, 3, 4), limits("LIM12", 44, 1, 2)}));
    ASSERT_TRUE(write_design_file(
        "TST", "01", fd_element,
        {file_field("CUST NAME", "CUST", kCustRecord, 10, 20, 3, 501),
         file_field("CUST CODE", "CUST", kCustRecord, 70, 4, 1, 502),
         file_field("LOST", "NOFILE", 23, 0, 4, 1, 503), file_field("KEYED F", "KEYED", 22, 0, 4, 1, 504),
         file_field("ROW F", "BADROW", 23, 0, 4, 1, 505), file_field("LIMIT F", "BADLIMIT", 24, 0, 4, 1, 506),
         file_field("BAD BYTE", "CUST", kCustRecord, 0, 4, 1, 507).set("file_byte", 9),
         // KEYED: key 0 one element; key 1 a group of a 2-occurrence
         // alpha field and an 8-byte date.
         key_field("KCODE", "KEYED", 1, 0, 6, 1, 1, 511).set("key_no", 0).byte("dups", '1').byte("order", '+'),
         key_field("KGRP", "KEYED", 1, 6, 18, 1, 0, 512).set("elem_class", 2).text("ref_name", "KDATE")
             .set("key_no", 1).byte("dups", ' ').set("key_kind", 2).byte("order", '-'),
         key_field("KALPHA", "KEYED", 1, 6, 5, 2, 2, 513).byte("order", '-'),
         key_field("KDATE", "KEYED", 6, 16, 8, 1, 4, 514).byte("order", '+'),
         key_field("KBAD", "BADTYPE", 2, 0, 4, 1, 1, 521),
         key_field("KNOTHRU", "NOTHRU", 1, 0, 4, 1, 0, 531).set("elem_class", 2).text("ref_name", "NOWHERE"),
         key_field("KMEMBER", "NOTHRU", 1, 0, 4, 1, 1, 532),
         key_field("KCOUNT", "MISCOUNT", 1, 0, 4, 1, 1, 541),
         key_field("TWCODE", "TWIN", 1, 0, 6, 1, 1, 551).set("key_no", 0).byte("dups", '1').byte("order", '+')}));
  }

  std::array<uint8_t, kCfi.size> cfi(std::string_view name8) {
    std::array<uint8_t, kCfi.size> out{};
    std::string key = "TST" + std::string(name8);
    key.resize(11, ' ');
    EXPECT_TRUE(read_by_key(p.fi_file, 0, reinterpret_cast<const uint8_t*>(key.data()), 11, out.data(), kCfi.size));
    return out;
  }
};

TEST_F(FileBuild, FileFieldReferencesItsRecordArea) {
  celem name, again, code;
  ASSERT_TRUE(pc_fld(p, "TST", name22("CUST NAME"), 2, name)) << p.status;
  ASSERT_TRUE(pc_fld(p, "TST", name22("CUST NAME"), 2, again));
  ASSERT_TRUE(pc_fld(p, "TST", name22("CUST CODE"), 1, code));
  EXPECT_EQ(name.kind(), kCelemFileField);
  EXPECT_EQ(name.occ_offset(), 30u) << "occurrence 2 of 20 bytes from offset 10";
  EXPECT_EQ(name.null_ref(), 1u) << "the file number";
  EXPECT_EQ(code.null_ref(), 1u) << "the same file, the same number";
  EXPECT_EQ(name.address(), again.address());
  EXPECT_EQ(em_count(p, "file_count"), 1u);
  // {ira, class, area, offset, length, type, owner}: the record area, the
  // control area, then each occurrence used.
  const auto list = data_list();
  ASSERT_EQ(list.size(), 4u);
  std::vector<std::vector<uint32_t>> entries;
  for (const auto& l : list) entries.push_back(entry(l));
  const std::vector<std::vector<uint32_t>> want = {{1, 2, 21, 0, 100, 0, 1},
                                                   {3, 2, 21, 30, 20, 0, 1},
                                                   {4, 2, 21, 70, 4, 0, 1},
                                                   {2, 3, 21, 0, 44, 1, 0}};
  EXPECT_EQ(entries, want);
  EXPECT_EQ(list[0][22], 0x10);
  EXPECT_EQ(list[0][23], 0x14);
  // The control area of its own class: row and column of at least 2.
  EXPECT_EQ(list[3][22], 0x20);
  EXPECT_EQ(list[3][23], 0x18);
}

TEST_F(FileBuild, FileRecordDescribesTheFile) {
  celem e;
  ASSERT_TRUE(pc_fld(p, "TST", name22("CUST NAME"), 1, e)) << p.status;
  const auto rec = cfi("CUST");
  const fdb fd = decode_fdb(std::span<const uint8_t, kFdbImageSize>(rec.data(), kFdbImageSize));
  EXPECT_EQ(std::string(fd.appl, 3), "TST");
  EXPECT_EQ(std::string(fd.name, 8), "CUST    ");
  EXPECT_EQ(std::string(fd.db, 3), "   ");
  EXPECT_EQ(fd.rec_len, 100u);
  EXPECT_EQ(fd.key_count, 0u);
  EXPECT_EQ(fd.options & 1u, 1u) << "the control area has its own class";
  EXPECT_EQ(get_u16(rec.data(), kCfi.field("file_no").offset), 1u);
  EXPECT_EQ(get_u32(rec.data(), kCfi.field("record_area").offset), kCustRecord);
  EXPECT_EQ(get_u32(rec.data(), kCfi.field("control_area").offset), kCustControl);
  EXPECT_EQ(get_u32(rec.data(), kCfi.field("record_ref").offset), 1u);
  EXPECT_EQ(get_u32(rec.data(), kCfi.field("control_ref").offset), 2u);
  EXPECT_EQ(rec[kCfi.field("control_class").offset], area_class(2, 3));
  EXPECT_EQ(static_cast<int32_t>(get_u32(rec.data(), kCfi.field("offset_172").offset)), 10);
  EXPECT_EQ(static_cast<int32_t>(get_u32(rec.data(), kCfi.field("offset_176").offset)), -1);
  // The control area's reference comes back from the record, not anew.
  EXPECT_EQ(pc_get_ira(p, "TST", kCustControl, kDlfControl, 0), 2u);
}

TEST_F(FileBuild, FileFieldsThatCannotBeCompiled) {
  struct Case {
    const char* field;
    uint32_t status;
  };
  const Case cases[] = {
      {"LOST", kMsgFileNotFound},
      {"ROW F", kMsgNotCompilable},     // FILE class row 7 is past the class table
      {"LIMIT F", kMsgNotCompilable},   // FILE control-class row 9 is past the area class table
      {"BAD BYTE", kMsgNotCompilable},  // ELEMENT file byte 9 is past the class table
      {"NO SUCH", kMsgFieldNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    p.status = 0;
    celem e;
    EXPECT_FALSE(pc_fld(p, "TST", name22(c.field), 1, e));
    EXPECT_EQ(p.status, c.status);
  }
  EXPECT_EQ(data_list().size(), 0u);
  EXPECT_EQ(em_count(p, "file_count"), 0u);
}

// {field number, offset, length, type, order}
std::vector<uint32_t> seg(const key_seg& s) { return {s.fld_no, s.offset, s.length, s.type, s.order}; }

TEST_F(FileBuild, KeysBecomeKeyAndSegmentArrays) {
  std::array<uint8_t, kCap.size> cap;
  ASSERT_TRUE(pc_ap(p, "TST", cap));
  std::array<uint8_t, kCfi.size> rec;
  ASSERT_TRUE(pc_fi(p, cap, "KEYED   ", rec)) << p.status << (reports.count() ? reports.texts()[0] : "");
  FdbRefs refs;
  const fdb fd = decode_fdb(std::span<const uint8_t, kFdbImageSize>(rec.data(), kFdbImageSize), &refs);
  EXPECT_EQ(fd.key_count, 2u);
  EXPECT_EQ(refs.keys, 1u);
  const uint8_t* kd = fm_read_addr(p.kd_file, 1);
  ASSERT_NE(kd, nullptr);
  ASSERT_EQ(p.kd_file->record_length, 2 * kKdbImageSize);
  uint32_t segs_ref[2] = {};
  const kdb k0 = decode_kdb(std::span<const uint8_t, kKdbImageSize>(kd, kKdbImageSize), &segs_ref[0]);
  const kdb k1 = decode_kdb(std::span<const uint8_t, kKdbImageSize>(kd + kKdbImageSize, kKdbImageSize), &segs_ref[1]);
  // {key number, order, flags, segments}: duplicates '1' with the primary
  // bit; blank duplicates with key kind 2.
  EXPECT_EQ((std::vector<uint32_t>{k0.key_no, k0.order, k0.flags, k0.seg_count}),
            (std::vector<uint32_t>{0, '+', 1 | 4, 1}));
  EXPECT_EQ((std::vector<uint32_t>{k1.key_no, k1.order, k1.flags, k1.seg_count}),
            (std::vector<uint32_t>{1, '-', 17 | 2, 4}));
  EXPECT_EQ(segs_ref[0], 1u);
  EXPECT_EQ(segs_ref[1], 1u);
  const uint8_t* sd = fm_read_addr(p.sd_file, 1);
  ASSERT_NE(sd, nullptr);
  ASSERT_EQ(p.sd_file->record_length, 5 * kKeySegImageSize);
  std::vector<std::vector<uint32_t>> segs;
  for (uint32_t i = 0; i < 5; ++i)
    segs.push_back(seg(decode_key_seg(
        std::span<const uint8_t, kKeySegImageSize>(sd + i * kKeySegImageSize, kKeySegImageSize))));
  const std::vector<std::vector<uint32_t>> want = {{1, 0, 6, kSegChars, '+'},
                                                   {2, 6, 5, kSegChars, '-'},
                                                   {3, 11, 5, kSegChars, '-'},
                                                   {4, 16, 4, kSegBinary, '+'},
                                                   {5, 20, 4, kSegBinary, '+'}};
  EXPECT_EQ(segs, want);
}

// Relocation gives the file its key array in memory, each key pointing at
// its own run of the one segment array; a key array record that is not
// there refuses the process.
TEST_F(FileBuild, RelocationGivesEachKeyItsRunOfSegments) {
  std::array<uint8_t, kCap.size> cap;
  ASSERT_TRUE(pc_ap(p, "TST", cap));
  std::array<uint8_t, kCfi.size> rec;
  ASSERT_TRUE(pc_fi(p, cap, "KEYED   ", rec));
  CompiledProcess em;
  ASSERT_TRUE(adopt_build(p, em));
  std::string fault;
  ASSERT_TRUE(relocate(em, "01", fault)) << fault;
  ASSERT_EQ(em.reloc.files.size(), 1u);
  const RelocatedFile& file = em.reloc.files[0];
  ASSERT_EQ(file.keys.size(), 2u);
  ASSERT_EQ(file.segs.size(), 5u);
  EXPECT_EQ(file.keys[0].segs, &file.segs[0]);
  EXPECT_EQ(file.keys[1].segs, &file.segs[1]);
  EXPECT_EQ(file.keys[1].seg_count, 4u);
  EXPECT_EQ(file.keys[1].segs[3].offset, 20u);

  // The file record's key array named by a record number "KD" lacks.
  arb* fi = em.sub(SubFile::FI);
  uint8_t held[kCfi.size];
  ASSERT_TRUE(read_by_key(fi, 0, reinterpret_cast<const uint8_t*>("TSTKEYED   "), 11, held, kCfi.size,
                          arb_mode::kHold));
  put_u32(held, cfi_fdb_field("keys_ref").offset, 7);
  ASSERT_TRUE(rewrite_from(fi, held, kCfi.size));
  EXPECT_FALSE(relocate(em, "01", fault));
  EXPECT_EQ(fault, "bad kdb read");
  EXPECT_TRUE(em.reloc.files.empty());
}

TEST_F(FileBuild, KeysThatCannotBeBuilt) {
  struct Case {
    const char* file;
    const char* report;
  };
  const Case cases[] = {
      {"BADTYPE ", "pc_fi() inv key segment"},
      {"NOTHRU  ", "pc_fi() group thru not found"},
      {"MISCOUNT", "pc_fi() key 0 has 1 segments, the file says 3"},
  };
  std::array<uint8_t, kCap.size> cap;
  ASSERT_TRUE(pc_ap(p, "TST", cap));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    reports.clear();
    std::array<uint8_t, kCfi.size> rec;
    EXPECT_FALSE(pc_fi(p, cap, c.file, rec));
    EXPECT_TRUE(reports.contains(c.report));
  }
  EXPECT_EQ(em_count(p, "file_count"), 0u);
  EXPECT_EQ(em_count(p, "key_array_count"), 0u);
}

TEST_F(FileBuild, NewCopyOfARestructureIsInItsOwnDirectory) {
  write_appl("0DN", "01");
  ASSERT_TRUE(write_design_file("0DN", "01", fd_file, {file_rec("NEWCOPY", 31)}));
  ASSERT_TRUE(write_design_file("0DN", "01", fd_element, {file_field("N F", "NEWCOPY", 31, 0, 4, 1, 701)}));
  std::array<uint8_t, kCap.size> cap;
  ASSERT_TRUE(pc_ap(p, "0DN", cap));
  std::array<uint8_t, kCfi.size> rec;
  ASSERT_TRUE(pc_fi(p, cap, "NEWCOPY ", rec)) << p.status;
  const fdb fd = decode_fdb(std::span<const uint8_t, kFdbImageSize>(rec.data(), kFdbImageSize));
  EXPECT_EQ(fd.dir_kind, kDirNewdata);
  EXPECT_EQ(std::string(fd.appl, 3), "0DN");
}

TEST_F(FileBuild, ApplicationWithoutFileFile) {
  ASSERT_TRUE(write_design_file("0LA", "00", fd_element, {file_field("PDF F", "PDF0", 4000009, 0, 4, 1, 601)}));
  celem e;
  EXPECT_FALSE(pc_fld(p, "0LA", name22("PDF F"), 1, e));
  EXPECT_EQ(p.status, kMsgNoFileFile);
}

TEST_F(FileBuild, ControlAreaOfItsOwnClassTakesItsClassFromTheLimits) {
  // {file, control class (cfi 102), class byte 1, class byte 2}: each limit
  // raised to 2 when below 3; a limit past the tables gives byte 0.
  struct Case {
    const char* file;
    uint8_t control_class, class1, class2;
  };
  const Case cases[] = {
      {"LIM00   ", 0, 0x20, 0x14},
      {"LIM12   ", static_cast<uint8_t>(area_class(1, 2)), 0x20, 0x14},
      {"LIM33   ", static_cast<uint8_t>(area_class(3, 3)), 0x40, 0x18},
      {"LIM34   ", 0, 0x40, 0x00},
      {"LIMIMP  ", 0, 0x20, 0x14},  // 255 is -1: compiled, not refused
      {"CUST    ", static_cast<uint8_t>(area_class(2, 3)), 0x20, 0x18},
      {"KEYED   ", 0, 0x10, 0x12},    // no class of its own: class 1's bytes
  };
  std::array<uint8_t, kCap.size> cap;
  ASSERT_TRUE(pc_ap(p, "TST", cap));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::array<uint8_t, kCfi.size> rec;
    ASSERT_TRUE(pc_fi(p, cap, c.file, rec)) << p.status;
    EXPECT_EQ(rec[kCfi.field("control_class").offset], c.control_class);
    const uint32_t control_ref = get_u32(rec.data(), kCfi.field("control_ref").offset);
    bool found = false;
    for (const auto& e : data_list()) {
      if (entry(e)[0] != control_ref) continue;
      found = true;
      EXPECT_EQ(e[20], kDlfControl);
      EXPECT_EQ(e[22], c.class1);
      EXPECT_EQ(e[23], c.class2);
    }
    EXPECT_TRUE(found);
  }
}

TEST_F(FileBuild, AFileRecordThatCannotBeWrittenLeavesNothingBehind) {
  std::array<uint8_t, kCap.size> cap;
  ASSERT_TRUE(pc_ap(p, "TST", cap));
  std::array<uint8_t, kCfi.size> rec;
  ASSERT_TRUE(pc_fi(p, cap, "CUST    ", rec));
  // TWIN's file record cannot be written (the file refuses writes, out of
  // space), after TWIN's number and the data-list entries of both its areas
  // were made.
  static arb* refused = nullptr;
  static RecordCalls calls;
  refused = p.fi_file;
  calls = record_calls;
  record_calls.write = [](arb* access) {
    if (access != refused) return calls.write(access);
    access->status = kFmWriteFailed;  // out of space
    return false;
  };
  const auto list_before = data_list();
  std::array<uint8_t, kCap.size> cap_before;
  ASSERT_TRUE(pc_ap(p, "TST", cap_before));
  reports.clear();
  EXPECT_FALSE(pc_fi(p, cap, "TWIN    ", rec));
  record_calls = calls;
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"cfi write failed - 200380"});
  EXPECT_EQ(data_list(), list_before);
  EXPECT_EQ(em_count(p, "data_list_count"), list_before.size());
  EXPECT_EQ(em_count(p, "file_count"), 1u);
  // TWIN's key arrays stay, referred to by nothing.
  EXPECT_EQ(em_count(p, "key_array_count"), 1u);
  std::array<uint8_t, kCap.size> cap_after;
  ASSERT_TRUE(pc_ap(p, "TST", cap_after));
  EXPECT_EQ(cap_after, cap_before) << "the highest area numbers are back";
  // What comes next is numbered as if TWIN had never been tried.
  reports.clear();
  ASSERT_TRUE(pc_fi(p, cap, "KEYED   ", rec)) << (reports.count() ? reports.texts()[0] : "");
  EXPECT_EQ(get_u16(rec.data(), kCfi.field("file_no").offset), 2u);
  EXPECT_EQ(get_u32(rec.data(), kCfi.field("record_ref").offset), list_before.size() + 1);
  FdbRefs refs;
  decode_fdb(std::span<const uint8_t, kFdbImageSize>(rec.data(), kFdbImageSize), &refs);
  EXPECT_EQ(refs.keys, 2u);
}

}  // namespace
}  // namespace vorn::test
