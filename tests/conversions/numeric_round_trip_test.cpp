// Whatever a mask displays reads back to the same value under that mask:
// over a table of masks and values, left and right aligned, under every
// setting of the release switches, in two languages.
#include <gtest/gtest.h>

#include <string>

#include "conversions/numeric_value.h"
#include "numeric_test_support.h"

namespace vorn::test {
namespace {

// Every mask is tried with every value, so a pair may be impossible, such as 12.30 under "9.99".
// The display must then refuse it; showing a shortened number or dropping a minus would make the
// reading return another value and fail the test.
const char* const kMasks[] = {
    "-9,999.99",     "9,999.99",         "888.88",         "***,***.99",     "99.99cr",
    "99.99dr",       "$9,999.99",        "$9,999.99$",     "(9,999.99)",     "<999.99>",
    "Total: _-9999.99", "9999.99_ EUR",  "0,000.00",       "9,990.00",       "99.99-",
    "$(9,999.99)_ net", "8,888.88-",     "9.99",           "*,**0.00cr",     "No. _$99,999.99",
    "0.99",          "00,000.00",        "000,000.99",     "*,**0.00",       "9,999.99_ net",
};

// Hundredths, since Element has two decimals by default: 123456 is 1,234.56.
const long long kValues[] = {0, 1, 5, -5, 50, -50, 500, -500, 1230, -1230, 9999, -9999, 123456, -123456, 999999};

// use_language copies exactly two bytes of credit and debit and has room for three of currency, so
// new rows must keep to these lengths.
struct Language {
  char point, separator;
  const char* currency;
  uint8_t currency_after;
  const char* credit;
  const char* debit;
};

TEST(NumericRoundTrip, DisplayReadsBack) {
  numeric_engine();
  const Language languages[] = {{'.', ',', "$", 0, "CR", "DR"}, {',', '.', "EUR", 1, "Hb", "Sl"}};
  const uint8_t settings[][2] = {{1, 1}, {1, 0}, {0, 1}};
  int shown = 0;
  for (const Language& lang : languages) {
    use_language(lang.point, lang.separator, lang.currency, lang.currency_after, lang.credit, lang.debit);
    for (const auto& setting : settings) {
      // The switches are global and keep the last setting when the test ends; numeric_engine puts
      // them back.
      num_release_flags.new_masks = setting[0];
      num_release_flags.current_alignment = setting[1];
      for (const bool right : {false, true}) {
        for (const char* mask : kMasks) {
          Element e;
          e.right = right;
          cnv_num_area a = area_for(mask, e);
          for (const long long value : kValues) {
            Bytes stored = stored_value(a, value, e.len);
            const Shown s = show(a, stored, a.mask_len + 6);  // room for the currency texts
            if (!s.ok) {
              EXPECT_EQ(s.status, kStatusNumOverflow);
              continue;
            }
            ++shown;
            // The field starts as 42.42, which is not among the values, so an unwritten field
            // cannot pass.
            const Typed t = type_in(a, s.text, stored_value(a, 4242, e.len));
            const std::string what = std::string(mask) + " [" + s.text + "] " + std::to_string(value) +
                                     (right ? " right" : " left") + " new " + std::to_string(setting[0]) +
                                     " current " + std::to_string(setting[1]) + " point " + lang.point;
            ASSERT_TRUE(t.ok) << what << " status " << t.status;
            // Compares bytes, so the sign nibble must come back the same too.
            EXPECT_EQ(t.stored, stored) << what;
          }
        }
      }
    }
  }
  // Refused displays are skipped, so without this bound a display that refused everything would
  // pass. The loops make 4500 attempts.
  EXPECT_GT(shown, 1000);  // the table is mostly displayable
}

}  // namespace
}  // namespace vorn::test
