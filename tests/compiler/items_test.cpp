// The item step of the process build on a temporary data root: ITEM records
// of application "TST" on an image become compiled items, their character
// records (split against the image's characteristics), the code of their
// fields' constraints and totals, and their lookups of other files.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compiled/em_files.h"
#include "compiler/loader/compiled_process.h"
#include "compiler/process_build/frame_steps.h"
#include "compiler/process_build_fixture.h"
#include "compiler/loader/process_loader.h"
#include "core/process_request.h"
#include "core/statement_verbs.h"

namespace vorn::test {
namespace {

// Reads a field as a number by the width its layout declares: one byte straight from the record,
// two through get_u16, and any other width as four bytes through get_u32. i picks the element of
// an array field. There is no bounds check, so the record must be as long as its layout.
uint64_t num(const std::vector<uint8_t>& r, const RecordLayout& layout, std::string_view field, uint32_t i = 0) {
  const FieldLayout f = layout.field(field).at(i);
  return f.length == 1 ? r[f.offset] : f.length == 2 ? get_u16(r.data(), f.offset) : get_u32(r.data(), f.offset);
}
// A code reference is judged by its record part alone, compared with kNoCode, so callers need not
// know what value stands for "no code".
bool has_code(uint64_t ref) { return code_ref_record(static_cast<uint32_t>(ref)) != kNoCode; }

// {row, column, columns, attributes, item row, item column} of each
// character record.
std::vector<std::vector<uint64_t>> characters(const Records& records) {
  // Rows keep the order of the records, so the comparisons below also fix the order in which the
  // build writes its character records.
  std::vector<std::vector<uint64_t>> out;
  for (const auto& c : records)
    out.push_back({num(c, kCchr, "row"), num(c, kCchr, "column"), num(c, kCchr, "columns"), num(c, kCchr, "attributes"),
                   num(c, kCchr, "item_row"), num(c, kCchr, "item_column")});
  return out;
}

// Fixture for item builds: SetUp writes the elements once, and each test adds its own frame, image
// and items before it builds. Helpers that place an item take the process name, so the same items
// can be written under different processes.
class Items : public ProcessBuild {
 protected:
  void SetUp() override {
    ProcessBuild::SetUp();
    // AMOUNT is the element with a range, 0 to 99999, and so the one whose item must come out with
    // constraint code. CODE has just an edit mask and must come out without any.
    LayoutRecord amount = work_field("AMOUNT", 5, 4, 1, 2000011);
    amount.set("digits", 5).set("dom_low_op", 255).set("dom_high_op", 255);
    amount.set("low_op", 2).text("low_range", "0").set("high_op", 4).text("high_range", "99999");
    ASSERT_TRUE(write_design_file("TST", "01", fd_element,
                                  {work_field("NAME", 1, 10, 5, 1000007),
                                   work_field("CODE", 1, 6, 1, 1000011).text("edit_mask", "XX**XX"),
                                   amount}));
  }

  // The image "ENTRY" of 10 rows of 60 columns; "Name:" on its first line;
  // a bright characteristic over the whole of row 3.
  static void entry_image(std::string_view process) {
    // One FrameRef is shared by the frame, image, row and characteristic records, which ties them
    // together; items must use the same process, frame and image numbers. The ASSERTs return from
    // this helper only: after a failed write the calling test still goes on to its build.
    const FrameRef frame{kProcMenu, std::string(process), 1, 1};
    ASSERT_TRUE(write_design_file("TST", "01", fd_frame, {design_frame(frame)}));
    ASSERT_TRUE(write_design_file("TST", "01", fd_image,
                                  {design_image(frame, 1).set("rows", 10).set("cols", 60)}));
    ASSERT_TRUE(write_design_file("TST", "01", fd_row, {design_row(frame, 1, 1, "Name:")}));
    ASSERT_TRUE(write_design_file("TST", "01", fd_chr, {design_chr(frame, 1, 3, 1, 1, 60).byte("bright", '1')}));
  }
  static LayoutRecord item(std::string_view process, uint32_t row, uint32_t col, std::string_view appl,
                           std::string_view field, uint16_t occurs = 0) {
    return design_item(FrameRef{kProcMenu, std::string(process), 1, 1}, 1, row, col, appl, field).set("occurs", occurs);
  }
  // CODE, whose mask has two input positions, two literal ones and two
  // input positions; AMOUNT below it, under the characteristic.
  static std::vector<LayoutRecord> good_items(std::string_view process) {
    // "Name:" takes columns 1 to 5 of row 1, so CODE at column 7 with its six positions (7 to 12)
    // is clear of it. AMOUNT lies in row 3, inside the bright characteristic, to force a split.
    return {item(process, 1, 7, "TST", "CODE"), item(process, 3, 7, "TST", "AMOUNT")};
  }

  static std::vector<uint32_t> messages() {
    // Message numbers in the order in which the build recorded them, so a test checks sequence and
    // repeats as well as presence.
    std::vector<uint32_t> out;
    for (const auto& e : compile_errors()) out.push_back(get_u32(e.data(), kCmplErr.field("message").offset));
    return out;
  }
};

// Two good items come first and six bad ones follow. Four of the six give a message and two are
// passed by silently; none of them may leave a compiled item, nor disturb the character records of
// the good ones.
TEST_F(Items, ItemsArePlacedCheckedAndSplitIntoCharacterRecords) {
  entry_image("ENTRY");
  std::vector<LayoutRecord> items = good_items("ENTRY");
  // NAME is 10 wide, so here it covers columns 1 to 10. The next one, at column 10, reaches 19 and
  // meets CODE's 7 to 12. At column 55 it would need column 64 of an image that has 60.
  items.push_back(item("ENTRY", 1, 1, "TST", "NAME", 3));     // over "Name:"
  items.push_back(item("ENTRY", 1, 10, "TST", "NAME", 2));    // over CODE
  items.push_back(item("ENTRY", 5, 1, "TST", "NO SUCH FIELD"));
  items.push_back(item("ENTRY", 6, 1, "ZZZ", "ELSEWHERE"));   // an application without record: passed by
  items.push_back(item("ENTRY", 10, 55, "TST", "NAME", 4));   // past the image's last column
  items.push_back(item("ENTRY", 11, 1, "TST", "NAME", 5));    // below the image: passed by
  ASSERT_TRUE(write_design_file("TST", "01", fd_item, items));
  // The build is expected to fail, and its sub-files are wanted all the same: failed_sub_files()
  // below reads what was compiled up to then.
  build_keeping_failure(design_process(kProcMenu, "ENTRY"));
  EXPECT_FALSE(built);
  EXPECT_EQ(messages(), (std::vector<uint32_t>{kMsgItemOverlap, kMsgItemOverlap, kMsgFieldNotFound, kMsgItemBeyondImage}));
  for (const auto& e : compile_errors())
    EXPECT_EQ(get_u16(e.data(), kCmplErr.field("kind").offset), static_cast<uint16_t>(CmplErrKind::item));

  // A copy held for the rest of the test, as code and amount below are references into it. The
  // size is asserted first because both are reached by index.
  const Records compiled = failed_sub_files()["IT"];
  ASSERT_EQ(compiled.size(), 2u);
  const auto& code = compiled[0];
  EXPECT_EQ(num(code, kCitm, "item_no"), 1u);
  EXPECT_EQ(num(code, kCitm, "last_row"), 1u);
  // Column 7 plus the six positions of the mask, less one; the two literal positions count as part
  // of the item.
  EXPECT_EQ(num(code, kCitm, "last_column"), 12u);
  EXPECT_EQ(num(code, kCitm, "attribute_presence"), 0x1045u) << "input, attribute 4 and brightness not given";
  EXPECT_FALSE(has_code(num(code, kCitm, "constraint_code")));
  EXPECT_NE(get_u32(code.data(), citm_cnv_field("value_ref").offset), 0u);
  EXPECT_NE(num(code, kCitm, "copy_ref"), 0u);
  EXPECT_EQ(get_u32(code.data(), citm_cnv_field("value_alt_ref").offset), num(code, kCitm, "copy_ref"));
  EXPECT_EQ(code[kCitmCnv.offset + 14], kCelemWorkField) << "its null value is a constant";
  const auto& amount = compiled[1];
  EXPECT_EQ(num(amount, kCitm, "item_no"), 2u);
  EXPECT_TRUE(has_code(num(amount, kCitm, "constraint_code"))) << "the field's range as IF and AND";

  // CODE: input, literal and input chunks; AMOUNT splits the
  // characteristic, whose bright bit the item's presence bits leave.
  const auto chr = characters(failed_sub_files()["CR"]);
  // As wide as its element's mask "-9999999999": the blank option byte of
  // the item adds no positions.
  EXPECT_EQ(num(amount, kCitm, "last_column"), 17u);
  // The width of AMOUNT: its last column 17 less the 6 columns before it gives 11, the length of
  // the mask.
  const uint64_t w = num(amount, kCitm, "last_column") - 6;
  // CODE gives three records of two columns, all pointing back to the item at 1,7; the literal one
  // has no attributes. In row 3 the 60 columns are cut into 6, 11 and 43. The outer pieces keep
  // the characteristic's 0x40 and name no item, while the middle one joins it to the input
  // attributes: 0x200A with 0x40 is 0x204A.
  EXPECT_EQ(chr, (std::vector<std::vector<uint64_t>>{{1, 7, 2, 0x200A, 1, 7},
                                                     {1, 9, 2, 0, 1, 7},
                                                     {1, 11, 2, 0x200A, 1, 7},
                                                     {3, 1, 6, 0x40, 0, 0},
                                                     {3, 7, w, 0x204A, 3, 7},
                                                     {3, 7 + w, 60 - 6 - w, 0x40, 0, 0}}));
}

// Compares two builds of the same design byte for byte, then takes the process through the loader
// twice, with pl_end and pl_init between, so that the second pl_get cannot lean on what the first
// left in memory.
TEST_F(Items, ItemsBuildAlikeTwiceAndLoadFromTheSavedFile) {
  entry_image("GOOD");
  ASSERT_TRUE(write_design_file("TST", "01", fd_item, good_items("GOOD")));
  pc& first = build(design_process(kProcMenu, "GOOD"));
  ASSERT_TRUE(built) << messages().size();
  pc& second = build(design_process(kProcMenu, "GOOD"));
  ASSERT_TRUE(built);
  EXPECT_EQ(first.em, second.em);
  EXPECT_EQ(sub_files(first), sub_files(second));
  EXPECT_EQ(em_count(first, "item_count"), 2u);
  // The image holds its items as a range of item numbers, both ends included: CODE is 1 and AMOUNT
  // is 2.
  const auto image = all_records(first.im_file).at(0);
  EXPECT_EQ(num(image, kCimg, "first_item"), 1u);
  EXPECT_EQ(num(image, kCimg, "last_item"), 2u);

  pl_init();
  pcb request = loadable_process(kProcMenu, "GOOD", 78);
  // Copied before pl_get works on request, so the second load starts from the same untouched
  // request.
  pcb again = request;
  ASSERT_EQ(pl_get(&request, false), 1);
  // The records are copied out here because they are compared again after the process has been let
  // go and the loader ended.
  const auto items = all_records(compiled_of(request.em)->sub(SubFile::IT));
  EXPECT_EQ(items, sub_files(first)["IT"]);
  pl_let_go(request.em);
  pl_end();
  pl_init();
  ASSERT_EQ(pl_get(&again, false), 1) << "loaded and relocated";
  EXPECT_EQ(all_records(compiled_of(again.em)->sub(SubFile::IT)), items);
  EXPECT_EQ(all_records(compiled_of(again.em)->sub(SubFile::CR)), sub_files(first)["CR"]);
  pl_let_go(again.em);
  pl_end();
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// Lookups of two files of "TST": REGION by its key REGION NO, PART by its
// group key PART KEY of two members.
class ItemLookups : public Items {
 protected:
  // The numbers must agree across the records: each file's record_area equals the area_code of its
  // fields, and 701 and 801 in the file records are the numbers of REGION NO and PART KEY. PART
  // KEY covers bytes 0 to 5, PART A bytes 0 to 2 and PART B bytes 3 to 5, so PA and PB, three long
  // each, fill it in turn. The 0xFF in key_kind marks a field that is no key of its own.
  void SetUp() override {
    Items::SetUp();
    ASSERT_TRUE(write_design_file("TST", "01", fd_file,
                                  {keyed("REGION", 41, {701}, {1}).set("record_area", kRegion).set("control_area", 3000041),
                                   keyed("PART", 42, {801}, {2}).set("record_area", kPart).set("control_area", 3000042)}));
    ASSERT_TRUE(write_design_file(
        "TST", "01", fd_element,
        {work_field("REG", 1, 4, 1, 1000021), work_field("PA", 1, 3, 1, 1000022), work_field("PB", 1, 3, 1, 1000023),
         key_field("REGION NO", "REGION", 1, 0, 4, 1, 1, 701).set("area_code", kRegion).set("key_kind", 0),
         file_field("REGION NOTE", "REGION", kRegion, 4, 20, 1, 702).set("key_kind", 0xFF),
         key_field("PART KEY", "PART", 1, 0, 6, 1, 1, 801).set("area_code", kPart).set("key_kind", 0)
             .set("elem_class", 2).text("ref_name", "PART B"),
         key_field("PART A", "PART", 1, 0, 3, 1, 1, 802).set("area_code", kPart).set("key_kind", 0xFF),
         key_field("PART B", "PART", 1, 3, 3, 1, 2, 803).set("area_code", kPart).set("key_kind", 0xFF)}));
    // Frame and image only; each test writes the items itself.
    const FrameRef frame{kProcMenu, "LOOKUPS", 1, 1};
    ASSERT_TRUE(write_design_file("TST", "01", fd_frame, {design_frame(frame)}));
    ASSERT_TRUE(write_design_file("TST", "01", fd_image, {design_image(frame, 1).set("rows", 10).set("cols", 60)}));
  }
  // In these tests kind 1 opens a lookup and names the key, kind 2 goes on with the one still open
  // and so needs no key, and kind 0 asks for none.
  static LayoutRecord lookup_item(uint32_t row, std::string_view field, uint8_t kind, std::string_view file,
                                  std::string_view key = "") {
    return item("LOOKUPS", row, 1, "TST", field).set("lookup_kind", kind).text("lookup_appl", "TST")
        .text("lookup_file", file).text("lookup_field", key);
  }
  static constexpr uint32_t kRegion = 2000041, kPart = 2000042;
};

// REG is as long as REGION NO and completes lookup 1 alone. PA gives 3 of the 6 bytes of PART KEY
// and leaves lookup 2 open; PB gives the other 3 and closes it. Item 4 then finds nothing to
// continue, and item 5 names a field that is not a key.
TEST_F(ItemLookups, ItemsCollectTheirLookupsKeysWholeOrMemberByMember) {
  ASSERT_TRUE(write_design_file("TST", "01", fd_item,
                                {lookup_item(1, "REG", 1, "REGION", "REGION NO"),
                                 lookup_item(2, "PA", 1, "PART", "PART KEY"),   // half of the group key
                                 lookup_item(3, "PB", 2, "PART"),               // the other half
                                 lookup_item(4, "REG", 2, "REGION"),            // no open lookup left
                                 lookup_item(5, "REG", 1, "REGION", "REGION NOTE")}));  // no key
  build_keeping_failure(design_process(kProcMenu, "LOOKUPS"));
  EXPECT_FALSE(built);
  EXPECT_EQ(messages(), (std::vector<uint32_t>{kMsgNoLookup, kMsgLookupNotKey}));

  std::vector<std::vector<uint64_t>> items;  // number, lookup, complete, key reference given
  for (const auto& m : failed_sub_files()["IT"])
    items.push_back({num(m, kCitm, "item_no"), num(m, kCitm, "lookup_no"), num(m, kCitm, "lookup_complete"),
                     num(m, kCitm, "lookup_key_ref") != 0});
  // Unlike an item that is badly placed, one with a bad lookup is still compiled and numbered; it
  // just carries lookup 0 and no key reference. Items 2 and 3 share lookup 2, and only the later
  // one is marked complete.
  EXPECT_EQ(items, (std::vector<std::vector<uint64_t>>{
                       {1, 1, 1, 1}, {2, 2, 0, 1}, {3, 2, 1, 1}, {4, 0, 0, 0}, {5, 0, 0, 0}}));
  std::vector<std::vector<uint64_t>> lookups;  // number, first item, key, record copy given
  for (const auto& l : failed_sub_files()["DL"])
    lookups.push_back({num(l, kCdlu, "lookup_no"), num(l, kCdlu, "first_item"), num(l, kCdlu, "key_no"),
                       num(l, kCdlu, "record_copy_ref") != 0, num(l, kCdlu, "control_ref") != 0});
  // Two lookups from three items, as PB joins the one PA opened and first_item stays 2. The last
  // value of each row tells whether control_ref is set.
  EXPECT_EQ(lookups, (std::vector<std::vector<uint64_t>>{{1, 1, 0, 1, 1}, {2, 2, 0, 1, 1}}));
  // The looked-up files are read, and keep their lookup's number.
  std::map<std::string, uint64_t> numbers;
  for (const auto& f : failed_sub_files()["FI"]) {
    numbers[std::string(field_text(f.data(), cfi_fdb_field("name")))] = num(f, kCfi, "lookup_no");
    EXPECT_EQ(f[cfi_fdb_field("access").offset] & 1, 1);
  }
  // File names are padded with blanks to eight characters, hence the keys here. A map is used so
  // that the order of the file records does not matter.
  EXPECT_EQ(numbers, (std::map<std::string, uint64_t>{{"PART    ", 2}, {"REGION  ", 1}}));
}

// The item's own bytes: shown again after entry (ITEM byte 94), and its
// number compared before its lookup reads again (the first lookup flag).
TEST_F(ItemLookups, AnItemKeepsItsRedisplayAndItsKeyComparison) {
  // Items 1 and 2 look up the same key and differ just in the two flags, so a difference in the
  // result can come from nothing else. Item 3 sets neither flag and must read as 0 for both.
  ASSERT_TRUE(write_design_file(
      "TST", "01", fd_item,
      {lookup_item(1, "REG", 1, "REGION", "REGION NO").text("lookup_flags", 0, "1").text("redisplay", "1"),
       lookup_item(2, "REG", 1, "REGION", "REGION NO").text("lookup_flags", 0, "0").text("redisplay", "0"),
       lookup_item(3, "PB", 0, "")}));
  pc& p = build_keeping_failure(design_process(kProcMenu, "LOOKUPS"));
  EXPECT_TRUE(built) << ::testing::PrintToString(messages());
  std::vector<std::vector<uint64_t>> items;  // number, redisplay, numeric key compared
  const Records compiled = sub_files(p)["IT"];
  for (const auto& m : compiled)
    items.push_back({num(m, kCitm, "item_no"), num(m, kCitm, "redisplay"), num(m, kCitm, "keep_numeric_compare")});
  EXPECT_EQ(items, (std::vector<std::vector<uint64_t>>{{1, 1, 1}, {2, 0, 0}, {3, 0, 0}}));
}

TEST_F(ItemLookups, InputProcessWithLookupsCharacteristicsAndAChildBuilds) {
  const FrameRef frame{kProcInput, "ORDER ENTRY", 1, 1};
  // The fixture's lookup_item is tied to the Menu process "LOOKUPS"; this one builds on the Input
  // frame and starts at column 8, clear of the row texts "Region" and "Part".
  const auto entry = [&](uint32_t row, std::string_view field, uint8_t kind, std::string_view file,
                         std::string_view key = "") {
    return design_item(frame, 1, row, 8, "TST", field).set("lookup_kind", kind).text("lookup_appl", "TST")
        .text("lookup_file", file).text("lookup_field", key);
  };
  ASSERT_TRUE(write_design_file("TST", "01", fd_frame, {design_frame(frame)}));
  ASSERT_TRUE(write_design_file("TST", "01", fd_image, {design_image(frame, 1).set("rows", 8).set("cols", 40)}));
  ASSERT_TRUE(write_design_file("TST", "01", fd_row, {design_row(frame, 1, 1, "Region"), design_row(frame, 1, 2, "Part")}));
  ASSERT_TRUE(write_design_file("TST", "01", fd_chr, {design_chr(frame, 1, 2, 1, 1, 40).byte("underline", '1')}));
  ASSERT_TRUE(write_design_file("TST", "01", fd_item,
                                {entry(1, "REG", 1, "REGION", "REGION NO"), entry(2, "PA", 1, "PART", "PART KEY"),
                                 entry(3, "PB", 2, "PART")}));
  ASSERT_TRUE(write_design_file("TST", "01", fd_child, {design_child(frame, 1, 'L', 1, kProcInput, "TST", "LINES")}));
  pc& first = build(design_process(kProcInput, "ORDER ENTRY"));
  ASSERT_TRUE(built) << messages().size();
  EXPECT_EQ(all_records(first.dl_file).size(), 2u);
  EXPECT_EQ(all_records(first.cl_file).size(), 1u);

  std::vector<uint64_t> kinds;  // the lookups' items and what they complete
  for (const auto& m : all_records(first.it_file)) kinds.push_back(num(m, kCitm, "lookup_complete"));
  // REG completes its lookup at once, PA leaves the group key half filled, PB completes it.
  EXPECT_EQ(kinds, (std::vector<uint64_t>{1, 0, 1}));
  // The underline runs over columns 1 to 40 of row 2 and PA takes 8 to 10, which leaves pieces at
  // 1 to 7 and 11 to 40: two records besides the three of the items.
  EXPECT_EQ(all_records(first.cr_file).size(), 5u) << "three items, the characteristic split around one";
}

// An Output process with a detail frame whose AMOUNT accumulates and a second frame that shows a
// total of NAME. The code that adds up belongs to the detail image; the image showing the total is
// merely marked has_total and gets no such code.
TEST_F(Items, AccumulatingAndTotalItemsGetTheirCodeAndSums) {
  const FrameRef detail{kProcOutput, "REPORT", 0, 1}, totals{kProcOutput, "REPORT", 2, 1};
  ASSERT_TRUE(write_design_file("TST", "01", fd_frame, {design_frame(detail), design_frame(totals)}));
  ASSERT_TRUE(write_design_file("TST", "01", fd_image, {design_image(detail, 1), design_image(totals, 1)}));
  ASSERT_TRUE(write_design_file(
      "TST", "01", fd_item,
      {design_item(detail, 1, 1, 1, "TST", "AMOUNT").set("accumulate", 1, 1),
       design_item(totals, 1, 1, 1, "TST", "NAME").set("occurs", 2).set("item_kind", 4)}));
  pc& p = build(design_process(kProcOutput, "REPORT"));
  ASSERT_TRUE(built) << messages().size();
  const Records images = all_records(p.im_file);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(num(images[0], kCimg, "accumulating"), 1u);
  EXPECT_TRUE(has_code(num(images[0], kCimg, "totals_code"))) << "the TOTAL of event point 45";
  EXPECT_EQ(num(images[1], kCimg, "has_total"), 1u);
  EXPECT_FALSE(has_code(num(images[1], kCimg, "totals_code")));
  EXPECT_EQ(em_count(p, "accumulating"), 1u);

  const Records items = all_records(p.it_file);
  ASSERT_EQ(items.size(), 2u);
  // For an ordinary item sum_or_ref repeats its value reference; for a total item the same field
  // holds the number of a sum entry, as checked at the end.
  EXPECT_EQ(num(items[0], kCitm, "sum_or_ref"), get_u32(items[0].data(), citm_cnv_field("value_ref").offset))
      << "the reference of the field's first occurrence";
  EXPECT_EQ(items[0][kCitmCnv.offset + 12], 1) << "an ordinary item reaches its value indirectly";
  EXPECT_EQ(num(items[1], kCitm, "total_occurrence"), 2u);
  EXPECT_EQ(items[1][kCitmCnv.offset + 12], 0) << "a total item's value is its sum entry";
  // The sums of every occurrence of NAME, numbered first from 0; the TOTAL
  // statement adds AMOUNT's.
  EXPECT_EQ(all_records(p.sr_file).size(), 6u);
  // The entries of NAME's five occurrences are 0 to 4, so occurrence 2 is entry 1. AMOUNT's single
  // entry makes up the six.
  EXPECT_EQ(num(items[1], kCitm, "sum_or_ref"), 1u);
}

}  // namespace
}  // namespace vorn::test
