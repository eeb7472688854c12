// One field to its portable text and back, kind by kind: the texts a
// record's fields travel as, and what comes back from them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/statement_verbs.h"
#include "dictionary/port/field_conversion.h"
#include "dictionary/port/fixed_maps.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

// Each test starts on a fresh engine and captures the reports, so a test can require both that a
// bad value is reported and that a good one is not.
class PortFieldTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh_engine(); }
  CapturedReports reports;
};

// Builds an entry whose column starts at position 0. update_tme_blk works out text_len from the
// kind and the sizes; the text_len argument matters for the partial kind, which keeps the length
// it is given.
tme entry(tme_kind kind, uint16_t native_len, uint8_t digits = 0, uint8_t decimals = 0, uint16_t text_len = 0) {
  tme e;
  e.kind = kind;
  e.native_len = native_len;
  e.digits = digits;
  e.decimals = decimals;
  e.text_len = text_len;
  update_tme_blk(e, 0);
  return e;
}

// Takes ints so that character literals and values above 127 can stand in one list without
// narrowing errors.
std::vector<uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// The two sides must be exact counterparts, because each case is converted in both directions.
struct Case {
  const char* what;
  tme e;
  std::vector<uint8_t> native;
  std::string text;
};

TEST_F(PortFieldTest, EachKindHasItsTextAndComesBackAsItWas) {
  const TranslationMap no_dates;
  // Binary values are stored low byte first: 2C 01 is 0x012C, or 300, and five digits plus the
  // trailing sign give "00300+". Packed 12 34 5D holds the digits 12345 and the sign D for minus;
  // with 2 + 2 digits, 01 23 4C loses its leading 0. In a reference the third byte picks the form:
  // 0 a number, 1 a name, 2 unused, 3 ALL.
  const Case cases[] = {
      {"unsigned 2 bytes, 5 digits", entry(tme_kind::unsigned_bin, 2, 5), bytes({0x2C, 0x01}), "00300+"},
      {"signed 1 byte, 1 digit", entry(tme_kind::signed_bin, 1, 1), bytes({0xFD}), "3-"},
      {"signed 4 bytes", entry(tme_kind::signed_bin, 4, 10), bytes({0x00, 0x00, 0x00, 0x80}), "2147483648-"},
      {"unsigned 4 bytes, 10 digits", entry(tme_kind::unsigned_bin, 4, 10), bytes({0xFF, 0xFF, 0xFF, 0xFF}),
       "4294967295+"},
      {"packed 3 bytes, 3.2 digits, negative", entry(tme_kind::packed, 3, 3, 2), bytes({0x12, 0x34, 0x5D}), "12345-"},
      {"packed, even digits drop the pad", entry(tme_kind::packed, 3, 2, 2), bytes({0x01, 0x23, 0x4C}), "1234+"},
      {"packed with scale", entry(tme_kind::packed_scale, 4, 5, 2), bytes({0x01, 0x23, 0x4C, 0x02}), "1234.02+"},
      {"logic yes", entry(tme_kind::logic, 1), bytes({'1'}), "Y"},
      {"logic no", entry(tme_kind::logic, 1), bytes({'0'}), "N"},
      {"logic blank", entry(tme_kind::logic, 1), bytes({' '}), " "},
      {"characters", entry(tme_kind::chars, 4), bytes({'A', 'b', ' ', 'z'}), "Ab z"},
      {"reference by number", entry(tme_kind::reference, 4), bytes({7, 0, 0, 0}), "00007+"},
      {"reference, negative", entry(tme_kind::reference, 4), bytes({0xF9, 0xFF, 0, 0}), "00007-"},
      {"reference by name", entry(tme_kind::reference, 4), bytes({'A', 'B', 1, 0}), "AB    "},
      {"reference unused", entry(tme_kind::reference, 4), bytes({0, 0, 2, 0}), "      "},
      {"reference ALL", entry(tme_kind::reference, 4), bytes({0, 0, 3, 0}), "ALL   "},
      {"keyword", entry(tme_kind::keyword, 2), bytes({kVerbSet, 0}), "SET     "},
      {"no statement", entry(tme_kind::keyword, 2), bytes({0xFF, 0xFF}), "        "},
      {"a code without keyword keeps its number", entry(tme_kind::keyword, 2), bytes({100, 0}), "#100    "},
      {"partial characters", entry(tme_kind::partial, 6, 0, 0, 6), bytes({1, 2, 3, 4, 5, 6}),
       std::string("\1\2\3\4\5\6", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.e.text_len, c.text.size());
    // The dots and the 0xEE bytes below are values that the expected results do not contain, so a
    // position the conversion leaves unwritten shows up in the comparison.
    std::string text(c.e.text_len, '.');
    EXPECT_EQ(native_to_port(c.e, no_dates, c.native, text), port_outcome::ok);
    EXPECT_EQ(text, c.text);
    std::vector<uint8_t> back(c.native.size(), 0xEE);
    EXPECT_EQ(port_to_native(c.e, no_dates, back, text), port_outcome::ok);
    EXPECT_EQ(back, c.native);
  }
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(PortFieldTest, ABinaryValueWiderThanItsColumnIsReportedNotPassedOffAsAnother) {
  const TranslationMap no_dates;
  // One digit and a sign make a column of two characters. 255 does not fit: its last digit is
  // still written, and the overflow outcome is what tells the caller that the text is not the
  // value.
  const tme e = entry(tme_kind::unsigned_bin, 1, 1);
  std::string text(2, ' ');
  EXPECT_EQ(native_to_port(e, no_dates, bytes({255}), text), port_outcome::overflow);
  EXPECT_EQ(text, "5+") << "the column keeps its width";
  EXPECT_EQ(native_to_port(e, no_dates, bytes({9}), text), port_outcome::ok);
  EXPECT_EQ(text, "9+");
}

TEST_F(PortFieldTest, ReadingANumberStopsAtItsOwnFirstColumn) {
  const TranslationMap no_dates;
  // Eight digits and a sign, so with text_pos 1 the column covers "00000012+". Reading on to the
  // left past its first digit would take in the 9 and give 900000012 instead of 12.
  tme e = entry(tme_kind::unsigned_bin, 4, 8);
  e.text_pos = 1;
  // The digit before the column belongs to another field.
  const std::string text = "900000012+";
  std::vector<uint8_t> back(4, 0);
  EXPECT_EQ(port_to_native(e, no_dates, back, text), port_outcome::ok);
  EXPECT_EQ(get_u32(back.data(), 0), 12u);
  // A column of digits only, at the very start of the text.
  e.text_pos = 0;
  // All eight digits are in use and nothing stands before them, so the scan has to end at position
  // 0 by its own count of columns.
  EXPECT_EQ(port_to_native(e, no_dates, back, std::string("12345678+")), port_outcome::ok);
  EXPECT_EQ(get_u32(back.data(), 0), 12345678u);
}

TEST_F(PortFieldTest, ABlankKeywordIsNoStatementAndAnUnknownOneIsRefused) {
  const TranslationMap no_dates;
  const tme e = entry(tme_kind::keyword, 2);
  std::vector<uint8_t> back(2, 0);
  EXPECT_EQ(port_to_native(e, no_dates, back, std::string(8, ' ')), port_outcome::ok);
  // 65535 is the stored code for no statement, the same FF FF that gives a blank column on the way
  // out.
  EXPECT_EQ(get_u16(back.data(), 0), 65535);
  EXPECT_EQ(port_to_native(e, no_dates, back, std::string("NOSUCH  ")), port_outcome::bad_value);
  // A refused keyword leaves 0 in the record, which keeps it apart from the 65535 of a blank one.
  EXPECT_EQ(get_u16(back.data(), 0), 0);
  EXPECT_TRUE(reports.contains("port_to_native() - bad statement opcode"));
}

TEST_F(PortFieldTest, AnEntryOutsideTheRecordOrTheTextConvertsNothing) {
  const TranslationMap no_dates;
  tme e = entry(tme_kind::chars, 4);
  // Offset 2 plus 4 bytes ends at 6, past the 4-byte record. The entry is refused as a whole, so
  // the dots in the text stay.
  e.native_offset = 2;
  std::string text(4, '.');
  EXPECT_EQ(native_to_port(e, no_dates, bytes({1, 2, 3, 4}), text), port_outcome::bad_entry);
  EXPECT_EQ(text, "....");
  e.native_offset = 0;
  // The same on the text side: position 1 plus 4 characters ends at 5, past "ABCD", and no byte of
  // the record is changed.
  e.text_pos = 1;
  std::vector<uint8_t> record(4, 7);
  EXPECT_EQ(port_to_native(e, no_dates, record, std::string("ABCD")), port_outcome::bad_entry);
  EXPECT_EQ(record, bytes({7, 7, 7, 7}));
}

TEST_F(PortFieldTest, DatesTravelAsTwoDigitsPerElementOfTheirRange) {
  // hi and lo are the highest and lowest date elements held. They go into the entry's digits and
  // decimals, which for dates carry this range instead of digit counts.
  struct DateCase {
    const char* what;
    uint8_t type, hi, lo;
    const char* mask;
    uint16_t length;
    std::string text;  // the portable text of the value the stored form gets from it
  };
  // The text has two digits per element whatever the stored form, so century to day gives 4 x 2 =
  // 8 characters. The julian case stores a day of the year, yet its text still has month and day:
  // 070101.
  const DateCase cases[] = {
      {"year to day, characters", kDateChar, kYear, kDay, "070605", 6, "061231"},
      {"century to day, packed", kDatePacked, kCentury, kDay, "08070605", 5, "20061231"},
      {"date and time, binary", kDateBinary, kCentury, kHundredths, kFixedDateMask, 8, "2006123123595999"},
      {"julian day, binary", kDateBinaryJulian, kYear, kDay, "07005", 4, "070101"},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.what);
    TranslationMap map;
    ASSERT_TRUE(compile_port_date(c.type, c.hi, c.lo, c.mask, c.length, &map.dates[0]));
    tme e;
    e.kind = *tme_kind_of_type(c.type, false);
    e.native_len = c.length;
    e.digits = c.hi;
    e.decimals = c.lo;
    update_tme_blk(e, 0);
    ASSERT_EQ(e.text_len, c.text.size());
    std::vector<uint8_t> native(c.length, 0);
    // The stored bytes are made from the text first and then read back, so this checks that the
    // two directions agree, not what the stored bytes are.
    ASSERT_EQ(port_to_native(e, map, native, c.text), port_outcome::ok);
    std::string text(e.text_len, '.');
    ASSERT_EQ(native_to_port(e, map, native, text), port_outcome::ok);
    EXPECT_EQ(text, c.text);
    // A blank text is the null date, and it comes back blank.
    ASSERT_EQ(port_to_native(e, map, native, std::string(e.text_len, ' ')), port_outcome::ok);
    ASSERT_EQ(native_to_port(e, map, native, text), port_outcome::ok);
    EXPECT_EQ(text, std::string(e.text_len, ' '));
  }
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
}

TEST_F(PortFieldTest, TheFixedMapsHaveTheirTextLengths) {
  // These are the lengths of the PORT records that carry such copies, so adding or resizing an
  // entry in a fixed map changes the layout of the PORT text as well.
  EXPECT_EQ(fill_src_tme_tbl(fixed_map::struct_header).text_len, 23u);
  EXPECT_EQ(fill_src_tme_tbl(fixed_map::file).text_len, 625u);
  EXPECT_EQ(fill_src_tme_tbl(fixed_map::element).text_len, 724u);
  EXPECT_EQ(fill_src_tme_tbl(fixed_map::initial_header).text_len, 25u);
  // The native lengths add up to the records they describe.
  const auto native_end = [](const TranslationMap& m) {
    // Takes the end of the last entry for the end of the record, which holds only while the entry
    // with the highest offset comes last.
    return m.entries.back().native_offset + m.entries.back().native_len;
  };
  EXPECT_EQ(native_end(fill_src_tme_tbl(fixed_map::file)), 304);
  EXPECT_EQ(native_end(fill_src_tme_tbl(fixed_map::element)), 592);
  EXPECT_EQ(native_end(fill_src_tme_tbl(fixed_map::initial_header)), 13);
  // The fixed statement map ends at 88, where the operands begin; those are converted through a
  // map chosen by verb.
  EXPECT_EQ(native_end(fill_src_tme_tbl(fixed_map::stmt)), 88);
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(PortFieldTest, UpdateTmeBlkComputesTheTextLengthOfEachKind) {
  struct KindCase {
    tme_kind kind;
    uint16_t native_len;
    uint8_t digits, decimals;
    uint16_t text_len;
  };
  // Numbers need digits + decimals + 1 for the sign: 3 + 2 + 1 = 6 for the packed one. Dates need
  // two characters per element from digits down to decimals: 8 to 1 is 8 elements, hence 16.
  const KindCase cases[] = {
      {tme_kind::keyword, 2, 0, 0, 8},       {tme_kind::chars, 17, 0, 0, 17},
      {tme_kind::signed_bin, 2, 3, 2, 6},    {tme_kind::unsigned_bin, 4, 9, 0, 10},
      {tme_kind::logic, 1, 0, 0, 1},         {tme_kind::packed, 3, 3, 2, 6},
      {tme_kind::reference, 4, 0, 0, 6},     {tme_kind::packed_scale, 9, 15, 15, 31},
      {tme_kind::date_char, 6, 7, 5, 6},     {tme_kind::date_bin, 8, 8, 1, 16},
      {tme_kind::date_packed_julian, 4, 7, 5, 6},
  };
  for (const KindCase& c : cases) {
    tme e;
    e.kind = c.kind;
    e.native_len = c.native_len;
    e.digits = c.digits;
    e.decimals = c.decimals;
    // The return value is where the next column starts, one blank after this one: 17 characters
    // placed at 10 end before 27, and the next column begins at 28.
    EXPECT_EQ(update_tme_blk(e, 10), 10 + c.text_len + 1) << static_cast<int>(c.kind);
    EXPECT_EQ(e.text_len, c.text_len) << static_cast<int>(c.kind);
    EXPECT_EQ(e.text_pos, 10);
  }
  // text_len stays at its default here, and a partial entry without a length is turned into an
  // empty character column.
  tme partial;
  partial.kind = tme_kind::partial;
  partial.native_len = 4;
  update_tme_blk(partial, 0);
  EXPECT_EQ(partial.kind, tme_kind::chars) << "partial with nothing to copy";
  EXPECT_EQ(partial.text_len, 0);
  tme bad;
  // No kind has the code 0. The entry gets a length of 0 and the bad code goes to the reports.
  bad.kind = static_cast<tme_kind>(0);
  update_tme_blk(bad, 0);
  EXPECT_EQ(bad.text_len, 0);
  EXPECT_TRUE(reports.contains("update_tme_blk() - bad data type 0"));
}

}  // namespace
}  // namespace vorn::test
