// The edit-mask language: which masks are valid, what the analysis records,
// how the set-up fits a mask to its element, and the translation of masks
// between the neutral form and a decimal-comma language.
#include "conversions/edit_mask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "numeric_test_support.h"

namespace vorn::test {
namespace {

class EditMask : public ::testing::Test {
 protected:
  void SetUp() override { numeric_engine(); }
};

bool valid(const char* mask, bool right = false) {
  MaskPlan plan;
  return plan_num_mask(mask, static_cast<int>(std::strlen(mask)), right, plan);
}

TEST_F(EditMask, ValidMasks) {
  for (const char* mask : {"-9,999,999.99", "$888,888.00cr", "(***,***.99)", "Total: _-9999", "9999.0099",
                           "9,999", "999,999,999", "98*0", ".99", "<99.99>", "99.99-", "99.99dr", "$999$",
                           "No. 999", "9.", "abc 99 xyz", "99_ !", "cash 99", "(99)dr"}) {
    EXPECT_TRUE(valid(mask)) << mask;
  }
}

TEST_F(EditMask, InvalidMasks) {
  for (const char* mask : {"***,**9",    // a nine after an asterisk
                           "9999,999",   // four positions before the separator
                           "(999",       // unclosed bracket
                           "-(99)",      // a bracket after a sign position
                           "99,99",      // two positions after a separator
                           "9,999,99",   //
                           "9.90",       // decimal runs go 0, *, 8, 9
                           "99-99",      // a second digit field
                           "(99>",       // closing bracket of another kind
                           "((99))",     // an opening bracket after another
                           "(-99)",      // a sign inside brackets
                           "-99cr",      // a sign after another
                           "$$99",       // two currencies on one side
                           "a_b_99",     // two "_" on one side
                           "99_a_b",     //
                           "99)",        // closing bracket without an opening one
                           "99(",        // opening bracket after the digits
                           ")99"}) {
    EXPECT_FALSE(valid(mask)) << mask;
  }
}

TEST_F(EditMask, AnalysisRecordsPartsAndForms) {
  struct Case {
    const char* mask;
    bool right;
    int int_pos, dec_pos;
    uint8_t sign, currency, point, separators, trailing;
    uint8_t parts[4];
  };
  const Case cases[] = {
      {"-9,999,999.99", false, 7, 2, 1, 0, 1, 1, 0, {0, 1, 0, 0}},
      {"$888,888.00cr", false, 6, 2, 1, 1, 1, 1, 0, {0, 1, 2, 0}},
      {"(***,***.99)", false, 6, 2, 2, 0, 1, 1, 0, {0, 1, 1, 0}},
      {"Total: _-9999", false, 4, 0, 1, 0, 0, 0, 0, {7, 1, 0, 0}},
      {"9999.0099", false, 4, 4, 0, 0, 1, 0, 0, {0, 0, 0, 0}},
      {"$99.99_ EUR$", false, 2, 2, 0, 2, 1, 0, 0, {0, 1, 0, 5}},
      // Right-aligned: the trailing sign starts part 4.
      {"99.99 -", true, 2, 2, 1, 0, 1, 0, 1, {0, 0, 1, 1}},
      {"99.99 -", false, 2, 2, 1, 0, 1, 0, 0, {0, 0, 2, 0}},
      {"(99.99)", true, 2, 2, 2, 0, 1, 0, 1, {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    cnv_num_area a{};
    ut_cpy_pad(a.mask, c.mask, kNumMaskLen);
    a.mask_len = static_cast<uint8_t>(std::strlen(c.mask));
    a.right_aligned = c.right;
    ASSERT_TRUE(cv_num_msk(a)) << c.mask;
    EXPECT_EQ(a.int_positions, c.int_pos) << c.mask;
    EXPECT_EQ(a.dec_positions, c.dec_pos) << c.mask;
    EXPECT_EQ(a.positions, c.int_pos + c.dec_pos) << c.mask;
    EXPECT_EQ(a.sign_form, c.sign) << c.mask;
    EXPECT_EQ(a.currency_form, c.currency) << c.mask;
    EXPECT_EQ(a.has_point, c.point) << c.mask;
    EXPECT_EQ(a.has_separators, c.separators) << c.mask;
    EXPECT_EQ(a.trailing_sign, c.trailing) << c.mask;
    for (int p = 0; p < 4; ++p) EXPECT_EQ(a.part_counts[p], c.parts[p]) << c.mask << " part " << p + 1;
  }
}

// The kept plans answer by the whole input: a mask seen before (also after
// more masks than are kept pushed it out), its prefix, the other alignment
// and an invalid mask each get what a fresh analysis gives.
TEST_F(EditMask, KeptPlansAreThoseAFreshAnalysisMakes) {
  const char* masks[] = {"-9,999,999.99", "$888,888.00cr", "(***,***.99)", "Total: _-9999", "9999.0099",
                         "9,999",         "99.99-",        "(99)dr",       "No. 999",       "99_ !",
                         "9999,999",      "(999",          "9.90"};
  auto same = [](const MaskPlan& a, const MaskPlan& b) {
    return a.len == b.len && a.part1_end == b.part1_end && a.part2_begin == b.part2_begin &&
           a.digits_begin == b.digits_begin && a.digits_end == b.digits_end && a.point == b.point &&
           a.part3_end == b.part3_end && a.part4_begin == b.part4_begin && a.int_positions == b.int_positions &&
           a.dec_positions == b.dec_positions && a.zero_int_positions == b.zero_int_positions &&
           a.star_positions == b.star_positions && a.sign_form == b.sign_form &&
           a.currency_form == b.currency_form && a.has_separators == b.has_separators &&
           a.trailing_sign == b.trailing_sign && std::memcmp(a.part_counts, b.part_counts, 4) == 0;
  };
  for (int round = 0; round < 3; ++round)
    for (const char* mask : masks)
      for (bool right : {false, true})
        for (int len : {static_cast<int>(std::strlen(mask)), static_cast<int>(std::strlen(mask)) - 1}) {
          MaskPlan fresh, kept;
          const bool fresh_valid = plan_num_mask(mask, len, right, fresh);
          ASSERT_EQ(planned_num_mask(mask, len, right, kept), fresh_valid) << mask << " " << len << " " << right;
          if (fresh_valid) EXPECT_TRUE(same(kept, fresh)) << mask << " " << len << " " << right;
        }
  // A buffer that held a kept mask and now holds another is analysed anew.
  char buffer[16] = "99.99-";
  MaskPlan plan;
  ASSERT_TRUE(planned_num_mask(buffer, 6, false, plan));
  EXPECT_EQ(plan.dec_positions, 2);
  std::memcpy(buffer, "99-99-", 6);
  EXPECT_FALSE(planned_num_mask(buffer, 6, false, plan));
}

TEST_F(EditMask, SetUpFitsMaskToElement) {
  struct Case {
    const char* mask;
    bool own;
    uint8_t digits, decimals, extra;
    const char* fitted;
  };
  const Case cases[] = {
      {"9,999.99", false, 7, 2, 0, "9,999,999.99"},   // positions added in front, separators laid again
      {"$***,***.99cr", false, 4, 2, 0, "$*,***.99cr"}, // the leftmost positions go
      {"990", false, 3, 2, 0, "990.00"},            // decimals take the last position's kind
      {"9.", false, 1, 3, 0, "9.999"},              // a point counts as "9"
      {"99.9999", false, 2, 1, 0, "99.9"},          // surplus decimals dropped
      {"9,999.99", false, 4, 0, 0, "9,999"},        // no decimals wanted: no point
      {".99", false, 2, 2, 0, "99.99"},             // no integer positions: "9" in front
      {"8,888.99", true, 3, 2, 2, "888,888.99"},    // the element's own mask keeps its positions, plus extra
      {"999.", true, 9, 0, 0, "999."},              // own mask, not refitted
      {"Total: _-999.9_ !", false, 5, 2, 0, "Total: _-99999.99_ !"},
  };
  for (const Case& c : cases) {
    Element e;
    e.digits = c.digits;
    e.decimals = c.decimals;
    num_source src = source_for(c.mask, e, c.own);
    src.extra_positions = c.extra;
    cnv_num_area a{};
    uint16_t columns = 0;
    uint32_t status = kCnvOk;
    ASSERT_TRUE(set_cnv_num(a, src, &columns, &status)) << c.mask;
    EXPECT_EQ(std::string(a.mask, a.mask_len), c.fitted) << c.mask;
    EXPECT_EQ(columns, std::strlen(c.fitted)) << c.mask;
    EXPECT_EQ(a.kind, kNumPacked);
    EXPECT_EQ(a.int_digits, c.digits);
    EXPECT_EQ(a.total_digits, c.digits + c.decimals);
  }
}

TEST_F(EditMask, SetUpKindsAndRefusals) {
  struct Case {
    uint8_t type;
    uint16_t len;
    bool is_signed;
    uint8_t kind;  // 0: refused with 102160
  };
  const Case cases[] = {{5, 1, true, kNumSigned8},   {5, 1, false, kNumUnsigned8}, {5, 2, true, kNumSigned16},
                        {5, 2, false, kNumUnsigned16}, {5, 4, true, kNumSigned32}, {5, 4, false, kNumUnsigned32},
                        {8, 6, true, kNumPacked},    {12, 9, true, kNumPackedScaled}, {5, 3, true, 0},
                        {5, 8, true, 0},             {12, 8, true, 0},             {1, 8, true, 0}};
  for (const Case& c : cases) {
    Element e;
    e.type = c.type;
    e.len = c.len;
    e.is_signed = c.is_signed;
    cnv_num_area a{};
    uint16_t columns = 0;
    uint32_t status = kCnvOk;
    const bool ok = set_cnv_num(a, source_for("999.99", e), &columns, &status);
    EXPECT_EQ(ok, c.kind != 0) << int(c.type) << "/" << c.len;
    if (ok) EXPECT_EQ(a.kind, c.kind);
    else EXPECT_EQ(status, kStatusBadNumType);
  }

  cnv_num_area a{};
  uint16_t columns = 0;
  uint32_t status = kCnvOk;
  EXPECT_FALSE(set_cnv_num(a, source_for("9999,999", Element{}, false), &columns, &status));
  EXPECT_EQ(status, kStatusBadNumMask);
  status = kCnvOk;
  EXPECT_FALSE(set_cnv_num(a, source_for("(999", Element{}, true), &columns, &status));
  EXPECT_EQ(status, kStatusBadNumMask);
}

TEST_F(EditMask, BlankMaskIsReportedAndReplacedByThePlainMask) {
  CapturedReports reports;
  Element e;
  e.digits = 4;
  e.decimals = 1;
  e.right = true;
  num_source src = source_for("", e, true);
  src.null_check = 1;
  src.zero_blank = 1;
  src.mask_blank = 1;
  cnv_num_area a{};
  a.stored_as_text = 1;
  uint16_t columns = 0;
  uint32_t status = kCnvOk;
  ASSERT_TRUE(set_cnv_num(a, src, &columns, &status));
  EXPECT_TRUE(reports.contains("set_cnv_num() - blank mask not allowed"));
  EXPECT_EQ(std::string(a.mask, a.mask_len), "9999.9");
  EXPECT_EQ(a.right_aligned, 1);
  EXPECT_EQ(a.null_check, 1);
  EXPECT_EQ(a.zero_blank, 1);
  EXPECT_EQ(a.blank_mask, 1);
  EXPECT_EQ(a.stored_as_text, 0);
}

TEST_F(EditMask, AreaImageHasTheBlockOffsets) {
  cnv_num_area a = area_for("$9,999.99cr");
  a.zero_blank = 1;
  uint8_t image[200];
  std::memset(image, 0xEE, sizeof image);
  cnv_num_area_store(a, image);
  EXPECT_EQ(image[35], 0xEE);
  EXPECT_EQ(image[36], kNumPacked);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image + 42), 11), "$9,999.99cr");
  EXPECT_EQ(image[102], 11);
  EXPECT_EQ(image[104], 4);
  EXPECT_EQ(image[107], kSignPosition);
  EXPECT_EQ(image[116], 1);
  EXPECT_EQ(image[119], 0xEE);
  cnv_num_area back{};
  cnv_num_area_load(back, image);
  EXPECT_EQ(std::memcmp(&back, &a, sizeof a), 0);
}

// ---- translation ----

class MaskTranslation : public EditMask {
 protected:
  void SetUp() override {
    EditMask::SetUp();
    use_language(',', '.', "\xA4", 1, "Hb", "Sl");  // decimal comma, one-character currency
  }
};

std::string field60(const char* text) {
  char f[kNumMaskLen];
  ut_cpy_pad(f, text, kNumMaskLen);
  return std::string(f, kNumMaskLen);
}

TEST_F(MaskTranslation, BothWaysWithDecimalComma) {
  struct Case {
    const char* neutral;
    const char* language;
  };
  const Case cases[] = {
      {"-9,999,999.99", "-9.999.999,99"},
      {"$888,888.00cr", "\xA4" "888.888,00Hb"},
      {"(***,***.99)dr", "(***.***,99)Sl"},
      {"Total: _-9999", "Total: _-9999"},
      {"No. 9,999$", "No, 9.999\xA4"},
  };
  for (const Case& c : cases) {
    char out[kNumMaskLen];
    num_mask_to_language(field60(c.neutral).data(), out);
    EXPECT_EQ(std::string(out, kNumMaskLen), field60(c.language)) << c.neutral;
    num_mask_to_neutral(field60(c.language).data(), out);
    EXPECT_EQ(std::string(out, kNumMaskLen), field60(c.neutral)) << c.language;
  }
}

TEST_F(MaskTranslation, InternalFunctionsTranslateTheAreaInPlace) {
  uint8_t area[kNumMaskLen + 4];
  std::memcpy(area, field60("$9,999.99cr").data(), kNumMaskLen);
  put_u32(area, kNumMaskLen, 77);
  EXPECT_EQ(CV_UNXLATE_NUM_MSK(nullptr, area), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(area), kNumMaskLen), field60("\xA4" "9.999,99Hb"));
  EXPECT_EQ(get_u32(area, kNumMaskLen), 1u);
  put_u32(area, kNumMaskLen, 77);
  EXPECT_EQ(CV_XLATE_NUM_MSK(nullptr, area), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(area), kNumMaskLen), field60("$9,999.99cr"));
  EXPECT_EQ(get_u32(area, kNumMaskLen), 1u);
}

TEST_F(MaskTranslation, LongCurrencyAndNoCurrency) {
  char out[kNumMaskLen];
  // A currency text of several characters reads back as "$"; written out it
  // is its first character.
  use_language(',', '.', "EUR");
  num_mask_to_neutral(field60("9.999,99 EUR").data(), out);
  EXPECT_EQ(std::string(out, kNumMaskLen), field60("9,999.99 $"));
  num_mask_to_language(field60("$9.99").data(), out);
  EXPECT_EQ(std::string(out, kNumMaskLen), field60("E9,99"));
  // Without a currency text the "$" stays, so the mask still translates back.
  use_language(',', '.', "");
  num_mask_to_language(field60("$9.99").data(), out);
  EXPECT_EQ(std::string(out, kNumMaskLen), field60("$9,99"));
}

}  // namespace
}  // namespace vorn::test
