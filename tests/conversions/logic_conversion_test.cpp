// Logic fields: the language's yes and no characters on the display, "1",
// "0" or blank stored.
#include "conversions/logic_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "alpha_test_support.h"
#include "core/control_block.h"

namespace vorn {
namespace {

// The field block points at this object's own area, stored and display members, so a copied
// fixture would still read and write the original.
struct LogicFixture {
  cnv_logic_area area;
  char stored = ' ';
  char display = '#';
  logic_field f;
  LogicFixture() : area(test::language_logic_area()) {
    f.area = &area;
    f.data = reinterpret_cast<uint8_t*>(&stored);
    f.display = &display;
  }
};

// A language whose yes pair is "j"/"J" and no pair "n"/"N".
void german_answers() { std::memcpy(ctl.yes_no, "jJnN", 4); }

TEST(LogicConversion, TypedAnswersAreStored) {
  struct Case {
    bool german;
    char typed;
    uint8_t blank_allowed;
    bool ok;
    char stored;
    char shown;
  };
  // Accepted answers show the second character of their pair, so 'j' becomes 'J'. A refused one
  // stays on the display as typed while '?' is stored; even '1', the stored form of yes, is
  // refused when typed.
  const Case cases[] = {
      {false, 'y', 1, true, '1', 'Y'},  {false, 'Y', 1, true, '1', 'Y'},  {false, 'n', 1, true, '0', 'N'},
      {false, 'N', 1, true, '0', 'N'},  {false, ' ', 1, true, ' ', ' '},  {false, ' ', 0, false, '?', ' '},
      {false, 'X', 1, false, '?', 'X'}, {false, '1', 1, false, '?', '1'}, {false, 'j', 1, false, '?', 'j'},
      {true, 'j', 1, true, '1', 'J'},   {true, 'y', 1, false, '?', 'y'},
  };
  for (const Case& c : cases) {
    test::ConversionEngine engine;
    if (c.german) german_answers();
    // Built after the language is set, because the constructor takes the logic area at that
    // moment.
    LogicFixture l;
    l.display = c.typed;
    // No case expects '#', so a conversion that left the stored byte untouched would fail, on
    // refusal too.
    l.stored = '#';
    l.f.blank_allowed = c.blank_allowed;
    EXPECT_EQ(cv_log_etoi(l.f), c.ok) << c.typed;
    EXPECT_EQ(l.f.status, c.ok ? kCnvOk : kCnvStatusBadLogic) << c.typed;
    EXPECT_EQ(l.stored, c.stored) << c.typed;
    EXPECT_EQ(l.display, c.shown) << c.typed;
  }
}

TEST(LogicConversion, StoredValuesAreShown) {
  test::ConversionEngine engine;
  struct Case {
    char stored;
    bool ok;
    char shown;
  };
  // Stored language characters are accepted beside '1' and '0'. An unknown value such as 'Z' fails
  // with a blank display, not '?'.
  const Case cases[] = {
      {'1', true, 'Y'}, {'0', true, 'N'}, {'y', true, 'Y'}, {'N', true, 'N'}, {' ', true, ' '}, {'Z', false, ' '},
  };
  for (const Case& c : cases) {
    LogicFixture l;
    l.stored = c.stored;
    EXPECT_EQ(cv_log_itoe(l.f), c.ok) << c.stored;
    EXPECT_EQ(l.display, c.shown) << c.stored;
    EXPECT_EQ(l.f.status, c.ok ? kCnvOk : kCnvStatusBadLogic) << c.stored;
  }

  LogicFixture l;
  l.stored = '1';
  // This mode wins over the stored '1': blank, and still a success.
  l.f.address_mode = kCnvAddressNoValue;
  EXPECT_TRUE(cv_log_itoe(l.f));
  EXPECT_EQ(l.display, ' ');
  l.f.address_mode = 0;
  const uint8_t null_value = '0';
  l.f.null_value = &null_value;
  l.stored = '0';
  EXPECT_TRUE(cv_log_itoe(l.f));
  EXPECT_EQ(l.display, ' ');
  // A missing data pointer, by contrast, is a failure and shows '?'.
  l.f.data = nullptr;
  EXPECT_FALSE(cv_log_itoe(l.f));
  EXPECT_EQ(l.display, '?');
}

}  // namespace
}  // namespace vorn
