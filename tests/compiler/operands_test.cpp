// Data references of the build and the operands of statements, on a small
// dictionary written to a temporary data root: application "TST" (version
// "01") with an APPL record and work fields, and system fields of "0LA".
// Instructions are checked through the decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/build_fixture.h"
#include "compiler/code_fixture.h"
#include "compiler/context/data_references.h"
#include "compiler/statements/operands.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"
#include "support/design_builders.h"

namespace vorn::test {
namespace {

// References are numbered in the order of first use, while the list here stands in order of
// offset. That is why list[1] carries reference 3 for offset 20 and list[2] carries reference 2
// for offset 30.
TEST_F(Build, FieldOccurrencesGetTheirDataListEntries) {
  celem a, b, c;
  ASSERT_TRUE(pc_fld(p, "TST", name22("NAME"), 2, a)) << p.status;
  ASSERT_TRUE(pc_fld(p, "TST", name22("NAME"), 2, b));
  ASSERT_TRUE(pc_fld(p, "TST", name22("NAME"), 0, c));
  EXPECT_EQ(a.address(), b.address()) << "the same occurrence, the same reference";
  EXPECT_NE(a.address(), c.address());
  EXPECT_EQ(a.kind(), kCelemWorkField);
  // The whole array of 5 x 10 bytes first, then occurrence 2 at offset
  // 20 + 10, then occurrence 1 (0 counts as 1).
  const auto list = data_list();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(entry(list[0]), (std::vector<uint32_t>{1, 1, 7, 0, 50, 0, 2}));
  EXPECT_EQ(entry(list[2]), (std::vector<uint32_t>{2, 1, 7, 30, 10, 0, 2}));
  EXPECT_EQ(entry(list[1]), (std::vector<uint32_t>{3, 1, 7, 20, 10, 0, 2}));
  EXPECT_EQ(em_count(p, "data_list_count"), 3u);
  // The application record knows the highest area number of class 1.
  std::array<uint8_t, kCap.size> cap;
  ASSERT_TRUE(pc_ap(p, "TST", cap));
  // The highest area numbers are 4-byte values indexed by class, so class 1 is found 4 bytes in.
  EXPECT_EQ(get_u32(cap.data(), kCap.field("highest_area").offset + 4), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cap.data()) + 3, 2), "01");
  EXPECT_EQ(get_u32(cap.data(), 8), 5u);
}

// Each failing lookup returns false and leaves its reason in p.status. NAME has 5 occurrences, so
// 6 is the first number past its end.
TEST_F(Build, LookupsThatFailLeaveTheirMessage) {
  struct Case {
    const char* appl;
    const char* name;
    uint16_t occurrence;
    uint32_t status;
  };
  const Case cases[] = {
      {"XYZ", "NAME", 1, kMsgNoApplication},
      {"TST", "MISSING", 1, kMsgFieldNotFound},
      {"TST", "NAME", 6, kMsgOccurrenceRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that the status of the case before cannot pass for this one's.
    p.status = 0;
    celem e;
    EXPECT_FALSE(pc_fld(p, c.appl, name22(c.name), c.occurrence, e));
    EXPECT_EQ(p.status, c.status);
  }
  // A lookup that fails must not leave an entry behind, as entries are part of what the build puts
  // out.
  EXPECT_EQ(data_list().size(), 0u);
  // A system application needs no APPL record and keys version "00".
  std::array<uint8_t, kCap.size> cap;
  ASSERT_TRUE(pc_ap(p, "0LA", cap));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cap.data()), 5), "0LA00");
}

TEST_F(Build, ReferencesToCopiesNeedTheAreaFirst) {
  // The code 1000007 is class 1 times 1000000 plus area 7. Nothing has brought that area into the
  // build yet, so there is no reference to give; 0 stands for failure.
  EXPECT_EQ(pc_get_ira(p, "TST", 1000007, kDlfCopy2, 0), 0u);
  EXPECT_TRUE(reports.contains("must call pc_fld() first"));
  celem e;
  ASSERT_TRUE(pc_fld(p, "TST", name22("NAME"), 1, e));
  const uint32_t copy = pc_get_ira(p, "TST", 1000007, kDlfCopy2, 20);
  // Asking again with the same area, type and offset gives the reference already made.
  EXPECT_EQ(copy, pc_get_ira(p, "TST", 1000007, kDlfCopy2, 20));
  const uint32_t private16 = pc_get_ira(p, "TST", 1000007, kDlfPrivate16, 4);
  const auto list = data_list();
  // Three different references were asked for and the list has five entries, so some entries come
  // along with others. The checks below therefore look for an entry by its content and not by its
  // position.
  ASSERT_EQ(list.size(), 5u);
  // Copies take the whole area's length and no class bytes.
  std::vector<std::vector<uint32_t>> entries;
  for (const auto& l : list) entries.push_back(entry(l));
  EXPECT_NE(std::find(entries.begin(), entries.end(), std::vector<uint32_t>{copy, 1, 7, 20, 50, 2, 2}), entries.end());
  EXPECT_NE(std::find(entries.begin(), entries.end(), std::vector<uint32_t>{private16, 1, 7, 4, 16, 5, 0}),
            entries.end());
  // Cleared so that the messages looked for below can come only from the next two calls. Code
  // 1000000 is class 1 with area number 0, and 9 is not a type of entry.
  reports.clear();
  EXPECT_EQ(pc_get_ira(p, "TST", 1000000, kDlfPrivate16, 0), 0u);
  EXPECT_TRUE(reports.contains("pc_get_ira() - zero ano found"));
  EXPECT_EQ(pc_get_ira(p, "TST", 1000007, 9, 0), 0u);
  EXPECT_TRUE(reports.contains("bad dlf type 9"));
}

// Both functions accept any byte value and answer 0 for an index outside their tables, so a caller
// needs no range check. The second one also gives 0 when either of its indexes is 0.
TEST(ClassBytes, TablesAndBytesOutsideThem) {
  EXPECT_EQ(dlf_class_byte_1(0), 0x00);
  EXPECT_EQ(dlf_class_byte_1(1), 0x10);
  EXPECT_EQ(dlf_class_byte_1(3), 0x40);
  EXPECT_EQ(dlf_class_byte_1(4), 0x00);
  EXPECT_EQ(dlf_class_byte_1(0xFF), 0x00);
  EXPECT_EQ(dlf_class_byte_2(2, 3), 0x28);
  EXPECT_EQ(dlf_class_byte_2(1, 1), 0x12);
  EXPECT_EQ(dlf_class_byte_2(0, 2), 0x00);
  EXPECT_EQ(dlf_class_byte_2(2, 0), 0x00);
  EXPECT_EQ(dlf_class_byte_2(9, 2), 0x00);
  EXPECT_EQ(dlf_class_byte_2(2, 200), 0x00);
}

// The two class bytes lie at offsets 22 and 23 of the raw list entry, which entry() takes apart
// elsewhere. They equal the results of dlf_class_byte_1(1) and dlf_class_byte_2(2, 3) in the test
// above.
TEST_F(Build, ClassBytesOfAFieldComeFromItsElement) {
  celem e;
  ASSERT_TRUE(pc_fld(p, "TST", name22("CODE"), 1, e));
  const auto list = data_list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0][22], 0x10);
  EXPECT_EQ(list[0][23], 0x28);
}

// Constants and control block addresses share one range of numbers. Constants count up from 1 and
// may reach 64999; control block addresses start from 65000, so offset 12 is 65012. Going further
// would make a constant's number mean a place in the control block.
TEST_F(Build, ConstantsStopBeforeTheControlBlocksAddresses) {
  const uint8_t v[] = {1, 2, 3};
  EXPECT_EQ(pc_put_cnst(p, v), 1u);
  EXPECT_EQ(constant_record(1), (std::vector<uint8_t>{1, 2, 3}));
  // Setting the count directly brings the limit within reach without writing 64998 records: the
  // next constant gets 64999, and the one after it is refused with 0.
  em_set_count(p, "constant_count", 64998);
  EXPECT_EQ(pc_put_cnst(p, v), 64999u);
  EXPECT_EQ(pc_put_cnst(p, v), 0u);
  EXPECT_TRUE(reports.contains("pc_put_cnst() - more constants than data addresses"));
  EXPECT_EQ(pc_ctl_cnst(12), 65012u);
}

// The null text of the element is converted once to the field's own stored form, and null_ref is
// the number of that constant. A second lookup must come back with the same number.
TEST_F(Build, WorkFieldsKeepTheirNullValueAsAConstant) {
  celem e;
  ASSERT_TRUE(pc_fld(p, "TST", name22("AMOUNT"), 1, e));
  EXPECT_NE(e.null_ref(), 0u);
  // -1 in a signed binary field of 4 bytes and scale 2: -100.
  const std::vector<uint8_t> null_value = constant_record(e.null_ref());
  ASSERT_EQ(null_value.size(), 4u);
  EXPECT_EQ(static_cast<int32_t>(get_u32(null_value.data(), 0)), -100);
  celem again;
  ASSERT_TRUE(pc_fld(p, "TST", name22("AMOUNT"), 1, again));
  EXPECT_EQ(again.null_ref(), e.null_ref()) << "the work-field record is built once";
}

// ---- operands ----

TEST_F(Build, FieldOperandsLoadTheirOccurrence) {
  // The code area is shared by the cases, so the listing grows from one to the next and is
  // searched for the expected line, not compared as a whole.
  sc& ctx = p.stmt;
  struct Case {
    uint16_t occ, kind;
    bool ok;
    const char* code;
    uint32_t message;
  };
  // Kind 0 is an occurrence given as a number and kind 2 a blank one, which counts as the first.
  // Occurrence 1 needs a plain address load; occurrence 3 takes ld_occ_1 with the element length
  // of 10. Occurrence 6 is past the 5 of NAME and is refused before any code is placed.
  const Case cases[] = {
      {1, 0, true, "ld_addr_1 area=ira#2", 0},
      {3, 0, true, "ld_occ_1 area=ira#2 element_length=10 occurrence=3", 0},
      {0, 2, true, "ld_addr_1 area=ira#2", 0},
      {6, 0, false, "", kMsgOccurrence},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.occ);
    const uint16_t used = ctx.used;
    celem e;
    // Starts at a value that is not expected, so the check shows that the parse sets the kind even
    // when it refuses the operand.
    uint8_t kind = 9;
    ctx.message = 0;
    EXPECT_EQ(sc_parse_opnd(ctx, operand("TST", "NAME", c.occ, c.kind), e, 1, kind, 0), c.ok);
    EXPECT_EQ(kind, kOperandField);
    EXPECT_EQ(ctx.message, c.message);
    const std::string code = disassemble_code(ctx);
    if (c.ok) EXPECT_NE(code.find(c.code), std::string::npos) << code;
    else EXPECT_EQ(ctx.used, used);
  }
}

TEST_F(Build, OccurrenceFromASystemField) {
  sc& ctx = p.stmt;
  celem e;
  uint8_t kind = 0;
  // With kind 1 the first two bytes of the operand are the name of a field of "0LA" and not a
  // number. The occurrence is then known only at run time: the code loads the first occurrence and
  // a second instruction moves the register on, by steps of 10 and up to occurrence 5.
  std::vector<uint8_t> op = operand("TST", "NAME", 0, 1);
  std::memcpy(op.data(), "N1", 2);
  ASSERT_TRUE(sc_parse_opnd(ctx, op, e, 2, kind, 0)) << ctx.message;
  // N1 and P2 differ in their stored form, which decides between occ_bin and occ_pd.
  std::memcpy(op.data(), "P2", 2);
  ASSERT_TRUE(sc_parse_opnd(ctx, op, e, 3, kind, 0)) << ctx.message;
  std::memcpy(op.data(), "ZZ", 2);
  EXPECT_FALSE(sc_parse_opnd(ctx, op, e, 3, kind, 0));
  EXPECT_EQ(ctx.message, kMsgOccurrence);
  const std::string code = disassemble_code(ctx);
  // NAME's whole array is ira 1, its first occurrence ira 2; nothing is
  // emitted for the occurrence field not found.
  EXPECT_EQ(code,
            "0001:0000  ld_addr_2 area=ira#2\n"
            "0001:0008  occ_bin occurrence_field=ira#3 element_length=10 maximum=5 reg=2\n"
            "0001:0024  ld_addr_3 area=ira#2\n"
            "0001:0032  occ_pd occurrence_field=ira#4 element_length=10 maximum=5 reg=3\n");
}

TEST_F(Build, ConstantsAndTheirRefusals) {
  sc& ctx = p.stmt;
  celem e;
  uint8_t kind = 0;
  // Refused before anything is emitted.
  EXPECT_FALSE(sc_parse_opnd(ctx, operand("   ", "12"), e, 1, kind, kOpndNoConstant));
  EXPECT_EQ(kind, kOperandConstant);
  EXPECT_EQ(ctx.message, kMsgConstantRefused);
  EXPECT_EQ(ctx.used, 0u);
  // A length word that reaches past the operand area is refused.
  std::vector<uint8_t> long_text = operand("   ", "ABC", 80, 0);
  EXPECT_FALSE(sc_parse_opnd(ctx, long_text, e, 1, kind, kOpndTextLength));
  EXPECT_EQ(ctx.message, kMsgBadConstant);
  // A role-1 field under the flags value 1.
  EXPECT_FALSE(sc_parse_opnd(ctx, operand("TST", "CODE"), e, 1, kind, kOpndNoConstant));
  EXPECT_EQ(ctx.message, kMsgConstantRefused);
  EXPECT_EQ(ctx.used, 0u);

  // A constant converts through the other operand's element.
  celem amount;
  ASSERT_TRUE(pc_fld(p, "TST", name22("AMOUNT"), 1, amount));
  // The constant takes its form from the element passed in and leaves its address there, so the
  // test hands over a copy and keeps amount as it was.
  celem c = amount;
  ASSERT_TRUE(sc_parse_opnd(ctx, operand("   ", "12.5"), c, 2, kind, 0)) << ctx.message;
  EXPECT_NE(disassemble_code(ctx).find("cnst_2 data=cn#"), std::string::npos);
  EXPECT_NE(c.address(), 0u);
  // A blank constant for a numeric element with a null value is that null
  // value.
  celem blank_c = amount;
  ASSERT_TRUE(sc_cmpl_cnst(ctx, std::string(22, ' '), blank_c, true));
  celem minus_one = amount;
  ASSERT_TRUE(sc_cmpl_cnst(ctx, "-1", minus_one, true));
  // Compared by their stored bytes, so it does not matter whether the two share a constant number.
  EXPECT_EQ(constant_record(blank_c.address()), constant_record(minus_one.address()));
  celem bad = amount;
  EXPECT_FALSE(sc_cmpl_cnst(ctx, "12X", bad, true));
  EXPECT_EQ(ctx.message, kMsgBadConstant);
  // The celem began as a copy of the field's, yet its address has to be 0 after the refusal, so
  // the field's reference cannot pass for a constant.
  EXPECT_EQ(bad.address(), 0u);
}

// With a register to fill, an unknown application places an abort with the same message, so
// running the code stops there. With register 0 there is nothing to load, and the code stays at
// the 12 bytes of the first abort.
TEST_F(Build, UnknownApplicationAbortsAtRunTime) {
  sc& ctx = p.stmt;
  celem e;
  uint8_t kind = 0;
  EXPECT_FALSE(sc_parse_opnd(ctx, operand("XYZ", "NAME"), e, 1, kind, 0));
  EXPECT_EQ(ctx.message, kMsgNoApplication);
  EXPECT_EQ(disassemble_code(ctx), "0001:0000  abort message=101910 data=cn#0\n");
  EXPECT_FALSE(sc_parse_opnd(ctx, operand("XYZ", "NAME"), e, 0, kind, 0));
  EXPECT_EQ(ctx.used, 12u) << "without a register nothing is emitted";
}

TEST_F(Build, AlternateImageNumberIsNoted) {
  sc& ctx = p.stmt;
  celem e;
  uint8_t kind = 0;
  // Register 0 asks for the element alone, so these two calls are about the flag: an ordinary
  // field of "0LA" leaves it clear, and the one named below sets it.
  ASSERT_TRUE(sc_parse_opnd(ctx, operand("0LA", "N1"), e, 0, kind, 0));
  EXPECT_EQ(kind, kOperandSystemField);
  EXPECT_EQ(ctx.flags & kScUsesAlternateImage, 0u);
  ASSERT_TRUE(sc_parse_opnd(ctx, operand("0LA", "ALTERNATE IMAGE NUMBER"), e, 0, kind, 0));
  EXPECT_EQ(ctx.flags & kScUsesAlternateImage, kScUsesAlternateImage);
}

TEST_F(Build, CountOperands) {
  sc& ctx = p.stmt;
  // Builds the 4 bytes of a count operand: the value, then its kind, which is 0 for a number, 1
  // for a field name and 2 for blank.
  auto count = [](uint16_t value, uint16_t kind) {
    std::array<uint8_t, 4> c{};
    put_u16(c.data(), 0, value);
    put_u16(c.data(), 2, kind);
    return c;
  };
  // The last two arguments are the lower and upper limit. A blank count takes the lower one, here
  // 3.
  EXPECT_TRUE(sc_cmpl_occ(ctx, count(0, 2).data(), 1, 3, 9));
  EXPECT_TRUE(sc_cmpl_occ(ctx, count(7, 0).data(), 2, 3, 9));
  EXPECT_FALSE(sc_cmpl_occ(ctx, count(10, 0).data(), 2, 3, 9));
  // An upper limit of 0 means there is none, but the lower limit still holds: 2 is refused here
  // and 500 passes below.
  EXPECT_FALSE(sc_cmpl_occ(ctx, count(2, 0).data(), 2, 3, 0));
  EXPECT_TRUE(sc_cmpl_occ(ctx, count(500, 0).data(), 3, 3, 0));
  std::array<uint8_t, 4> n1 = count(0, 1);
  std::memcpy(n1.data(), "N1", 2);
  // A field's value is not known yet, so the limits go into the instruction as minimum and maximum
  // instead of being checked now.
  EXPECT_TRUE(sc_cmpl_occ(ctx, n1.data(), 4, 1, 20));
  std::memcpy(n1.data(), "P2", 2);
  EXPECT_TRUE(sc_cmpl_occ(ctx, n1.data(), 1, 1, 20));
  std::memcpy(n1.data(), "QQ", 2);
  EXPECT_FALSE(sc_cmpl_occ(ctx, n1.data(), 1, 1, 20));
  // No lower limit: a field's value is checked only for being negative,
  // a blank count is 32768, a negative number passes.
  std::memcpy(n1.data(), "N1", 2);
  EXPECT_TRUE(sc_cmpl_occ(ctx, n1.data(), 2, INT16_MIN, 0));
  EXPECT_TRUE(sc_cmpl_occ(ctx, count(0, 2).data(), 3, INT16_MIN, 0));
  EXPECT_TRUE(sc_cmpl_occ(ctx, count(static_cast<uint16_t>(-4), 0).data(), 1, INT16_MIN, 0));
  // Eleven calls give eight lines, as the three refused ones place nothing. The number -4 is
  // stored in 16 bits and reads 65536 - 4 = 65532.
  EXPECT_EQ(disassemble_code(ctx),
            "0001:0000  set_len_1 value=3\n"
            "0001:0008  set_len_2 value=7\n"
            "0001:0016  set_len_3 value=500\n"
            "0001:0024  len_bin_4 area=ira#1 minimum=1 maximum=20\n"
            "0001:0036  len_pd_1 area=ira#2 minimum=1 maximum=20\n"
            "0001:0048  len_bin_2 area=ira#1 minimum=0 maximum=0\n"
            "0001:0060  set_len_3 value=32768\n"
            "0001:0068  set_len_1 value=65532\n");
}

}  // namespace
}  // namespace vorn::test
