// Reading displayed numbers into stored values: the strict reading against
// the mask, the free reading, the statuses, the ranges of the kinds, blank
// input, and numbers stored as text.
#include "conversions/numeric_input.h"

#include <gtest/gtest.h>

#include <string>

#include "conversions/numeric_value.h"
#include "numeric_test_support.h"

namespace vorn::test {
namespace {

// Each test types a text into a field under a mask and checks both the answer and the bytes left
// behind. area_for compiles the mask, type_in runs num_etoi on a copy of the starting bytes, and
// stored_number decodes the result; the in-place text conversion is driven directly through
// num_text_to_val. The language texts and release switches are global state that numeric_engine
// resets before each test, so a test may change the language without restoring it. Tests that do
// so choose the language before compiling an area, which keeps set-up and reading under the same
// texts.
class NumericInput : public ::testing::Test {
 protected:
  void SetUp() override { numeric_engine(); }
};

// Decodes with the area's own kind and decimals, so the result counts units of the last decimal:
// 12.50 with two decimals gives 1250. A refused load is recorded as a failure without stopping the
// caller's table.
__int128 stored_number(const cnv_num_area& a, const Bytes& stored) {
  NumValue v;
  EXPECT_TRUE(num_load(a.kind, stored.data(), static_cast<int>(stored.size()), a.decimals, 0, &v));
  const __int128 m = static_cast<__int128>(v.magnitude);
  return v.negative ? -m : m;
}

// value counts only when status is kCnvOk; refused rows carry 0 as a filler. Its unit follows the
// element's decimals, so a table run with a one-decimal element holds tenths instead.
struct ReadCase {
  const char* mask;
  const char* text;
  uint32_t status;  // 1: read
  __int128 value;   // hundredths
};

// The field starts as 42.42, a number none of the tables expects, so a reading that reports
// success without writing is caught. The same bytes prove that a refused reading wrote nothing.
// Each case compiles a new area, so nothing carries over from the row before.
void check_reads(const ReadCase* cases, size_t n, const Element& e = {}) {
  for (size_t i = 0; i < n; ++i) {
    const ReadCase& c = cases[i];
    cnv_num_area a = area_for(c.mask, e);
    const Bytes before = stored_value(a, 4242, e.len);
    const Typed t = type_in(a, c.text, before);
    EXPECT_EQ(t.ok, c.status == kCnvOk) << c.mask << " [" << c.text << "]";
    if (t.ok) {
      EXPECT_EQ(stored_number(a, t.stored), c.value) << c.mask << " [" << c.text << "]";
    } else {
      EXPECT_EQ(t.status, c.status) << c.mask << " [" << c.text << "]";
      EXPECT_EQ(t.stored, before) << "a failed conversion leaves the stored value: " << c.mask;
    }
  }
}

// The strict reading is tried first and the free one after it, so a refused row has to fail both.
// Under "$9,999.99" the text "12.30" lacks the "$" and fails the strict reading, but is a plain
// number for the free one. "1,234.00" lacks it too and is refused, because the free reading takes
// no separators.
TEST_F(NumericInput, StrictReading) {
  const ReadCase cases[] = {
      {"-9,999.99", "-1,234.50", kCnvOk, -123450},
      {"-9,999.99", "1,234.5", kCnvOk, 123450},
      {"$9,999.99", "$12.30", kCnvOk, 1230},
      {"(999.99)", "(12)", kCnvOk, -1200},         // brackets make it negative
      {"<999.99>", "<12.5>", kCnvOk, -1250},
      {"99.99cr", "3.00CR", kCnvOk, -300},          // the credit text under "cr"
      {"99.99cr", "3.00cr", kCnvOk, -300},
      {"99.99cr", "3.00DR", kCnvOk, 300},           // the debit text is the positive display
      {"99.99dr", "3.00DR", kCnvOk, -300},
      {"99.99dr", "3.00 CR", kCnvOk, 300},
      {"Total: _-9999", "Total: -12", kCnvOk, -1200},
      // A "$" and literal text, blanks included, must stand where the mask
      // displays them.
      {"Total: _-9999", "Total:12", kStatusNotNumber, 0},
      {"Total: _-9,999", "Total:-1,234", kStatusNotNumber, 0},
      {"Total: _-9,999", "Total: -1,234", kCnvOk, -123400},
      {"$9,999.99", "1,234.00", kStatusNotNumber, 0},
      {"$9,999.99", "12.30", kCnvOk, 1230},  // the free reading takes a plain number
      {"$9,999.99$", "$1,234.00", kCnvOk, 123400},  // only the leading "$" is shown
      {"$9,999.99$", "1,234.00$", kStatusNotNumber, 0},
      {"9,999.99_ net", "1,234.00 net", kCnvOk, 123400},
      {"9,999.99_ net", "1,234.00net", kStatusNotNumber, 0},
      {"99.99-", "1.5-", kCnvOk, -150},
      {"No. 999", "No. 12", kCnvOk, 1200},
      {"9,999,999.99", "1,234,567.8", kCnvOk, 123456780},
      {"9,999,999.99", "1,234567.8", kStatusNotNumber, 0},   // a separator missing
      {"999.99", "12,345", kStatusNotNumber, 0},             // no separators in the mask
      {"999.99", "1.2.3", kStatusNotNumber, 0},
      {"999.99", "12 34", kStatusNotNumber, 0},
      {"999.99", "abc", kStatusNotNumber, 0},
      {"999.99", "-", kStatusNotNumber, 0},
      {"999.99", ".", kStatusNotNumber, 0},
      {"(999.99)", "(12", kCnvOk, -1200},                    // strict fails, the free reading keeps the "("
      {"(999.99)", "(12>", kStatusNotNumber, 0},
      {"No. 999", "Nr. 12", kStatusNotNumber, 0},
  };
  check_reads(cases, std::size(cases));
}

// A mask with a currency on each side shows only the one the language's
// currency position names; the hidden one may still be typed, but the shown
// one may not be left out.
TEST_F(NumericInput, ACurrencyOnEachSideTakesTheHiddenOneWhenTyped) {
  struct PositionCase {
    uint8_t position;  // the language's currency position: 0 before, 1 after, 2 neither
    ReadCase read;
  };
  // Most texts contain a separator, which rules out the free reading and leaves the answer to the
  // strict one. At position 0 the trailing "$" is the hidden one: it may be typed once, but "$$"
  // leaves a character that matches nothing.
  const PositionCase cases[] = {
      {0, {"$9,999.99$", "$1,234.50$", kCnvOk, 123450}},
      {0, {"$9,999.99$", "$1,234.50", kCnvOk, 123450}},
      {0, {"$9,999.99$", "1,234.50$", kStatusNotNumber, 0}},
      {0, {"$9,999.99$", "$1,234.50$$", kStatusNotNumber, 0}},
      {1, {"$9,999.99$", "$1,234.50$", kCnvOk, 123450}},
      {1, {"$9,999.99$", "1,234.50$", kCnvOk, 123450}},
      {1, {"$9,999.99$", "$1,234.50", kStatusNotNumber, 0}},
      {2, {"$9,999.99$", "$1,234.50$", kCnvOk, 123450}},
      {2, {"$9,999.99$", "1,234.50", kCnvOk, 123450}},
      {2, {"-$9,999.99$", "-$1,234.50$", kCnvOk, -123450}},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "currency position " << int{c.position});
    // Has to come before check_reads, which compiles the mask, so that the area and the reading
    // see the same currency position.
    use_language('.', ',', "$", c.position);
    check_reads(&c.read, 1);
  }
  // One "$" in the mask stands for the whole currency text. "EUR12.34EUR" is 11 characters under a
  // mask of 7, and type_in only pads, so the longer text reaches the conversion uncut.
  use_language('.', ',', "EUR", 0);
  const ReadCase words[] = {
      {"$99.99$", "EUR12.34EUR", kCnvOk, 1234},
      {"$99.99$", "EUR12.34", kCnvOk, 1234},
      {"$99.99$", "12.34EUR", kStatusNotNumber, 0},
  };
  check_reads(words, std::size(words));
}

// The free reading allows blanks around the sign and the number, and one sign in front or behind,
// but no second sign and no other trailing text. The mask still limits it: "12345" has five digits
// for the four positions of "9,999", although the element would hold nine.
TEST_F(NumericInput, FreeReading) {
  const ReadCase cases[] = {
      {"9,999", "1234", kCnvOk, 123400},        // strict wants the separator, free takes it
      {"9,999.99", "  -  12.5  ", kCnvOk, -1250},
      {"9,999.99", "12.5-", kCnvOk, -1250},
      {"9,999.99", ".5", kCnvOk, 50},
      {"9,999.99", "(7)", kCnvOk, -700},
      {"9,999.99", "--7", kStatusNotNumber, 0},
      {"9,999.99", "-7-", kStatusNotNumber, 0},
      {"9,999.99", "7 x", kStatusNotNumber, 0},
      {"9,999", "12345", kStatusNotNumber, 0},   // more digits than positions
      {"9,999.99", "1.234", kStatusNotNumber, 0},  // more decimals than positions
  };
  check_reads(cases, std::size(cases));
}

TEST_F(NumericInput, DecimalCommaLanguage) {
  // Point and separator swap roles in typed text only; masks are still written with "," for
  // separators and "." for the decimals.
  use_language(',', '.', "kr", 1, "Hb", "Sl");
  const ReadCase cases[] = {
      {"9,999.99$", "1.234,5kr", kCnvOk, 123450},
      {"9,999.99cr", "1.234,50Hb", kCnvOk, -123450},
      {"9,999.99", "12,5", kCnvOk, 1250},
      {"9,999.99", "1234,5", kCnvOk, 123450},
      {"9,999.99", "12.5", kStatusNotNumber, 0},  // "." is this language's separator
  };
  check_reads(cases, std::size(cases));
}

TEST_F(NumericInput, DigitsOfTheElement) {
  Element e;
  // Counts integer digits only, with the decimals on top: 999.9 fits although it has four digits.
  // The mask has room for 1,000 and 1.25, so these pass the mask and fail on the element, which
  // answers kStatusTooBig rather than kStatusNotNumber. Expected values are tenths here, 999.9
  // being 9999.
  e.digits = 3;
  e.decimals = 1;
  const ReadCase cases[] = {
      {"9,999.99", "999.9", kCnvOk, 9999},
      {"9,999.99", "0999.9", kCnvOk, 9999},         // leading zeros are not digits of the value
      {"9,999.99", "1,000", kStatusTooBig, 0},       // more integer digits than the element's
      {"9,999.99", "1.25", kStatusTooBig, 0},        // more decimals than the element's
      {"9,999.99", "-999.9", kCnvOk, -9999},
  };
  check_reads(cases, std::size(cases), e);
}

TEST_F(NumericInput, RangesOfTheKinds) {
  struct Case {
    uint8_t len;
    bool is_signed;
    const char* text;
    uint32_t status;
  };
  // Signed ranges are symmetric: the lowest accepted value is the negated highest one, so -128 is
  // refused in one byte even though the byte could hold it. An unsigned field refuses -1 but takes
  // "-0" as zero.
  const Case cases[] = {
      {1, true, "127", kCnvOk},          {1, true, "128", kStatusTooBig},
      {1, true, "-127", kCnvOk},         {1, true, "-128", kStatusTooSmall},
      {1, false, "255", kCnvOk},         {1, false, "256", kStatusTooBig},
      {1, false, "-1", kStatusTooSmall}, {1, false, "-0", kCnvOk},
      {2, true, "32767", kCnvOk},        {2, true, "-32768", kStatusTooSmall},
      {2, false, "65535", kCnvOk},       {2, false, "65536", kStatusTooBig},
      {4, true, "2147483647", kCnvOk},   {4, true, "2147483648", kStatusTooBig},
      {4, true, "-2147483647", kCnvOk},  {4, true, "-2147483648", kStatusTooSmall},
      {4, false, "4294967295", kCnvOk},  {4, false, "4294967296", kStatusTooBig},
  };
  for (const Case& c : cases) {
    Element e;
    e.type = 5;
    e.len = c.len;
    e.is_signed = c.is_signed;
    // Ten digits here and in the mask leave room for the longest text, 4294967296, so the range of
    // the kind is what refuses a value.
    e.digits = 10;
    e.decimals = 0;
    cnv_num_area a = area_for("-9999999999", e);
    const Bytes before(c.len, 0x5A);
    const Typed t = type_in(a, c.text, before);
    EXPECT_EQ(t.ok ? kCnvOk : t.status, c.status) << int(c.len) << (c.is_signed ? " signed " : " unsigned ") << c.text;
    if (t.ok) {
      // Both sides are compared as decimal text because __int128 has no standard stream output;
      // the cast loses nothing, since each accepted value fits in 64 bits.
      EXPECT_EQ(std::to_string(static_cast<long long>(stored_number(a, t.stored))),
                std::string(c.text) == "-0" ? "0" : c.text);
    } else {
      EXPECT_EQ(t.stored, before);
    }
  }
}

TEST_F(NumericInput, PackedKinds) {
  Element e;
  e.digits = 31;
  e.decimals = 0;
  // Sixteen packed bytes hold 31 digits and a sign nibble, so the text of 31 nines fills the field
  // completely.
  e.len = 16;
  e.is_signed = false;
  cnv_num_area a = area_for("-9999999999999999999999999999999", e);
  const Bytes zero = stored_value(a, 0, 16);
  EXPECT_TRUE(type_in(a, std::string(31, '9'), zero).ok);
  const Typed below = type_in(a, "-1", zero);
  EXPECT_EQ(below.status, kStatusTooSmall);  // an unsigned packed field
  // Changed on the compiled area, so the same mask and field now accept the "-1" just refused. Had
  // it been refused again, the stored zero would fail the next comparison.
  a.is_signed = 1;
  EXPECT_EQ(stored_number(a, type_in(a, "-1", zero).stored), -1);

  // A packed field shorter than the element's digits refuses what it cannot hold.
  e.len = 3;
  e.digits = 9;
  e.is_signed = true;
  cnv_num_area small = area_for("-9999999", e);
  const Bytes small_zero = stored_value(small, 0, 3);
  EXPECT_TRUE(type_in(small, "99999", small_zero).ok);
  const Typed wide = type_in(small, "100000", small_zero);
  EXPECT_EQ(wide.status, kStatusTooBig);
  EXPECT_EQ(wide.stored, small_zero);

  // Kind 8 keeps the typed decimals as its scale.
  Element scaled;
  scaled.type = 12;
  scaled.len = 9;
  scaled.digits = 9;
  scaled.decimals = 4;
  cnv_num_area k8 = area_for("-999,999,999.9999", scaled);
  const Typed t = type_in(k8, "-1,234.5", stored_value(k8, 0, 9));
  ASSERT_TRUE(t.ok);
  // The bytes are compared, not just the number: -1,234.5 is stored as -12345 with scale 1, not as
  // -12345000 with the element's four decimals.
  EXPECT_EQ(t.stored, stored_value(k8, -12345, 9, 1));
  EXPECT_EQ(type_in(k8, "1.23456", stored_value(k8, 0, 9)).status, kStatusNotNumber);
}

TEST_F(NumericInput, BlankInputStoresNullOrZero) {
  Element e;
  cnv_num_area a = area_for("-999.99", e);
  const Bytes null_value = stored_value(a, -99999, e.len);
  const Bytes before = stored_value(a, 4242, e.len);
  // The null value is passed in both calls, so null_check alone decides between it and zero.
  // type_in pads "" to the mask's width, so both calls present the same blank display.
  Typed t = type_in(a, "       ", before, null_value.data());
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.stored, stored_value(a, 0, e.len));  // no null-value check: zero
  a.null_check = 1;
  t = type_in(a, "", before, null_value.data());
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.stored, null_value);

  Element scaled;
  scaled.type = 12;
  scaled.len = 9;
  cnv_num_area k8 = area_for("999.99", scaled);
  // The field starts as 77 with scale 2, so the comparison also shows that blank input resets the
  // scale byte to 0.
  t = type_in(k8, "", stored_value(k8, 77, 9, 2));
  EXPECT_EQ(t.stored, stored_value(k8, 0, 9, 0));
}

// The field is filled by hand because the three conversions must work on the same bytes. Text is
// stored left-aligned without separators, with the decimals filled up and blanks behind:
// "-1,234.5" becomes "-1234.50" and two blanks.
TEST_F(NumericInput, TextStoredFields) {
  Element e;
  e.len = 10;
  cnv_num_area a = area_for("-9,999.99", e);
  a.stored_as_text = 1;
  const Bytes before = {'1', '2', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::string display = "-1,234.5 ";
  Bytes field = before;
  num_field f;
  f.area = &a;
  f.data = field.data();
  f.stored_len = 10;
  f.text_zero_blank = 1;
  f.display = display.data();
  f.display_size = 9;
  ASSERT_TRUE(num_etoi(f));
  EXPECT_EQ(std::string(field.begin(), field.end()), "-1234.50  ");
  EXPECT_EQ(a.zero_blank, 1);

  // Kept at nine characters like the first text, so the assignment reuses the buffer that
  // f.display points to. A longer text could move it and leave the pointer dangling.
  display = "xyz      ";
  EXPECT_FALSE(num_etoi(f));
  EXPECT_EQ(std::string(field.begin(), field.end()), "-1234.50  ");

  display = "         ";
  ASSERT_TRUE(num_etoi(f));
  EXPECT_EQ(std::string(field.begin(), field.end()), "          ");
}

// num_text_to_val overwrites the text with the value and reports no status; what it cannot convert
// becomes zero, where num_etoi would leave the field alone. The scaled row expects -5 for "-0.5"
// because that kind keeps one typed decimal as its scale, while the other kinds fill up to the
// given decimals.
TEST_F(NumericInput, TextToValueInPlace) {
  struct Case {
    const char* text;
    uint8_t kind;
    uint8_t decimals;
    __int128 value;
  };
  const Case cases[] = {
      {"12.5    ", kNumPacked, 2, 1250},      {" -7     ", kNumSigned32, 1, -70},
      {"abc     ", kNumPacked, 2, 0},         {"1.234   ", kNumPacked, 2, 0},  // too many decimals: zero
      {"        ", kNumSigned16, 0, 0},       {"300     ", kNumSigned8, 0, 0},  // out of range: zero
      {"-0.5    ", kNumPackedScaled, 2, -5},
  };
  for (const Case& c : cases) {
    Bytes field(c.text, c.text + 8);
    // The text takes 8 bytes, but the scaled kind puts its scale in the ninth, so the buffer must
    // be longer than the text.
    field.resize(16, 0);
    num_text_to_val(field.data(), 8, c.kind, c.decimals);
    cnv_num_area a{};
    a.kind = c.kind;
    a.decimals = c.decimals;
    NumValue v;
    ASSERT_TRUE(num_load(c.kind, field.data(), 8, c.decimals, 0, &v));
    const __int128 m = static_cast<__int128>(v.magnitude);
    EXPECT_EQ(static_cast<long long>(v.negative ? -m : m), static_cast<long long>(c.value)) << c.text;
  }
}

TEST_F(NumericInput, UnknownKindIsAnInternalError) {
  CapturedReports reports;
  cnv_num_area a = area_for("999");
  // Set after the mask is compiled, so the set-up works on a normal element and only the
  // conversion meets the unknown kind.
  a.kind = 9;
  const Typed t = type_in(a, "1", Bytes(8, 0));
  EXPECT_FALSE(t.ok);
  EXPECT_EQ(reports.count(), 1u);
}

}  // namespace
}  // namespace vorn::test
