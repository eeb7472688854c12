// The language stack, the standard texts laid into ctl, the locale
// characters and the date mask in force.
#include <gtest/gtest.h>

#include <cstring>

#include "conversions/date_conversion.h"
#include "session/system_params.h"
#include "core/system_records.h"
#include "message_fixture.h"

namespace vorn::test {
namespace {

using Language = MessageTest;

std::string blank_padded(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }

TEST_F(Language, EnglishTextsGoIntoCtlWithTheirLengths) {
  ASSERT_TRUE(select("00", 1));
  EXPECT_EQ(la_selected(), "00");
  EXPECT_EQ(text_of(ctl.language, 2), "00");
  EXPECT_EQ(text_of(ctl.weekday_names[3], 10), "WEDNESDAY ");
  EXPECT_EQ(ctl.weekday_name_lens[3], 9);
  EXPECT_EQ(ctl.month_name_lens[9], 9);  // SEPTEMBER
  EXPECT_EQ(text_of(ctl.labels[kLabelError], 30), blank_padded("ERROR", 30));
  EXPECT_EQ(ctl.label_lens[0], 6);  // (MORE)
  EXPECT_EQ(ctl.label_lens[1], 7);  // WARNING
  EXPECT_EQ(ctl.label_lens[2], 5);  // ERROR
  EXPECT_EQ(ctl.process_type_names[2].len, 30);
  EXPECT_EQ(text_of(ctl.process_type_names[2].text, 30), blank_padded("Input", 30));
  EXPECT_EQ(text_of(ctl.process_type_names[7].text, 30), blank_padded("Update", 30));
  EXPECT_EQ(text_of(ctl.process_type_names[12].text, 30), blank_padded("File Event", 30));
  EXPECT_EQ(text_of(ctl.process_type_texts[0], 30), std::string(30, ' '));
  EXPECT_EQ(text_of(ctl.process_type_texts[11], 30), std::string(30, ' '));
  // The date converter's mask for fields without one is message 760.
  const DateMaskMessage source = set_date_mask_message(nullptr);
  set_date_mask_message(source);
  char mask[kDateMaskMax];
  source(mask);
  EXPECT_EQ(text_of(mask, kDateMaskMax), blank_padded("06/05/0807 04:03:02.01 ~AL", kDateMaskMax));
  EXPECT_EQ(reports.count(), 0u);
}

// French over English at a higher level: its texts replace the English
// ones (upper-cased where the layout says so, lengths stored again), and a
// text it does not have is the translation failure, cut to the field.
TEST_F(Language, SecondLanguageReplacesTheTextsAndUpperCases) {
  ASSERT_TRUE(select("00", 1));
  ASSERT_TRUE(select("FR", 2));
  EXPECT_EQ(la_selected(), "FR");
  EXPECT_EQ(la_stack_depth(), 2u);
  EXPECT_EQ(text_of(ctl.language, 2), "FR");
  EXPECT_EQ(text_of(ctl.weekday_names[0], 80),
            "JOUR      LUNDI     MARDI     MERCREDI  JEUDI     VENDREDI  SAMEDI    DIMANCHE  ");
  EXPECT_EQ(text_of(ctl.weekday_abbrevs[0], 24), "JOULUNMARMERJEUVENSAMDIM");
  EXPECT_EQ(text_of(ctl.ampm_letters, 4), "AMPM");
  EXPECT_EQ(text_of(ctl.month_names[9], 10), "SEPTEMBRE ");
  EXPECT_EQ(ctl.weekday_name_lens[3], 8);  // MERCREDI
  EXPECT_EQ(ctl.month_name_lens[8], 4);    // AOUT
  EXPECT_EQ(text_of(ctl.yes_no, 4), "oOnN");  // not upper-cased
  EXPECT_EQ(text_of(ctl.and_text, 3), "ET ");
  EXPECT_EQ(ctl.label_lens[1], 13);  // AVERTISSEMENT
  EXPECT_EQ(ctl.label_lens[2], 6);   // ERREUR
  EXPECT_EQ(text_of(ctl.process_type_names[2].text, 30), blank_padded("Saisie", 30));
  EXPECT_EQ(text_of(ctl.process_type_names[7].text, 30), blank_padded("ERREUR - Unable to translate m", 30));
}

TEST_F(Language, SelectingTheLanguageBelowAtTheSameLevelFallsBackToIt) {
  ASSERT_TRUE(select("00", 1));
  ASSERT_TRUE(select("FR", 2));
  ASSERT_TRUE(select("00", 2));  // the entry below is English: FR is given up
  EXPECT_EQ(la_stack_depth(), 1u);
  EXPECT_EQ(la_selected(), "00");
  EXPECT_EQ(text_of(ctl.weekday_names[1], 10), "MONDAY    ");
  EXPECT_EQ(xlate(900010), "ERROR - Unable to translate message: 900010 (200450,0)");

  ASSERT_TRUE(select("FR", 2));
  char mu[2] = {'M', 'U'};
  EXPECT_TRUE(la_slct(mu, 2));  // "MU" goes back to the "00" below
  EXPECT_EQ(text_of(mu, 2), "00");
  EXPECT_EQ(la_selected(), "00");
  EXPECT_EQ(la_stack_depth(), 1u);
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(Language, StackRules) {
  // "MU" with no "00" at or below the level selects nothing.
  EXPECT_FALSE(select("MU", 1));
  EXPECT_EQ(la_stack_depth(), 0u);
  // A language without a MESSAGE file is refused and changes nothing.
  ASSERT_TRUE(select("00", 1));
  EXPECT_FALSE(select("DE", 2));
  EXPECT_EQ(la_stack_depth(), 1u);
  // "MU" at a level whose top entry is "00" is English at once.
  EXPECT_TRUE(select("MU", 1));
  EXPECT_EQ(la_stack_depth(), 1u);
  // One entry per level: a second language at a level replaces the first.
  ASSERT_TRUE(select("FR", 2));
  ASSERT_TRUE(select("FR", 2));
  EXPECT_EQ(la_stack_depth(), 2u);
  // "MU" at level 3 does not reach the "00" two entries down.
  EXPECT_FALSE(select("MU", 3));
  EXPECT_EQ(reports.count(), 0u);
  // Below the top entry's level: refused with an internal error.
  EXPECT_FALSE(select("00", 1));
  EXPECT_TRUE(reports.contains("la_slct() - invalid scope"));
  EXPECT_EQ(la_selected(), "FR");
  EXPECT_EQ(la_stack_depth(), 2u);
}

// Each locale character comes from the first of APPL, SYSPARM and the
// default block that gives it, field by field.
TEST_F(Language, LocalePrecedenceApplOverSysparmOverDefault) {
  std::vector<uint8_t> appl(kAppl.size, ' ');
  put_text(appl.data(), kAppl.field("appl"), "TAP");
  put_text(appl.data(), kAppl.field("ver"), "01");
  const std::vector<uint8_t> appl_locale = locale_area("", "EUR", 0, ",", "");
  std::memcpy(appl.data() + kAppl.field("locale").offset, appl_locale.data(), appl_locale.size());
  add_appl(appl);

  std::vector<uint8_t> sysparm = sysparm_record();
  ASSERT_EQ(sysparm.size(), kSysparm.size);
  const std::vector<uint8_t> sys_locale = locale_area("", "GBP", 7, ".", "'");
  std::memcpy(sysparm.data() + kSysparm.field("locale").offset, sys_locale.data(), sys_locale.size());
  rewrite_sysparm(sysparm);

  std::memcpy(ctl.cur_ap, "TAP", 3);
  std::memcpy(ctl.cur_ver, "01", 2);
  la_set_locale();
  EXPECT_EQ(text_of(ctl.currency, 3), "EUR");  // APPL
  EXPECT_EQ(ctl.currency_len, 3);
  EXPECT_EQ(ctl.decimal_point, ',');           // APPL
  EXPECT_EQ(ctl.thousands_sep, '\'');          // SYSPARM: APPL's is blank
  EXPECT_EQ(ctl.locale_flag, 7);               // SYSPARM: APPL's is 0

  // An application without a record: SYSPARM, then the default block.
  std::memcpy(ctl.cur_ap, "ZZZ", 3);
  rewrite_sysparm(std::vector<uint8_t>(kSysparm.size, ' '));
  std::vector<uint8_t> partial = sysparm;
  const std::vector<uint8_t> only_currency = locale_area("", "CHF", 0, "", "");
  std::memcpy(partial.data() + kSysparm.field("locale").offset, only_currency.data(), only_currency.size());
  rewrite_sysparm(partial);
  ctl.locale_flag = 9;
  la_set_locale();
  EXPECT_EQ(text_of(ctl.currency, 3), "CHF");
  EXPECT_EQ(ctl.decimal_point, '.');
  EXPECT_EQ(ctl.thousands_sep, ',');
  EXPECT_EQ(ctl.locale_flag, 9);  // no source sets a flag: it is kept
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(Language, DateMaskOfAnApplication) {
  std::vector<uint8_t> appl(kAppl.size, ' ');
  put_text(appl.data(), kAppl.field("appl"), "TAP");
  put_text(appl.data(), kAppl.field("ver"), "01");
  add_appl(appl);
  char mask[60];
  auto mask_of = [&](const char* ap) {
    std::memset(mask, '#', sizeof mask);
    ut_get_date_msk(ap, "01", mask);
    return std::string(mask, 60);
  };
  // The seeded SYSPARM names one; TAP's APPL record does not.
  EXPECT_EQ(mask_of("TAP"), blank_padded("06/05/0807", 60));

  const std::vector<uint8_t> own = locale_area("05.06.0807", "", 0, "", "");
  std::memcpy(appl.data() + kAppl.field("locale").offset, own.data(), own.size());
  put_text(appl.data(), kAppl.field("appl"), "TAQ");
  add_appl(appl);
  EXPECT_EQ(mask_of("TAQ"), blank_padded("05.06.0807", 60));

  rewrite_sysparm(std::vector<uint8_t>(kSysparm.size, ' '));
  EXPECT_EQ(mask_of("TAP"), text_of(ctl.date_mask, 60));
  std::memset(ctl.date_mask, ' ', 60);
  EXPECT_EQ(mask_of("TAP"), blank_padded("06/05/0807 04:03 ~AU", 60));
  EXPECT_EQ(reports.count(), 0u);

  // No APPL record: reported, and the destination is left alone.
  EXPECT_EQ(mask_of("NON"), std::string(60, '#'));
  EXPECT_TRUE(reports.contains("ut_get_date_msk - missing dap"));
  ut_get_date_msk(nullptr, "01", mask);
  EXPECT_TRUE(reports.contains("ut_get_date_msk - missing ap"));
}

}  // namespace
}  // namespace vorn::test
