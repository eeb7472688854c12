// Alpha fields between display and stored value: justification and fill,
// edit masks, several rows, unknown and blank values, token domains.
#include "conversions/alpha_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "alpha_test_support.h"
#include "core/bytes.h"

namespace vorn {
namespace {

using test::AlphaFixture;
using test::ColourTokens;

struct RoundTrip {
  const char* what;
  uint8_t bits;
  char fill;
  int width;
  std::string typed;
  std::string stored;  // also what the display shows afterwards
};

TEST(AlphaConversion, TypedTextIsStoredAndShownByItsJustification) {
  test::ConversionEngine engine;
  const RoundTrip cases[] = {
      {"right with fill", kJustRight, '*', 10, "ABC", "*******ABC"},
      {"right read back from its own display", kJustRight, '*', 10, "*******ABC", "*******ABC"},
      {"left with fill drops leading blanks", kJustLeft, '_', 10, "  ABC", "ABC_______"},
      {"centre", kJustCentre, ' ', 10, "HELLO", "   HELLO  "},
      {"centre with fill read back", kJustCentre, '-', 9, "---ABC---", "---ABC---"},
      {"spread", kJustSpread, ' ', 11, "A B C", "A    B    C"},
      {"spread read back", kJustSpread, ' ', 11, "A    B    C", "A    B    C"},
      {"as is keeps blanks", kJustAsIs, ' ', 10, "  AB CD", "  AB CD   "},
      {"as is with fill", kJustAsIs, '.', 10, "..AB..", "..AB......"},
      {"a value of fill characters only is kept", kJustRight, '*', 10, "**********", "**********"},
  };
  for (const RoundTrip& c : cases) {
    AlphaFixture a(c.width, 1, c.width, c.bits, c.fill);
    a.type(c.typed);
    ASSERT_TRUE(alp_etoi(a.f)) << c.what;
    EXPECT_EQ(a.f.status, kCnvOk) << c.what;
    EXPECT_EQ(a.stored_text(), c.stored) << c.what;
    a.type("");
    ASSERT_TRUE(alp_itoe(a.f)) << c.what;
    EXPECT_EQ(a.shown(), c.stored) << c.what;
    EXPECT_TRUE(a.gaps_untouched()) << c.what;
  }
}

TEST(AlphaConversion, BlankAndMissingValues) {
  test::ConversionEngine engine;
  AlphaFixture a(6, 1, 6, kJustRight, '*');
  a.type("");
  a.store("XYZ");
  ASSERT_TRUE(alp_etoi(a.f));
  EXPECT_EQ(a.stored_text(), "      ");  // a blank display stores blanks, no fill

  a.store("      ");
  a.type("QQQQQQ");
  ASSERT_TRUE(alp_itoe(a.f));
  EXPECT_EQ(a.shown(), "      ");

  a.store("ABC");
  a.f.address_mode = kCnvAddressNoValue;
  EXPECT_TRUE(alp_itoe(a.f));
  EXPECT_EQ(a.shown(), "      ");
  a.f.address_mode = kCnvAddressUnknown;
  EXPECT_TRUE(alp_itoe(a.f));
  EXPECT_EQ(a.shown(), "??????");
  EXPECT_EQ(a.f.status, kCnvOk);
  a.f.address_mode = 0;
  a.f.data = nullptr;
  EXPECT_TRUE(alp_itoe(a.f));
  EXPECT_EQ(a.shown(), "??????");
  EXPECT_FALSE(alp_etoi(a.f));
}

TEST(AlphaConversion, EditMaskStoresItsLiteralsAndReadsBackTheText) {
  test::ConversionEngine engine;
  AlphaFixture a(8, 1, 8, kJustLeft, ' ', "###-####");
  a.type("123-4567");
  ASSERT_TRUE(alp_etoi(a.f));
  EXPECT_EQ(a.gathered().substr(0, 8), "1234567 ");  // the literal's place is skipped
  EXPECT_EQ(a.stored_text(), "123-4567");
  a.type("");
  ASSERT_TRUE(alp_itoe(a.f));
  EXPECT_EQ(a.shown(), "123-4567");
  ASSERT_TRUE(alp_etoi(a.f));
  EXPECT_EQ(a.stored_text(), "123-4567");

  // An unknown value shows its question marks around the mask's literals.
  a.f.address_mode = kCnvAddressUnknown;
  ASSERT_TRUE(alp_itoe(a.f));
  EXPECT_EQ(a.shown(), "???" "-????");
  AlphaFixture wide(8, 1, 10, kJustLeft, ' ', "###-####");
  wide.f.address_mode = kCnvAddressUnknown;
  ASSERT_TRUE(alp_itoe(wide.f));
  EXPECT_EQ(wide.shown(), "???" "-??????");

  // A mask kind other than 0 justifies instead.
  AlphaFixture justified(8, 1, 8, kJustRight, ' ', "###-####");
  justified.area.mask_kind = 1;
  justified.type("1234567");
  ASSERT_TRUE(alp_etoi(justified.f));
  EXPECT_EQ(justified.stored_text(), " 1234567");

  // A mask longer than the stored value is cut to it.
  AlphaFixture short_store(5, 1, 8, kJustLeft, ' ', "###-####");
  short_store.type("123-4567");
  ASSERT_TRUE(alp_etoi(short_store.f));
  EXPECT_EQ(short_store.stored_text(), "123-4");
}

// What gathering an unmasked, unwrapped text reads, one character at a
// time: leading blanks (and fill characters, when the justification put
// them there) skipped, the rest kept, trailing fill characters blanked; a
// value of fill characters only is kept as one.
struct Gathering {
  int result;
  std::string text;
};
Gathering gather_one_by_one(const std::vector<std::string>& rows, int size, uint8_t bits, char fill) {
  const bool strip_lead = bits & (kJustAsIs | kJustRight | kJustCentre);
  const bool strip_trail = bits & (kJustAsIs | kJustLeft | kJustCentre);
  std::string out(static_cast<size_t>(size), ' ');
  size_t o = 0;
  bool started = false, fill_removed = false;
  for (const std::string& row : rows)
    for (const char ch : row) {
      if (!started && (bits & kJustAsIs)) started = true;
      if (!started && ch == ' ') continue;
      if (!started && strip_lead && ch == fill) {
        fill_removed = true;
        continue;
      }
      started = true;
      out[o++] = ch;
    }
  if (bits & kJustAsIs) {
    for (size_t i = 0; i < out.size() && (out[i] == fill || out[i] == ' '); ++i) {
      fill_removed |= out[i] == fill && fill != ' ';
      out[i] = ' ';
    }
  }
  if (strip_trail && fill != ' ') {
    for (size_t i = out.size(); i-- > 0 && (out[i] == fill || out[i] == ' ');) {
      fill_removed |= out[i] == fill;
      out[i] = ' ';
    }
  }
  if (out.find_first_not_of(' ') == std::string::npos) {
    if (!fill_removed) return {kSrcBlank, out};
    out[0] = fill;
  }
  return {kSrcGathered, out};
}

// The gathering copies the rows whole and drops the leading blanks after:
// the same text and result as a reading one character at a time, for one
// row and several, from the display and from the stored value.
TEST(AlphaConversion, GatheringAPlainTextKeepsWhatAReadingOneByOneKeeps) {
  test::ConversionEngine engine;
  const std::vector<std::string> texts = {"", " ", "A", "  AB CD  ", "**AB*CD**", "* A *", "   *", "*",
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZ", " *** ", "AB  ", std::string("\0A\0", 3)};
  const uint8_t justifications[] = {0,           kJustAsIs,   kJustLeft,   kJustRight,
                                    kJustCentre, kJustSpread, kJustAsIs | kJustRight};
  const char fills[] = {' ', '*', '\0'};
  const int shapes[][2] = {{1, 8}, {1, 1}, {3, 4}, {2, 13}};  // rows, columns
  int cases = 0;
  for (const uint8_t bits : justifications)
    for (const char fill : fills)
      for (const auto& [rows, columns] : shapes)
        for (const std::string& first : texts)
          for (const std::string& second : {std::string(), std::string("  "), std::string("*X")}) {
            AlphaFixture a(rows * columns, rows, columns, bits, fill);
            std::vector<std::string> shown;
            std::string stored;
            for (int r = 0; r < rows; ++r) {
              std::string row = (r == 0 ? first : second).substr(0, static_cast<size_t>(columns));
              row.resize(static_cast<size_t>(columns), ' ');
              std::memcpy(a.f.row(r), row.data(), row.size());
              shown.push_back(row);
              stored += row;
            }
            const std::string what = "bits " + std::to_string(bits) + ", fill " + std::to_string(fill) + ", " +
                                     std::to_string(rows) + "x" + std::to_string(columns) + ", \"" + stored + "\"";
            const Gathering expected = gather_one_by_one(shown, rows * columns, bits, fill);
            ASSERT_EQ(cv_get_src(a.f, kSideDisplay), expected.result) << what;
            ASSERT_EQ(a.gathered(), expected.text) << what;
            a.store(stored);
            ASSERT_EQ(cv_get_src(a.f, kSideStored), expected.result) << "stored, " << what;
            ASSERT_EQ(a.gathered(), expected.text) << "stored, " << what;
            ++cases;
          }
  EXPECT_GT(cases, 1000);
}

TEST(AlphaConversion, SeveralRows) {
  test::ConversionEngine engine;
  AlphaFixture right(10, 2, 5, kJustRight);
  right.store("ABC");
  ASSERT_TRUE(alp_itoe(right.f));
  EXPECT_EQ(right.shown(), "     |  ABC");

  AlphaFixture as_is(10, 2, 5, kJustAsIs);
  as_is.store("HELLOWORLD");
  ASSERT_TRUE(alp_itoe(as_is.f));
  EXPECT_EQ(as_is.shown(), "HELLO|WORLD");
  as_is.store("");
  ASSERT_TRUE(alp_etoi(as_is.f));
  EXPECT_EQ(as_is.stored_text(), "HELLOWORLD");

  // A mask longer than a row runs on over the rows.
  AlphaFixture masked(11, 2, 6, kJustLeft, ' ', "###-###-###");
  masked.store("123-456-789");
  ASSERT_TRUE(alp_itoe(masked.f));
  EXPECT_EQ(masked.shown(), "123-45|6-789 ");
  ASSERT_TRUE(alp_etoi(masked.f));
  EXPECT_EQ(masked.stored_text(), "123-456-789");
  masked.f.address_mode = kCnvAddressUnknown;
  ASSERT_TRUE(alp_itoe(masked.f));
  EXPECT_EQ(masked.shown(), "???" "-??|?" "-????");
  for (const AlphaFixture* f : {&right, &as_is, &masked}) EXPECT_TRUE(f->gaps_untouched());
}

// Makes the field a token-number field of the colours domain.
void colour_numbers(AlphaFixture& a, const ColourTokens& tokens) {
  a.area.token_handle = tokens.handle;
  a.area.token_kind = 0;
}

TEST(AlphaConversion, TokenNumbersShowTheirText) {
  ColourTokens tokens;
  struct Case {
    int len;
    int32_t number;
    std::string shown;
  };
  const Case cases[] = {
      {2, 2, "GREEN     "}, {1, 3, "BLUE      "}, {4, 1, "RED       "},
      {2, -1, "          "},  // no token: blank
      {2, 9, "??????????"},   // a number the domain does not hold: unknown
  };
  for (const Case& c : cases) {
    AlphaFixture a(c.len, 1, 10, kJustLeft);
    colour_numbers(a, tokens);
    if (c.len == 1) a.stored[0] = static_cast<uint8_t>(c.number);
    else if (c.len == 2) put_i16(a.stored.data(), 0, static_cast<int16_t>(c.number));
    else put_i32(a.stored.data(), 0, c.number);
    EXPECT_TRUE(alp_itoe(a.f)) << c.number;
    EXPECT_EQ(a.shown(), c.shown) << c.number;
  }
}

TEST(AlphaConversion, TypedTokensStoreTheirNumberOrText) {
  ColourTokens tokens;
  struct Case {
    std::string typed;
    bool ok;
    int16_t stored;
  };
  const Case cases[] = {
      {"BLUE", true, 3},
      {"  GREEN", true, 2},
      {"GR", true, 2},       // the first token at or after the text typed
      {"YELLOW", true, -1},  // past the domain's last token: the preset -1 stays
      {"", true, -1},
  };
  for (const Case& c : cases) {
    AlphaFixture a(2, 1, 10, kJustLeft);
    colour_numbers(a, tokens);
    a.stored[0] = a.stored[1] = 0x11;
    a.type(c.typed);
    EXPECT_EQ(alp_etoi(a.f), c.ok) << c.typed;
    EXPECT_EQ(a.f.status, kCnvOk) << c.typed;
    EXPECT_EQ(get_i16(a.stored.data(), 0), c.stored) << c.typed;
  }

  // A field that stores the token's text: the text must be a token.
  AlphaFixture text(10, 1, 10, kJustLeft);
  text.area.token_handle = tokens.handle;
  text.area.token_as_text = 1;
  text.type("  BLUE");
  EXPECT_TRUE(alp_etoi(text.f));
  EXPECT_EQ(text.stored_text(), "BLUE      ");
  text.type("PURPLE");
  EXPECT_FALSE(alp_etoi(text.f));
  EXPECT_EQ(text.f.status, kCnvStatusTokenMissing);

  // A token-number field whose block shows and holds the token's text.
  AlphaFixture by_text(10, 1, 10, kJustLeft);
  colour_numbers(by_text, tokens);
  by_text.f.token_text_flag = 1;
  by_text.store("RED");
  ASSERT_TRUE(alp_itoe(by_text.f));
  EXPECT_EQ(by_text.shown(), "RED       ");
  by_text.type("GREEN");
  ASSERT_TRUE(alp_etoi(by_text.f));
  EXPECT_EQ(by_text.stored_text(), "GREEN     ");
}

// The texts given, then texts with every byte value alone, at a text's
// ends and inside it.
std::vector<std::string> with_every_byte(std::vector<std::string> texts) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    texts.push_back(std::string(1, c));
    texts.push_back(std::string(" ") + c + "X " + c);
    texts.push_back(std::string("AB") + c + c + "CD" + c);
  }
  return texts;
}

// A single plain row is laid into the stored value straight from the
// display: it must store what the gathering stores, for every
// justification, a stored value shorter, as long and longer than the row,
// every byte value at the row's ends and inside it, blanks around and
// within the text, texts too long for the field and blank rows.
TEST(AlphaConversion, APlainRowStoresWhatTheGatheringStores) {
  test::ConversionEngine engine;
  const std::vector<std::string> rows =
      with_every_byte({"", " ", "A", "  AB CD  ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "   A", "A    B    C",
                       std::string("\0AB\0", 4), "\t X\n", "\"quoted\" \\ text"});
  const uint8_t justifications[] = {0,          kJustAsIs,   kJustLeft,   kJustRight,
                                    kJustCentre, kJustSpread, kJustAsIs | kJustRight};
  const int widths[][2] = {{8, 8}, {4, 10}, {12, 6}, {1, 1}, {30, 30}};  // stored length, columns
  for (const uint8_t bits : justifications)
    for (const auto& [stored_len, columns] : widths)
      for (const std::string& text : rows) {
        AlphaFixture fast(stored_len, 1, columns, bits);
        AlphaFixture gathered(stored_len, 1, columns, bits);
        std::string row = text.substr(0, static_cast<size_t>(columns));
        row.resize(static_cast<size_t>(columns), ' ');
        for (AlphaFixture* a : {&fast, &gathered}) {
          std::memcpy(a->f.display, row.data(), row.size());
          a->store("stale value of the field");
        }
        const std::string what = "bits " + std::to_string(bits) + ", " + std::to_string(stored_len) + " bytes, row \"" +
                                 row + "\"";
        ASSERT_EQ(alp_etoi(fast.f), alp_etoi_gathered(gathered.f)) << what;
        EXPECT_EQ(fast.f.status, gathered.f.status) << what;
        ASSERT_EQ(fast.stored_text(), gathered.stored_text()) << what;
        EXPECT_EQ(fast.shown(), row) << what;  // the display is only read
        EXPECT_TRUE(fast.gaps_untouched()) << what;
      }
}

// A single plain stored row is laid into the display straight from the
// stored value: it must show what the gathering shows, for every
// justification, a stored value shorter, as long and longer than the row,
// every byte value at the value's ends and inside it, blanks around and
// within the text and blank values; and a value of no address or an
// unknown one goes the gathering's way.
TEST(AlphaConversion, APlainStoredRowShowsWhatTheGatheringShows) {
  test::ConversionEngine engine;
  const std::vector<std::string> values = with_every_byte(
      {"", " ", "A", "  AB CD  ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "   A", "A    B    C", std::string("\0AB\0", 4), "\t X\n"});
  const uint8_t justifications[] = {0,           kJustAsIs,   kJustLeft,  kJustRight,
                                    kJustCentre, kJustSpread, kJustAsIs | kJustRight, kJustRight | kJustCentre};
  const int widths[][2] = {{8, 8}, {4, 10}, {12, 6}, {1, 1}, {30, 30}, {5, 0}};  // stored length, columns
  const uint8_t address_modes[] = {0, 1, kCnvAddressNoValue, kCnvAddressUnknown};
  for (const uint8_t bits : justifications)
    for (const auto& [stored_len, columns] : widths)
      for (const uint8_t mode : address_modes)
        for (const std::string& value : values) {
          AlphaFixture fast(stored_len, 1, columns, bits);
          AlphaFixture gathered(stored_len, 1, columns, bits);
          for (AlphaFixture* a : {&fast, &gathered}) {
            a->type("stale display");
            a->store(value);
            a->f.address_mode = mode;
          }
          const std::string what = "bits " + std::to_string(bits) + ", " + std::to_string(stored_len) + " bytes in " +
                                   std::to_string(columns) + ", mode " + std::to_string(mode) + ", value \"" +
                                   value + "\"";
          ASSERT_EQ(alp_itoe(fast.f), alp_itoe_gathered(gathered.f)) << what;
          EXPECT_EQ(fast.f.status, gathered.f.status) << what;
          ASSERT_EQ(fast.shown(), gathered.shown()) << what;
          EXPECT_EQ(fast.stored_text(), gathered.stored_text()) << what;  // the value is only read
          EXPECT_TRUE(fast.gaps_untouched()) << what;
        }
}

// A field that keeps a token's text checks it the same way on either path.
TEST(AlphaConversion, APlainRowOfATokenTextFieldIsChecked) {
  ColourTokens tokens;
  for (const char* typed : {"  BLUE", "RED", "PURPLE", ""}) {
    AlphaFixture fast(10, 1, 10, kJustLeft);
    AlphaFixture gathered(10, 1, 10, kJustLeft);
    for (AlphaFixture* a : {&fast, &gathered}) {
      a->area.token_handle = tokens.handle;
      a->area.token_as_text = 1;
      a->type(typed);
    }
    EXPECT_EQ(alp_etoi(fast.f), alp_etoi_gathered(gathered.f)) << typed;
    EXPECT_EQ(fast.f.status, gathered.f.status) << typed;
    EXPECT_EQ(fast.stored_text(), gathered.stored_text()) << typed;
  }
}

TEST(AlphaConversion, AGroupTheCacheNeverGaveFindsNothing) {
  ColourTokens tokens;
  AlphaFixture a(2, 1, 10, kJustLeft);
  colour_numbers(a, tokens);
  a.area.token_handle = 99;
  put_i16(a.stored.data(), 0, 2);
  ASSERT_TRUE(alp_itoe(a.f));
  EXPECT_EQ(a.shown(), "??????????");
  a.type("RED");
  EXPECT_TRUE(alp_etoi(a.f));
  EXPECT_EQ(get_i16(a.stored.data(), 0), -1);
}

// The layer owns its buffers: they need no start-up and no pool, so a
// conversion before cv_init (or after the pools were reset) still works.
TEST(AlphaConversion, TheLayersBuffersNeedNoPools) {
  test::CapturedReports reports;
  test::fresh_engine();  // no cv_init, pool memory started afresh
  AlphaFixture a(6, 1, 6, kJustLeft);
  a.type("ABC");
  a.store("XYZ");
  EXPECT_TRUE(alp_etoi(a.f));
  EXPECT_EQ(a.stored_text(), "ABC   ");
  EXPECT_EQ(reports.count(), 0u);
}

// A bare text (no mask literals in it) into a field that has no block: laid
// out through the mask or by the justification, and then exactly what the
// field's own display shows and reads back.
TEST(AlphaConversion, ABareTextIntoAFieldWithoutABlock) {
  test::ConversionEngine engine;
  struct Case {
    const char* what;
    std::string text;
    int length;
    const char* mask;
    uint8_t bits;
    char fill;
    std::string stored;
  };
  const Case cases[] = {
      {"mask literals go in, no character is skipped", "1234567", 8, "###-####", kJustAsIs, ' ', "123-4567"},
      {"short text: fill in the placeholders left", "12", 8, "###-####", kJustAsIs, '_', "12_-____"},
      {"right-justified mask fills from its end", "4567", 8, "###-####", kJustRight, '*', "***-4567"},
      {"a mask longer than the field is cut", "1234567", 5, "###-####", kJustAsIs, ' ', "123-4"},
      {"right with fill", "ABC", 10, "", kJustRight, '*', "*******ABC"},
      {"fill at the text's ends is not text", "**ABC**", 10, "", kJustCentre, '*', "****ABC***"},
      {"centre", "HELLO", 10, "", kJustCentre, ' ', "   HELLO  "},
      {"spread", "A B C", 11, "", kJustSpread, ' ', "A    B    C"},
      {"as is keeps inner blanks", "  AB CD", 10, "", kJustAsIs, ' ', "  AB CD   "},
      {"longer than the field", "ABCDEFGHIJKL", 10, "", kJustLeft, ' ', "ABCDEFGHIJ"},
      {"blank text", "", 6, "##-##", kJustAsIs, ' ', "      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string stored(static_cast<size_t>(c.length) + 2, '#');  // two bytes past the field must stay
    uint32_t status = 0;
    ASSERT_TRUE(cv_to_alpha({reinterpret_cast<uint8_t*>(stored.data()), static_cast<uint16_t>(c.length), c.mask,
                             c.bits, static_cast<uint8_t>(c.fill)},
                            c.text.data(), static_cast<int>(c.text.size()), &status));
    EXPECT_EQ(status, kCnvOk);
    EXPECT_EQ(stored, c.stored + "##");
    // The field's own display shows what was stored and reads it back.
    AlphaFixture a(c.length, 1, c.length, c.bits, c.fill, c.mask);
    a.store(c.stored);
    ASSERT_TRUE(alp_itoe(a.f));
    EXPECT_EQ(a.shown(), c.stored);
    ASSERT_TRUE(alp_etoi(a.f));
    EXPECT_EQ(a.stored_text(), c.stored);
  }
  uint32_t status = 0;
  EXPECT_FALSE(cv_to_alpha({nullptr, 4, "", kJustLeft, ' '}, "AB", 2, &status));
  EXPECT_EQ(status, kStatusNoValueAddress);
}

}  // namespace
}  // namespace vorn
