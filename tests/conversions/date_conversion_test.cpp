// Date fields of a conversion block: the set-up of the type area, and the
// conversions between a stored value and its display.
#include "conversions/date_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "support/test_env.h"

namespace vorn {
namespace {

std::string mask60(const std::string& text) {
  std::string m(kDateMaskMax, ' ');
  m.replace(0, text.size(), text);
  return m;
}

struct DateField {
  std::string storage, display;
  cnv_date_area area{};
  int32_t rows = 0, columns = 0;
  uint32_t status = 1;
  bool ok = false;

  DateField(uint8_t type, int hi, int lo, const std::string& storage_mask, const std::string& display_mask,
            bool entry_screen = true, bool own = false)
      : storage(mask60(storage_mask)), display(mask60(display_mask)) {
    date_field_source source;
    source.type = type;
    source.hi = static_cast<uint8_t>(hi);
    source.lo = static_cast<uint8_t>(lo);
    source.storage_mask = storage.data();
    source.display_mask = display.data();
    source.display_mask_own = own ? 1 : 0;
    source.entry_screen = entry_screen ? 1 : 0;
    ok = set_cnv_dat(&area, source, &rows, &columns, &status);
  }
  std::string display_mask() const { return std::string(area.display_mask, area.display_mask_len); }
  std::string stored_mask() const { return std::string(area.stored_mask, area.stored_mask_len); }
};

TEST(DateConversion, SetUpOfTheTypeArea) {
  test::fresh_engine();
  test::CapturedReports reports;
  DateField binary(7, 8, 5, "08070605", "");  // no display mask: the default text
  ASSERT_TRUE(binary.ok);
  EXPECT_EQ(binary.stored_mask(), "~8Z~7Z~6Z~5Z");
  EXPECT_EQ(binary.display_mask(), "~8Z~7Z-~6Z-~5Z");
  EXPECT_EQ(binary.rows, 1);
  EXPECT_EQ(binary.columns, 10);
  EXPECT_EQ(binary.status, 1u);
  EXPECT_EQ(binary.area.hi, 8);
  EXPECT_EQ(binary.area.lo, 5);
  EXPECT_EQ(binary.area.fixed_width, 1);
  EXPECT_EQ(binary.area.stored_h24, 1);

  // The display mask takes AM/PM unless it is the element's own.
  DateField clock(7, 4, 3, "0403", "44:03 ~AU", false, false);
  EXPECT_EQ(clock.display_mask(), "~4B:~3Z ~AU");
  EXPECT_EQ(clock.area.display_h24, 0);
  EXPECT_EQ(clock.columns, 8);
  DateField own(7, 4, 3, "0403", "44:03 ~AU", false, true);
  EXPECT_EQ(own.display_mask(), "~4B:~3Z");
  EXPECT_EQ(own.area.display_h24, 1);
  EXPECT_EQ(own.area.fixed_width, 0);

  DateField julian(4, 8, 5, "0807005", "8877 555");
  EXPECT_EQ(julian.area.stored_julian, 1);
  EXPECT_EQ(julian.area.display_julian, 1);
  EXPECT_EQ(reports.count(), 0u);

  // A storage mask whose range is not the element's.
  DateField out_of_sync(7, 8, 5, "070605", "06/05/8877");
  EXPECT_TRUE(out_of_sync.ok);
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"set_cnv_dat() - mask and hi/lo out of sync"});
  reports.clear();
  // A mask that compiles to nothing.
  DateField nothing(7, 8, 5, "08070605", "0201");
  EXPECT_FALSE(nothing.ok);
  EXPECT_EQ(nothing.status, kCnvStatusBadDateMask);
}

TEST(DateConversion, MessageTextStandsInForABlankMask) {
  test::fresh_engine();
  auto previous = set_date_mask_message([](char mask[kDateMaskMax]) {
    const std::string m = mask60("06/05/8877 44:33");
    std::memcpy(mask, m.data(), kDateMaskMax);
  });
  DateField f(4, 8, 5, std::string(kDateMaskMax, '\0'), "");
  EXPECT_EQ(f.stored_mask(), "~6Z/~5Z/~8B~7B");
  EXPECT_EQ(f.display_mask(), "~6Z/~5Z/~8B~7B");
  EXPECT_EQ(f.columns, 10);
  set_date_mask_message(previous);
}

// A field of each storage type, shown and entered through the same display.
TEST(DateConversion, StoredToDisplayAndBack) {
  test::fresh_engine();
  const struct {
    uint8_t type;
    const char* storage;
    int length;
  } fields[] = {{7, "0807060504030201", 8}, {6, "0807005 04030201", 8}, {10, "0807060504030201", 9},
                {9, "0807005040302 01", 8}, {4, "08070605 04:03", 14},  {15, "", 16}};
  for (const auto& field : fields) {
    DateField f(field.type, 8, 3, field.storage, "06/05/8877 44:03 ~AU");
    ASSERT_TRUE(f.ok) << field.storage;
    std::vector<uint8_t> stored(static_cast<size_t>(field.length), 0);
    const date_stored_value value{field.type, static_cast<uint16_t>(field.length), stored.data()};
    char display[19];
    uint32_t status = 1;
    const std::string entered = "02/29/2024  1:05 PM";
    ASSERT_TRUE(dat_etoi(f.area, entered.data(), 19, value, &status)) << field.storage;
    std::memset(display, '#', sizeof display);
    ASSERT_TRUE(dat_itoe(f.area, 0, value, display, 19, &status)) << field.storage;
    EXPECT_EQ(std::string(display, 19), entered) << field.storage;
    EXPECT_EQ(status, 1u);

    // Address modes: no value, unknown value.
    ASSERT_TRUE(dat_itoe(f.area, kCnvAddressNoValue, value, display, 19, &status));
    EXPECT_EQ(std::string(display, 19), "MM/DD/CCYY hh:mm AM") << field.storage;
    ASSERT_TRUE(dat_itoe(f.area, kCnvAddressUnknown, value, display, 19, &status));
    EXPECT_EQ(std::string(display, 19), "??/??/???? ??:?? ??") << field.storage;

    // The null date: blank on a display that is not fixed-width.
    ASSERT_TRUE(dat_etoi(f.area, "MM/DD/CCYY hh:mm AM", 19, value, &status)) << field.storage;
    f.area.fixed_width = 0;
    ASSERT_TRUE(dat_itoe(f.area, 0, value, display, 19, &status));
    EXPECT_EQ(std::string(display, 19), std::string(19, ' ')) << field.storage;
  }
}

TEST(DateConversion, FailuresLeaveTheStatus) {
  test::fresh_engine();
  DateField f(7, 8, 3, "0807060504030201", "06/05/8877 44:03");
  uint8_t words[8];
  put_i32(words, 0, 739311 - 370);
  put_i32(words, 4, 0);
  const date_stored_value value{7, 8, words};
  uint32_t status = 1;
  // Text that is no date: the stored value stays.
  EXPECT_FALSE(dat_etoi(f.area, "02/30/2024 10:00", 16, value, &status));
  EXPECT_EQ(status, kCnvStatusDateConversion);
  EXPECT_EQ(get_i32(words, 0), 739311 - 370);
  // A date with an absent calendar element has no binary form.
  status = 1;
  EXPECT_FALSE(dat_etoi(f.area, "MM/29/2024 10:00", 16, value, &status));
  EXPECT_EQ(status, kCnvStatusDateConversion);
  EXPECT_EQ(get_i32(words, 0), 739311 - 370);
  EXPECT_EQ(get_i32(words, 4), 0);
  // An absent hour is time word -1, and shows as absent again.
  char display[16];
  ASSERT_TRUE(dat_etoi(f.area, "02/29/2024 hh:mm", 16, value, &status));
  EXPECT_EQ(get_i32(words, 4), -1);
  EXPECT_TRUE(dat_itoe(f.area, 0, value, display, 16, &status));
  EXPECT_EQ(std::string(display, 16), "02/29/2024 hh:mm");
  // A stored value that does not read shows unknown elements.
  put_i32(words, 0, -5);
  status = 1;
  EXPECT_TRUE(dat_itoe(f.area, 0, value, display, 16, &status));
  EXPECT_EQ(std::string(display, 16), "??/??/???? ??:??");
  EXPECT_EQ(status, 1u);
  // Hour 24 enters, but its binary form does not read back.
  put_i32(words, 0, 739311 - 370);
  ASSERT_TRUE(dat_etoi(f.area, "02/29/2024 24:00", 16, value, &status));
  EXPECT_EQ(get_i32(words, 4), 8640000);
  EXPECT_TRUE(dat_itoe(f.area, 0, value, display, 16, &status));
  EXPECT_EQ(std::string(display, 16), "??/??/???? ??:??");
}

// A day kept as text under a mask that fills the century and the year
// with blanks, as an entry screen shows and reads it: the stored text of
// each typed text (its display afterwards is the same text, but for the
// null date, which an entry screen shows by its absent marks), or the
// refusal. A year with a zero digit keeps a blank where the zero was, and
// that blank reads back as the same day.
TEST(DateConversion, BlankFilledYearUnderADayMonthMask) {
  test::fresh_engine();
  DateField f(3, 8, 5, "05/06/8877", "05/06/8877");
  ASSERT_TRUE(f.ok);
  const struct {
    const char* typed;
    const char* stored;  // null: refused
    const char* shown = nullptr;  // null: the stored text
  } cases[] = {
      {"09/12/1906", "09/12/19 6"}, {"01/02/2001", "01/02/20 1"}, {"01/01/2000", "01/01/20 0"},
      {"01/02/2026", "01/02/2026"}, {"09/12/19 6", "09/12/19 6"}, {"01/02/20 1", "01/02/20 1"},
      {"29/02/2000", "29/02/20 0"}, {"          ", "          ", "DD/MM/CCYY"},
      // The empty date's template as shown, left alone or typed over in part.
      {"DD/MM/CCYY", "          ", "DD/MM/CCYY"}, {"15/MM/CCYY", nullptr}, {"15/02/CCYY", nullptr},
      {"31/02/2001", nullptr},      {"29/02/1900", nullptr},      {"09/13/1906", nullptr},
      {"0x/12/1906", nullptr},      {"09-12-1906", nullptr},
  };
  for (const auto& c : cases) {
    char stored[10];
    std::memset(stored, '#', sizeof stored);
    const date_stored_value value{3, sizeof stored, stored};
    uint32_t status = 1;
    const bool read = dat_etoi(f.area, c.typed, 10, value, &status);
    if (!c.stored) {
      EXPECT_FALSE(read) << c.typed;
      EXPECT_EQ(status, kCnvStatusDateConversion) << c.typed;
      EXPECT_EQ(std::string(stored, 10), std::string(10, '#')) << c.typed;
      continue;
    }
    ASSERT_TRUE(read) << c.typed;
    EXPECT_EQ(std::string(stored, 10), c.stored) << c.typed;
    char display[10];
    ASSERT_TRUE(dat_itoe(f.area, 0, value, display, 10, &status)) << c.typed;
    EXPECT_EQ(std::string(display, 10), c.shown ? c.shown : c.stored) << c.typed;
    EXPECT_EQ(status, 1u) << c.typed;
  }
}

}  // namespace
}  // namespace vorn
