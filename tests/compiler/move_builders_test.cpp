// The move and conversion builders, read back through the decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiled/code_blocks.h"
#include "compiler/instructions/move_builders.h"
#include "conversions/edit_mask.h"
#include "core/control_block.h"
#include "files/front/record_wrappers.h"
#include "compiler/code_fixture.h"

namespace vorn::test {
namespace {

// The properties of one element as a test case spells them with designated initialisers; make
// turns them into a celem. Text left out is "" and copies no bytes, so that field stays blank in
// the record. An element counts as a work field unless the case says .work = false.
struct Element {
  uint8_t type;
  uint16_t length;
  uint8_t digits = 0;
  uint8_t scale = 0;
  bool is_signed = false;
  const char* null_text = "";
  bool work = true;
  // For a file field this is the number of its file and is read together with occ_offset; for a
  // work field it is passed on as it stands.
  uint16_t null_ref = 0;
  uint16_t occ_offset = 0;  // of a file field in its record
  const char* mask = "";
  uint8_t justification = 0;
  char pad = ' ';
  char blank_handling = ' ';
};

// Starts from a record of blanks and overwrites the listed fields, so whatever Element does not
// cover reads as blank. Digits, scale and justification go in as binary bytes, while the two flags
// go in as the characters '1' and '0'. The texts must fit their fields, as nothing here checks
// their length.
celem make(const Element& e) {
  celem c;
  std::memset(c.data(), ' ', kElement.size);
  uint8_t* d = c.data();
  d[kElement.field("data_type").offset] = e.type;
  put_u16(d, kElement.field("length").offset, e.length);
  d[kElement.field("digits").offset] = e.digits;
  d[kElement.field("decimals").offset] = e.scale;
  d[kElement.field("signed").offset] = e.is_signed ? '1' : '0';
  d[kElement.field("work_field").offset] = e.work ? '1' : '0';
  // strlen leaves out the closing 0 byte, so the text stays padded with blanks to the end of its
  // field.
  std::memcpy(d + kElement.field("null_value").offset, e.null_text, std::strlen(e.null_text));
  std::memcpy(d + kElement.field("edit_mask").offset, e.mask, std::strlen(e.mask));
  d[kElement.field("justification").offset] = e.justification;
  d[kElement.field("pad_char").offset] = static_cast<uint8_t>(e.pad);
  d[kElement.field("blank_handling").offset] = static_cast<uint8_t>(e.blank_handling);
  c.set_null_ref(e.null_ref);
  // The kind has to agree with the work_field flag set above; both follow from e.work.
  c.set_kind(e.work ? kCelemWorkField : kCelemFileField);
  c.set_occ_offset(e.occ_offset);
  return c;
}

using MoveBuilders = CodeTest;

// Places one instruction after another and compares the whole listing. An instruction starts where
// the one before it ends, so a wrong size shows up in the addresses that follow: move takes 8
// bytes, move_pad another 8, and move_byte at 16 takes 4, which puts pd_to_pd at 20.
TEST_F(MoveBuilders, PlaceTheirInstructions) {
  // A packed field holds two digits a byte less one half-byte for the sign: 6 bytes give 2 * 6 - 1
  // = 11 digits, and the 5 bytes of packed3 give 9.
  const celem packed = make({.type = 8, .length = 6, .digits = 11, .scale = 2, .is_signed = true});
  const celem packed3 = make({.type = 8, .length = 5, .digits = 9, .scale = 3});
  const celem binary = make({.type = 5, .length = 4, .digits = 9, .scale = 1, .is_signed = true});
  EXPECT_TRUE(bld_mov_alp(&ctx, 30));
  EXPECT_TRUE(bld_mov_alp_pad(&ctx, 10, 20));
  EXPECT_TRUE(bld_op132(&ctx));
  EXPECT_TRUE(bld_mov_pd(&ctx, 6, 4));
  // The destination comes first, then the source. The decoder prints the shift as an unsigned
  // 32-bit number, so -1 reads 4294967295 in the listing.
  EXPECT_TRUE(bld_mov_pd_scale(&ctx, packed, packed3));  // scale 2 from 3: shift -1
  EXPECT_TRUE(bld_op110(&ctx, packed));
  EXPECT_TRUE(bld_op118(&ctx, packed3));
  EXPECT_TRUE(bld_op120(&ctx, 5, 3));
  EXPECT_TRUE(bld_mov_pd_chr(&ctx, 12, 2, 2));
  EXPECT_TRUE(bld_op134(&ctx, binary));
  EXPECT_TRUE(bld_op136(&ctx, packed));
  EXPECT_TRUE(bld_op138(&ctx));
  EXPECT_TRUE(bld_op142(&ctx));
  // The element's signed flag reaches the instruction as its character, not as a truth value: '1'
  // is 49, hence is_signed=49 in the listing.
  EXPECT_TRUE(bld_op148(&ctx, 15, binary));
  EXPECT_TRUE(bld_bin_to_log(&ctx, 2));
  EXPECT_TRUE(bld_alp_to_log(&ctx));
  // Sixteen calls give seventeen lines: set_len_1 value=1 has no call of its own and stands
  // between log_to_text and text_to_bin.
  EXPECT_EQ(code(),
            "0001:0000  move length=30\n"
            "0001:0008  move_pad length=10 blanks=20\n"
            "0001:0016  move_byte\n"
            "0001:0020  pd_to_pd source_length=4 length=6\n"
            "0001:0028  pd_rescale source_length=5 length=6 shift=4294967295\n"
            "0001:0044  scaled_to_pd length=6 scale=2\n"
            "0001:0052  text_to_scaled source_length=5\n"
            "0001:0060  pd_to_scaled source_scale=3 source_length=5\n"
            "0001:0068  text_to_pd scale=2 source_length=12 reg=2\n"
            "0001:0080  log_to_bin digits=9 scale=1\n"
            "0001:0088  log_to_pd length=6 digits=11 scale=2\n"
            "0001:0104  log_to_scaled\n"
            "0001:0108  log_to_text\n"
            "0001:0112  set_len_1 value=1\n"
            "0001:0120  text_to_bin source_length=15 digits=9 scale=1 is_signed=49\n"
            "0001:0132  bin_to_log length=2\n"
            "0001:0140  alpha_to_log\n");
  EXPECT_EQ(reports.count(), 0u);
}

// The register number picks the instruction, not an operand of it: register 1 gives set_len_1,
// register 4 gives set_len_4, and the two length checks take len_pd_2 and len_bin_3.
TEST_F(MoveBuilders, OperandLengthsByRegister) {
  EXPECT_TRUE(bld_op152(&ctx, 9, 1));
  EXPECT_TRUE(bld_op152(&ctx, 7, 4));
  EXPECT_TRUE(bld_op160(&ctx, 12, 2, 1, 30));
  EXPECT_TRUE(bld_op168(&ctx, 13, 3, 0, 0));
  EXPECT_EQ(code(),
            "0001:0000  set_len_1 value=9\n"
            "0001:0008  set_len_4 value=7\n"
            "0001:0016  len_pd_2 area=ira#12 minimum=1 maximum=30\n"
            "0001:0028  len_bin_3 area=ira#13 minimum=0 maximum=0\n");
  struct Case {
    uint8_t reg;
    bool reported;
  };
  // All three numbers are refused with nothing placed, but register 5 is refused silently while 0
  // and 6 are reported. A caller therefore has to look at the return value and not at the reports.
  for (const Case c : {Case{0, true}, Case{6, true}, Case{5, false}}) {
    SCOPED_TRACE(int(c.reg));
    reports.clear();
    // Taken anew for each case, so the comparison below shows that none of the three builders
    // moved the end of the code.
    const uint16_t used = ctx.used;
    EXPECT_FALSE(bld_op152(&ctx, 1, c.reg));
    EXPECT_FALSE(bld_op160(&ctx, 1, c.reg, 0, 0));
    EXPECT_FALSE(bld_op168(&ctx, 1, c.reg, 0, 0));
    EXPECT_EQ(ctx.used, used);
    EXPECT_EQ(reports.contains("bad register number"), c.reported);
  }
  reports.clear();
  EXPECT_FALSE(bld_op152(nullptr, 1, 1));
  EXPECT_TRUE(reports.contains("NULL sc pointer"));
}

TEST_F(MoveBuilders, NullShortcutOnlyWhereANullValueCanPass) {
  const celem alpha = make({.type = 1, .length = 10, .null_ref = 4});
  const celem alpha2 = make({.type = 2, .length = 20});
  const celem logic = make({.type = 11, .length = 1});
  const celem number_no_null = make({.type = 5, .length = 4});
  // A file field's null value is its place in the file's null image: file
  // 3, offset 12 (the file number in the low half).
  const celem number = make({.type = 8, .length = 6, .null_text = "-1", .work = false, .null_ref = 3, .occ_offset = 12});
  const celem date = make({.type = 7, .length = 8, .null_ref = 9});
  // The destination comes first. Two text elements, a logic source and a number without null text
  // need no shortcut, and the builder still returns true. True therefore means "no error" and not
  // "something was placed".
  EXPECT_TRUE(bld_op176(&ctx, alpha, alpha2));
  EXPECT_TRUE(bld_op176(&ctx, number, logic));
  EXPECT_TRUE(bld_op176(&ctx, number_no_null, alpha));
  EXPECT_EQ(ctx.used, 0u) << "none of these needs the shortcut";
  EXPECT_TRUE(bld_mov_alp(&ctx, 4));
  EXPECT_TRUE(bld_op176(&ctx, number, alpha));
  // null_target is the place of the target word inside the instruction, not the place it points
  // to. The instruction starts at 8 and its target word lies 24 bytes in, at 32; the target itself
  // is 8 + 28 = 36, just behind the instruction.
  EXPECT_EQ(ctx.null_target, (CodePosition{1, 8 + 24}));
  EXPECT_TRUE(bld_op176(&ctx, date, number));
  // The file field's null value is 12 * 65536 + 3 = 786435 with null kind 1; the work fields alpha
  // and date keep their null_ref as the value, with null kind 2. The number changes sides between
  // the two instructions, so both halves of the layout are seen with both kinds.
  EXPECT_EQ(code(),
            "0001:0000  move length=4\n"
            "0001:0008  null_shortcut length=10 null_value=4 null_kind=2 source_length=6 source_null_value=786435 "
            "source_null_kind=1 target=0001:0036\n"
            "0001:0036  null_shortcut length=6 null_value=786435 null_kind=1 source_length=8 source_null_value=9 "
            "source_null_kind=2 target=0001:0064\n");
}

TEST_F(MoveBuilders, NullShortcutAtABlockEndTargetsTheNextBlock) {
  while (ctx.used + 28 < 2017) ASSERT_TRUE(bld_mov_alp(&ctx, 1));
  // The moves take 8 bytes each, so the loop stops at 1992, the first multiple of 8 for which
  // adding 28 is no longer below 2017. The 28 bytes of the shortcut then have to go to block 2.
  const celem number = make({.type = 8, .length = 6, .null_text = "0"});
  const celem alpha = make({.type = 1, .length = 10});
  ASSERT_TRUE(bld_op176(&ctx, number, alpha));
  EXPECT_EQ(ctx.block, 2u);
  // The position must be counted from the start of the new block: the instruction lies at offset 0
  // of block 2, so its target word is at 24 and its target at 28.
  EXPECT_EQ(ctx.null_target, (CodePosition{2, 24}));
  const uint8_t* p = fm_read_addr(ctx.code_file, 2);
  inst::null_shortcut i;
  decode(p, i);
  EXPECT_EQ(i.target, (CodePosition{2, 28}));
}

TEST_F(MoveBuilders, MaskCarryingConversionsTakeTheElementsMaskPadAndJustification) {
  // Justification 1 gives 2, 2 gives 8, 3 gives 4, 4 gives 16, others 1;
  // blank handling "1" adds 128.
  struct Case {
    uint8_t justification;
    char blank_handling;
    uint8_t flags;
  };
  // The flags byte is a sum: justification 4 with blank handling '1' gives 16 + 128 = 144, and the
  // unlisted justification 9 gives 1 + 128 = 129. Blank handling '0' adds nothing, just as a blank
  // does.
  for (const Case c : {Case{1, ' ', 2}, Case{2, '0', 8}, Case{3, ' ', 4}, Case{4, '1', 144}, Case{0, ' ', 1},
                       Case{9, '1', 129}}) {
    SCOPED_TRACE(int(c.justification));
    // A new code area for each case puts the first instruction at offset 0 of block 1, where the
    // raw byte checks below expect it.
    sc fresh;
    ASSERT_TRUE(sc_code_start(fresh, ctl.sys_level));
    const celem e = make({.type = 1, .length = 12, .mask = "XXX-XXX   ", .justification = c.justification,
                          .pad = '*', .blank_handling = c.blank_handling});
    ASSERT_TRUE(bld_fmt_alp(&fresh, e, 3));
    ASSERT_TRUE(bld_op182(&fresh, e, 20));
    const uint8_t* p = fm_read_addr(fresh.code_file, 1);
    inst::text_to_alpha a;
    decode(p, a);
    EXPECT_EQ(get_u16(p, 0), 144);
    EXPECT_EQ(a.length, 12);
    EXPECT_EQ(a.reg, 3);
    EXPECT_EQ(a.pad, '*');
    EXPECT_EQ(p[8], 0);
    EXPECT_EQ(a.justification, c.flags);
    EXPECT_EQ(a.mask, "XXX-XXX") << "trailing blanks dropped";
    EXPECT_EQ(p[12 + 7], 0) << "the text is closed by a 0 byte";
    // The first instruction has 12 bytes before its mask, then 7 mask characters and the 0 byte,
    // 20 in all. The second needs 15 + 7 = 22 and is rounded up to 24, so the case uses 44 bytes.
    const uint8_t* q = p + round_up4(13 + 7);
    inst::format_alpha f;
    decode(q, f);
    EXPECT_EQ(get_u16(q, 0), 182);
    EXPECT_EQ(f.source_length, 20) << "the text laid out";
    EXPECT_EQ(f.length, 12) << "the destination's own length";
    EXPECT_EQ(f.pad, '*');
    EXPECT_EQ(q[9], 0);
    EXPECT_EQ(f.justification, c.flags);
    EXPECT_EQ(f.mask, "XXX-XXX");
    EXPECT_EQ(fresh.used, round_up4(13 + 7) + round_up4(15 + 7));
  }
}

// The digits count the places before the point: digits - 1 nines and a zero, then a point and
// scale nines if there is a scale, then a minus if signed. With no digits at all the mask is still
// "0", so a zero prints as one character.
TEST_F(MoveBuilders, NumberToAlphaBuildsItsMaskFromDigitsScaleAndSign) {
  struct Case {
    Element e;
    const char* mask;
    uint8_t kind;
  };
  const Case cases[] = {
      {{.type = 8, .length = 6, .digits = 5, .scale = 2, .is_signed = true}, "99990.99-", 7},
      {{.type = 5, .length = 1, .digits = 3}, "990", 2},
      {{.type = 5, .length = 2, .digits = 5, .is_signed = true}, "99990-", 3},
      {{.type = 5, .length = 4, .digits = 9, .scale = 1}, "999999990.9", 6},
      {{.type = 12, .length = 9, .digits = 15, .scale = 3, .is_signed = true}, "999999999999990.999-", 8},
      {{.type = 8, .length = 3, .digits = 0}, "0", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    sc fresh;
    ASSERT_TRUE(sc_code_start(fresh, ctl.sys_level));
    const celem e = make(c.e);
    EXPECT_EQ(num_to_alp_mask(e), c.mask);
    ASSERT_TRUE(bld_num_to_alp(&fresh, e));
    const uint8_t* p = fm_read_addr(fresh.code_file, 1);
    inst::set_len_1 length;
    decode(p, length);
    EXPECT_EQ(get_u16(p, 0), 152);
    EXPECT_EQ(length.value, std::strlen(c.mask)) << "operand 1 takes the mask's length";
    // set_len_1 takes 8 bytes, so the conversion follows at offset 8.
    const uint8_t* q = p + 8;
    inst::num_to_text n;
    decode(q, n);
    EXPECT_EQ(get_u16(q, 0), 146);
    EXPECT_EQ(n.kind, c.kind);
    EXPECT_EQ(n.digits, c.e.digits);
    EXPECT_EQ(n.scale, c.e.scale);
    EXPECT_EQ(n.has_scale, c.e.scale != 0);
    EXPECT_EQ(n.not_scaled, c.e.type != 12);
    EXPECT_EQ(n.source_length, c.e.length);
    EXPECT_EQ(n.mask, c.mask);
    // The mask's properties as the numeric-mask compile finds them.
    cnv_num_area area;
    // The expected counts come from num_mask_area on the same mask, so the instruction has to
    // agree with the numeric-mask compile and not with numbers written down here.
    ASSERT_TRUE(num_mask_area(area, c.kind, c.e.digits, c.e.scale, c.e.is_signed, c.mask));
    EXPECT_EQ(n.mask_positions, area.positions);
    EXPECT_EQ(n.mask_int_positions, area.int_positions);
    EXPECT_EQ(n.mask_dec_positions, area.dec_positions);
    EXPECT_EQ(n.mask_sign_form, area.sign_form);
    EXPECT_EQ(n.mask_has_point, area.has_point);
    // The mask begins after a fixed part and the total is rounded up to 4: for "99990.99-" that is
    // 19 + 9 = 28, and 36 with the length instruction.
    EXPECT_EQ(fresh.used, 8 + round_up4(19 + std::strlen(c.mask)));
  }
  // The worked case in full: four nines, a zero, a point, two nines and a
  // minus; 9 positions in all, 5 before the point.
  sc fresh;
  ASSERT_TRUE(sc_code_start(fresh, ctl.sys_level));
  ASSERT_TRUE(bld_num_to_alp(&fresh, make(cases[0].e)));
  // The first 34 characters end just after the "0001:" of the second line, so the conversion
  // itself is left to the byte checks below.
  EXPECT_EQ(disassemble_code(fresh).substr(0, 34), "0001:0000  set_len_1 value=9\n0001:");
  const uint8_t* q = fm_read_addr(fresh.code_file, 1) + 8;
  EXPECT_EQ(q[7], 7);
  EXPECT_EQ(q[8], 5);
  EXPECT_EQ(q[9], 2);
  EXPECT_EQ(q[12], 1);
}

// The binary lengths 1, 2 and 4 each have a kind in the cases above; 3 has none. The kind has to
// be settled before set_len_1 is placed, or a refused call would leave half a conversion in the
// code.
TEST_F(MoveBuilders, NumberToAlphaRefusesABinaryLengthWithoutAKind) {
  const celem odd = make({.type = 5, .length = 3, .digits = 7});
  EXPECT_FALSE(bld_num_to_alp(&ctx, odd));
  EXPECT_TRUE(reports.contains("ibfld, bld_num_to_alp entered default in switch"));
  EXPECT_EQ(ctx.used, 0u) << "nothing placed, not even the length";
}

}  // namespace
}  // namespace vorn::test
