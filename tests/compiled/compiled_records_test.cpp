// The layout tables of the compiled process's records against its file
// descriptions and against the offsets other records give for the same
// bytes: two tables that describe one byte the same way, so that a slip in
// either shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "compiled/em_files.h"
#include "core/file_description.h"
#include "core/process_request.h"

namespace vorn::test {
namespace {

// The field of `layout` a key segment covers: a field at the segment's
// offset and of its length, text for an alpha segment and an integer for a
// binary one. A segment inside an opaque block whose own table is known
// (the fdb image of a file record, the request of a child) is looked up in
// that table. Empty when none fits.
std::string covering_field(const RecordLayout& layout, const key_seg& seg) {
  struct Block {
    std::string_view name;
    const RecordLayout* inner;
  };
  static const Block kBlocks[] = {{"fdb", &kFdbImage}, {"request", &kInvocReq}};
  for (const FieldLayout& f : layout.fields) {
    if (seg.offset < f.offset || seg.offset >= f.end()) continue;
    if (f.kind == FieldKind::bytes) {
      for (const Block& b : kBlocks)
        if (b.name == f.name) {
          key_seg inner = seg;
          inner.offset = static_cast<uint16_t>(seg.offset - f.offset);
          const std::string found = covering_field(*b.inner, inner);
          return found.empty() ? "" : std::string(f.name) + "." + found;
        }
      return "";
    }
    const bool text = f.kind == FieldKind::text;
    if (f.offset != seg.offset || f.length != seg.length || text != (seg.type == kSegChars)) return "";
    return std::string(f.name);
  }
  return "";
}

TEST(CompiledRecordLayouts, EveryKeySegmentIsAFieldOfItsRecord) {
  size_t laid_out = 0;
  for (const WorkFileSpec& spec : kWorkFiles) {
    if (spec.layout.size == 0) continue;
    ++laid_out;
    SCOPED_TRACE(std::string(spec.module) + "/" + std::string(spec.name));
    WorkFileDesc d;
    ASSERT_TRUE(describe_work_file(spec, d.fd, d.keys, d.segs));
    for (uint8_t k = 0; k < d.fd.key_count; ++k)
      for (uint8_t s = 0; s < d.fd.keys[k].seg_count; ++s) {
        const key_seg& g = d.fd.keys[k].segs[s];
        // Key 2 of the field records is on the scan byte, which only the
        // file-field form has.
        const RecordLayout& layout = spec.name == "FL" && k == 2 && s == 2 ? kCfldFile : spec.layout;
        EXPECT_NE(covering_field(layout, g), "")
            << "key " << int(k) << " segment at " << g.offset << " length " << g.length;
      }
  }
  // Only the constants ("CN") and the key and segment arrays ("KD", "SD",
  // runs of kdb and key-segment images) are without a record table.
  EXPECT_EQ(laid_out, kWorkFiles.size() - 3);
  const char* without[] = {"CN", "KD", "SD"};
  for (const char* name : without) EXPECT_EQ(work_file_spec("EM", name)->layout.size, 0u) << name;
}

// Blocks nested in the compiled records, at the absolute offsets the
// record formats give for the same bytes.
TEST(CompiledRecordLayouts, NestedBlocksAtTheirRecordOffsets) {
  struct Case {
    const char* what;
    FieldLayout field;
    uint32_t offset;
    uint32_t length;
  } cases[] = {
      {"item: the field's reference", citm_cnv_field("value_ref"), 12, 4},
      {"item: its type-2 copy", citm_cnv_field("value_alt_ref"), 16, 4},
      {"item: data type", citm_cnv_field("data_type"), 30, 1},
      {"item: display rows", citm_cnv_field("rows"), 36, 4},
      {"item: display columns", citm_cnv_field("columns"), 40, 4},
      {"item: conversion status", citm_cnv_field("status"), 180, 4},
      {"item: change word", citm_cnv_field("change"), 200, 4},
      {"item: the copy again, for key 2", kCitm.field("copy_ref"), 276, 4},
      {"control block: first date stamp", em_date_stamp_field(0, "offset"), 144, 4},
      {"control block: its type", em_date_stamp_field(0, "data_type"), 148, 1},
      {"control block: its mask", em_date_stamp_field(0, "mask"), 154, 60},
      {"control block: its last byte", em_date_stamp_field(0, "compiled"), 217, 1},
      {"control block: second date stamp", em_date_stamp_field(1, "offset"), 220, 4},
      {"control block: its length", em_date_stamp_field(1, "length"), 226, 2},
      {"control block: its mask", em_date_stamp_field(1, "mask"), 230, 60},
      {"control block: its element bytes", em_date_stamp_field(1, "element_bytes"), 290, 2},
      {"child: argument text (key 3)", cchld_request_field("argument"), 62, 4},
      {"child: key number of the passed fields", cchld_request_field("pcf_key"), 85, 1},
      {"child: number of moves", cchld_request_field("passed_count"), 124, 4},
      {"child: constant of the entries", cchld_request_field("passed_targets"), 128, 4},
      {"child: constant of the moves", cchld_request_field("passed_sources"), 132, 4},
      {"child: bytes passed", cchld_request_field("passed_length"), 136, 4},
      {"child: complete-key flag", cchld_request_field("read_only"), 144, 1},
      {"child: destination application", cchld_request_field("source_appl"), 145, 3},
      {"child: destination area", cchld_request_field("source_area"), 148, 4},
      {"child: result word", cchld_request_field("proc_result"), 152, 4},
      {"file: access byte", cfi_fdb_field("access"), 46, 1},
      {"file: key array's record number", cfi_fdb_field("keys_ref"), 28, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.field.offset, c.offset) << c.what;
    EXPECT_EQ(c.field.span(), c.length) << c.what;
  }
  // The stamp table ends where the key texts begin.
  EXPECT_EQ(kEmControl.field("stamp_152_length").end(), kEmControl.field("primary_key_texts").offset);
}

// The item's sum fields sit in bytes of its conversion block that the
// block does not use.
TEST(CompiledRecordLayouts, ItemSumFieldsInsideTheConversionBlock) {
  const FieldLayout sum = kCitm.field("sum_or_ref");
  const FieldLayout occurrence = kCitm.field("total_occurrence");
  EXPECT_EQ(sum.offset, 192u);
  EXPECT_EQ(occurrence.offset, 196u);
  for (const FieldLayout& f : kCnvImage.fields) {
    const uint32_t start = kCitmCnv.offset + f.offset;
    const bool overlaps = start < occurrence.end() && start + f.span() > sum.offset;
    EXPECT_FALSE(overlaps) << f.name;
  }
}

}  // namespace
}  // namespace vorn::test
