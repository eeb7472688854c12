// The edit-mask instructions: a number into display text (146), a text into
// an alpha field (144) and an alpha field laid out again in place (182).
// Numbers are checked against the conversion layer's own display of the
// same mask and read back through it; a short program chains 146 and 144
// as the compiler does for a number moved into an alpha field.
#include <cstring>
#include <string>
#include <vector>

#include "conversions/edit_mask.h"
#include "conversions/numeric_display.h"
#include "conversions/numeric_input.h"
#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "interpreter_fixture.h"

namespace vorn::test {
namespace {

class EditMasks : public InterpreterTest {
 public:
  void SetUp() override {
    InterpreterTest::SetUp();
    ctl.decimal_point = '.';
    ctl.thousands_sep = ',';
    std::memcpy(ctl.cr_text, "CR", 2);
    std::memcpy(ctl.dr_text, "DR", 2);
    std::memcpy(ctl.currency, "$  ", 3);
    ctl.currency_len = 1;
  }
  // Runs the one instruction at 1:0 and answers how far it moved on.
  long step(ii_blk& blk) {
    blk.ip = at({1, 0});
    ep_ctx ctx;
    ctx.process = &process;
    const uint32_t code = protected_call([&] { ii_run_one(ctx, blk); });
    EXPECT_EQ(code, kJumpNormal);
    return blk.ip - at({1, 0});
  }
  void fresh_code() {
    blocks.clear();
    block_pointers.clear();
    add_block();
  }
};

std::string text_of(const uint8_t* p, size_t n) { return {reinterpret_cast<const char*>(p), n}; }

// A stored number of a kind: binary kinds and packed hold value x 10^scale;
// kind 8 holds its own scale.
std::vector<uint8_t> stored(uint8_t kind, __int128 value, uint16_t length, uint8_t scale) {
  std::vector<uint8_t> b(16, 0);
  switch (kind) {
    case kNumSigned8: case kNumUnsigned8: b[0] = static_cast<uint8_t>(value); break;
    case kNumSigned16: case kNumUnsigned16: put_u16(b.data(), 0, static_cast<uint16_t>(value)); break;
    case kNumSigned32: case kNumUnsigned32: put_u32(b.data(), 0, static_cast<uint32_t>(value)); break;
    case kNumPacked: pd_from_int128(b.data(), length, value); break;
    default: pd_from_int128(b.data(), 8, value); b[8] = scale; break;
  }
  b.resize(length);
  return b;
}

struct NumberCase {
  const char* what;
  uint8_t kind;
  uint16_t length;
  uint8_t digits, scale;
  __int128 value;  // at the scale
  const char* mask;
  std::string shown;  // work register 1, trailing blanks dropped
};

const NumberCase kNumbers[] = {
    // The compiler's own masks: d - 1 nines, a zero, the decimals, a minus.
    {"negative packed, one position dropped", kNumPacked, 5, 5, 2, -123450, "9999" "0.99-", "1234.50-"},
    {"positive: the sign position shows nothing", kNumPacked, 5, 5, 2, 123450, "9999" "0.99-", "1234.50"},
    {"below 1 keeps its zero", kNumPacked, 5, 5, 2, 50, "9999" "0.99-", "0.50"},
    {"negative below 1", kNumPacked, 5, 5, 2, -5, "9999" "0.99-", "0.05-"},
    {"binary 2 bytes signed", kNumSigned16, 2, 4, 0, -7, "9990-", "7-"},
    {"binary 4 bytes at scale 3", kNumSigned32, 4, 6, 3, 1234567, "999990.999-", "1234.567"},
    {"binary 1 byte unsigned at its top", kNumUnsigned8, 1, 3, 0, 255, "990", "255"},
    {"binary 2 bytes unsigned above the signed range", kNumUnsigned16, 2, 5, 0, 65000, "99990", "65000"},
    {"scaled value rounded to the mask", kNumPackedScaled, 9, 3, 3, 12345, "990.99", "12.35"},
    {"scaled zero takes the mask's decimals", kNumPackedScaled, 9, 2, 2, 0, "90.99", "0.00"},
    // Floating minus where the mask has no sign form.
    {"floating minus", kNumPacked, 5, 5, 2, -1250, "9999" "0.99", "-12.50"},
    {"floating minus below 1 on a zero position", kNumPacked, 3, 1, 2, -50, "0.99", "-.50"},
    // Sign texts: "cr" shows the credit text when negative, the debit text
    // otherwise.
    {"cr of a positive value", kNumPacked, 3, 2, 2, 300, "99.99cr", "3.00DR"},
    {"cr of a negative value", kNumPacked, 3, 2, 2, -300, "99.99cr", "3.00CR"},
    {"dr of a negative value", kNumPacked, 3, 2, 2, -300, "99.99dr", "3.00DR"},
    {"brackets", kNumPacked, 3, 3, 0, -42, "(999)", "(42)"},
    {"currency text", kNumPacked, 4, 4, 2, 125000, "$9990.99", "$1250.00"},
    {"separators", kNumPacked, 6, 7, 2, 123456780, "9,999,990.99", "1,234,567.80"},
    // A decimal point with no digits after it goes.
    {"bare point becomes a blank", kNumPacked, 3, 4, 0, 5, "9990.", "5"},
    {"bare point takes the minus", kNumPacked, 3, 3, 0, -5, "990.-", "5-"},
    {"bare point of a floating minus", kNumPacked, 3, 3, 0, -5, "990.", "-5"},
};

TEST_F(EditMasks, NumbersShowAsTheConversionLayerShowsThemAndReadBack) {
  for (const NumberCase& c : kNumbers) {
    SCOPED_TRACE(c.what);
    fresh_code();
    std::vector<uint8_t> value = stored(c.kind, c.value, c.length, c.scale);
    inst::num_to_text i{.kind = c.kind, .digits = c.digits, .scale = c.scale, .source_length = c.length,
                        .mask = c.mask};
    const CodePosition p = emit(i);
    ii_blk blk;
    blk.opnd[1] = value.data();
    std::memset(blk.work[0], '#', kWorkRegisterSize);
    EXPECT_EQ(step(blk), long{round_up4(19 + static_cast<uint32_t>(std::strlen(c.mask)))});
    EXPECT_EQ(get_u16(at(p), 16), std::strlen(c.mask));
    const std::string shown = text_of(blk.work[0], kWorkRegisterSize);
    EXPECT_EQ(shown.substr(0, shown.find_last_not_of(' ') + 1), c.shown);
    EXPECT_EQ(reports.count(), 0u);

    // The conversion layer's own display of the same mask: the same text,
    // but for a bare point.
    cnv_num_area area;
    ASSERT_TRUE(num_mask_area(area, c.kind, c.digits, c.scale, 1, c.mask));
    std::string display(kWorkRegisterSize, '#');
    num_field f{.area = &area, .data = value.data(), .stored_len = c.length, .display = display.data(),
                .display_size = kWorkRegisterSize};
    ASSERT_TRUE(num_itoe(f));
    if (std::string(c.what).find("bare point") == std::string::npos) {
      EXPECT_EQ(display, shown);
    }

    // What the instruction shows reads back through the mask to the value.
    std::vector<uint8_t> back(c.length, 0xEE);
    num_field r{.area = &area, .data = back.data(), .stored_len = c.length, .display = const_cast<char*>(shown.data()),
                .display_size = kWorkRegisterSize};
    ASSERT_TRUE(num_etoi(r)) << r.status;
    if (c.kind == kNumPackedScaled) {
      // Kind 8 keeps the typed decimals as its scale: shown again, the same.
      num_field again{.area = &area, .data = back.data(), .stored_len = c.length, .display = display.data(),
                      .display_size = kWorkRegisterSize};
      ASSERT_TRUE(num_itoe(again));
      EXPECT_EQ(display, shown);
    } else {
      EXPECT_EQ(back, value);
    }
  }
}

TEST_F(EditMasks, ANumberTooWideForItsMaskIsAnInternalErrorAndTheRunGoesOn) {
  for (const auto& [mask, value] : {std::pair<const char*, __int128>{"999", 100000},
                                    {"99990.99", -12345600},   // the floating minus needs a position
                                    {"9(9", 5}}) {             // a mask the language refuses
    SCOPED_TRACE(mask);
    fresh_code();
    reports.clear();
    std::vector<uint8_t> v = stored(kNumPacked, value, 6, 2);
    emit(inst::num_to_text{.kind = kNumPacked, .digits = 6, .scale = 2, .source_length = 6, .mask = mask});
    ii_blk blk;
    blk.opnd[1] = v.data();
    EXPECT_EQ(step(blk), long{round_up4(19 + static_cast<uint32_t>(std::strlen(mask)))});
    EXPECT_TRUE(reports.contains("NUM_TO_ALP conversion unsuccessful"));
  }
}

TEST_F(EditMasks, TextOfAWorkRegisterIntoAnAlphaField) {
  struct Case {
    const char* what;
    uint8_t reg;
    std::string text;
    uint16_t length;
    const char* mask;
    uint8_t justification;
    char pad;
    std::string stored;
  };
  const Case cases[] = {
      {"the mask's literals go in", 1, "1234567", 8, "###-####", 1, ' ', "123-4567"},
      {"right with its pad", 2, "ABC", 10, "", 4, '*', "*******ABC"},
      {"centred", 3, "12.50-", 10, "", 16, ' ', "  12.50-  "},
      {"left, cut to the field", 4, "ABCDEFGHIJKLMNOP", 6, "", 2, ' ', "ABCDEF"},
      {"a blank text stores blanks", 1, "", 5, "##-##", 1, '_', "     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_code();
    emit(inst::text_to_alpha{.length = c.length, .reg = c.reg, .pad = static_cast<uint8_t>(c.pad),
                             .justification = c.justification, .mask = c.mask});
    ii_blk blk;
    std::string dest(c.length + 2u, '#');
    blk.opnd[0] = reinterpret_cast<uint8_t*>(dest.data());
    std::memset(blk.work[c.reg - 1], ' ', kWorkRegisterSize);
    std::memcpy(blk.work[c.reg - 1], c.text.data(), std::min<size_t>(c.text.size(), kWorkRegisterSize));
    EXPECT_EQ(step(blk), long{round_up4(13 + static_cast<uint32_t>(std::strlen(c.mask)))});
    EXPECT_EQ(dest, c.stored + "##");
    EXPECT_EQ(blk.len[0], std::min<size_t>(c.text.size(), kWorkRegisterSize));
  }
  // A register outside 1-4 is an internal error; nothing is written.
  fresh_code();
  emit(inst::text_to_alpha{.length = 4, .reg = 5, .pad = ' ', .justification = 2, .mask = "!"});
  ii_blk blk;
  std::string dest = "####";
  blk.opnd[0] = reinterpret_cast<uint8_t*>(dest.data());
  EXPECT_EQ(step(blk), 16);
  EXPECT_EQ(dest, "####");
  EXPECT_TRUE(reports.contains("inst_fmt_alp() - unexpected case switch"));
}

TEST_F(EditMasks, AnAlphaFieldLaidOutAgainInPlace) {
  struct Case {
    const char* what;
    std::string value;  // operand 1 over the larger of the two lengths
    uint16_t source_length, length;
    const char* mask;
    uint8_t justification;
    char pad;
    std::string result;
  };
  const Case cases[] = {
      {"through a mask", "1234567   ", 10, 10, "###-####", 1, ' ', "123-4567  "},
      {"right with its pad", "ABC       ", 10, 10, "", 4, '*', "*******ABC"},
      {"right with a blank pad", "ABC       ", 10, 10, "", 4, ' ', "       ABC"},
      {"the pad character inside the value is kept", "A*B       ", 10, 10, "", 4, '*', "*******A*B"},
      {"pad characters at the value's ends are kept", "**AB**    ", 10, 10, "", 4, '*', "******AB**"},
      {"centred", "  HELLO   ", 10, 10, "", 16, '-', "---HELLO--"},
      {"a shorter source is blank beyond it", "AB....", 2, 6, "", 4, ' ', "    AB"},
      {"a blank value stays blank", "      ", 6, 6, "", 4, '*', "      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_code();
    emit(inst::format_alpha{.source_length = c.source_length, .length = c.length,
                            .pad = static_cast<uint8_t>(c.pad), .justification = c.justification, .mask = c.mask});
    ii_blk blk;
    std::string field = c.value + "##";
    blk.opnd[0] = reinterpret_cast<uint8_t*>(field.data());
    EXPECT_EQ(step(blk), long{round_up4(15 + static_cast<uint32_t>(std::strlen(c.mask)))});
    EXPECT_EQ(field.substr(0, c.length), c.result);
    EXPECT_EQ(field.substr(field.size() - 2), "##");
  }
  EXPECT_EQ(reports.count(), 0u);
}

// A number moved into an alpha field with a mask, as compiled: the length of
// operand 1, 146 into work register 1, 144 from it; the run goes from one
// instruction with a mask to the next and ends.
TEST_F(EditMasks, ANumberMovedIntoAMaskedAlphaField) {
  const uint32_t number = area(5);
  const std::vector<uint8_t> value = stored(kNumPacked, -123450, 5, 2);
  std::memcpy(area_bytes(number), value.data(), value.size());
  const uint32_t text = area(12, "############");
  emit(inst::ld_addr_1{.area = text});
  emit(inst::ld_addr_2{.area = number});
  emit(inst::set_len_1{.value = 9});
  emit(inst::num_to_text{.kind = kNumPacked, .digits = 5, .scale = 2, .source_length = 5, .mask = "99990.99-"});
  emit(inst::text_to_alpha{.length = 12, .reg = 1, .pad = '*', .justification = 4, .mask = "$$#########"});
  emit(inst::end{});
  EXPECT_EQ(run(), kJumpNormal);
  EXPECT_EQ(area_text(text), "$$*1234.50- ");
  EXPECT_EQ(reports.count(), 0u);
}

}  // namespace
}  // namespace vorn::test
