// The type-dependent half of an element, by domain: a table per category,
// the numeric text conversion and the field range checks.
#include <cstring>

#include "dictionary/compiled_element.h"
#include "dictionary/domain_compile.h"
#include "dictionary_fixture.h"

namespace vorn::test {
namespace {

// The outcome of one dd_bld_delem call. The element bytes are kept on failure too, because the
// tests also check what a refused domain leaves in them.
struct Built {
  bool ok;
  std::vector<uint8_t> delem;
  uint64_t at(const char* name) const { return get_uint(delem.data(), kDelem.field(name)); }
  char chr(const char* name) const { return static_cast<char>(delem[kDelem.field(name).offset]); }
};

// Builds elements straight from records in memory, so neither the domain nor the field has to be
// in a design file.
class DomainTypeTest : public DictionaryTest {
 protected:
  // Both records come by value, so changing the domain here leaves the case tables alone. The
  // first call also opens the shared context.
  Built build(Rec domain, Rec field = field_rec("F", "D", "ORDERS", 1)) {
    // Compiling a domain normally fills eff_category. That step is skipped here, so the category
    // is copied over.
    domain.num("eff_category", get_uint(domain.bytes().data(), kDomain.field("category")));
    // The element starts as zero bytes.
    Built b{false, std::vector<uint8_t>(kDelem.size)};
    b.ok = dd_bld_delem(context(), domain.bytes().data(), field.bytes().data(), b.delem.data());
    return b;
  }
};

// One row of the table below. length is compared only when ok is set; the type, digits, decimals
// and sign are compared for refused domains as well.
struct TypeCase {
  const char* what;
  Rec domain;
  bool ok;
  uint8_t type;
  uint16_t length;
  uint8_t digits, decimals;
  char sign;
  uint32_t message;  // the one message logged, 0 none
};

// An empty null text leaves the field blank, the same as not setting it.
Rec number(const std::string& mask, uint8_t storage, const std::string& null = "") {
  return domain_rec("D", 1, storage, mask).text("null_value", null);
}
Rec date(const std::string& mask, uint8_t storage) { return domain_rec("D", 2, storage, mask); }
// designed is the length stored in the domain itself; it gives the element's length when the mask
// is blank, as the 25 in "text by length" does.
Rec alpha(uint8_t subkind, uint8_t storage, const std::string& mask, uint16_t designed = 0) {
  return domain_rec("D", 4, storage, mask).num("alpha_subkind", subkind).num("length", designed).text("pad_char", " ");
}

// Digits count the places before the point and decimals those after it. A binary number gets the
// smallest of 1, 2 or 4 bytes its largest value needs: 99 takes 1, 9999 takes 2, 99999 takes 4. A
// range narrows this without touching the digits, so mask 9999 with "= 5" takes 1 byte and still
// has 4 digits. A null value can widen both: 300 under mask 99 gives 3 digits and 2 bytes. Packed
// numbers stop at 15 places: 12 + 3 fit in 8 bytes, 13 + 3 are refused.
TEST_F(DomainTypeTest, EachCategoryGivesItsTypeAndLength) {
  const TypeCase cases[] = {
      // Numbers: Z is no digit position; the sign character makes it signed.
      {"ZZ9.99- binary", number("ZZ9.99-", 1), true, 5, 2, 1, 2, '1', 0},
      {"null -1 signs it", number("999", 1, "-1"), true, 5, 2, 3, 0, '1', 0},
      {"99 unsigned", number("99", 1), true, 5, 1, 2, 0, '0', 0},
      {"9999 unsigned", number("9999", 1), true, 5, 2, 4, 0, '0', 0},
      {"99999 unsigned", number("99,999", 1), true, 5, 4, 5, 0, '0', 0},
      {"null widens", number("99", 1, "300"), true, 5, 2, 3, 0, '0', 0},
      {"ten digits", number("9999999999", 1), true, 5, 4, 10, 0, '0', 0},
      {"15 digits packed", number("999999999999.999", 2), true, 8, 8, 12, 3, '0', 0},
      {"16 digits", number("9999999999999.999", 2), false, 0, 0, 13, 3, '0', 102150},
      {"decimal with scale", number("", 3), true, 12, 9, 15, 15, '1', 0},
      {"blank mask", number("", 1), false, 0, 0, 0, 0, '0', 100420},
      {"range = 5", number("9999", 1).num("low_op", 1).text("low_range", "5"), true, 5, 1, 4, 0, '0', 0},
      {"range <= 300", number("99999", 1).num("high_op", 4).text("high_range", "300"), true, 5, 2, 5, 0, '0', 0},
      {"bad range text", number("99", 1).num("high_op", 4).text("high_range", "3x"), false, 0, 0, 2, 0, '0', 100350},
      {"bad null text", number("99", 1, "1-2x"), false, 0, 0, 2, 0, '1', 100350},
      // Dates: month, day, year pairs.
      {"66/55/77 text", date("66/55/77", 3), true, 4, 8, 7, 5, '0', 0},
      {"77005 text", date("77005", 3), true, 3, 5, 7, 5, '0', 0},
      {"77005 packed", date("77005", 2), true, 9, 5, 7, 5, '0', 0},
      {"88776655 packed", date("88776655", 2), true, 10, 5, 8, 5, '0', 0},
      {"66/55/77 binary", date("66/55/77", 1), true, 7, 4, 7, 5, '0', 0},
      {"with time binary", date("66/55/77 44:33", 1), true, 7, 8, 7, 3, '0', 0},
      {"quoted and escaped", date("\"Day \"55\\566", 3), true, 4, 5, 6, 5, '0', 0},
      {"no element", date("XX/YY", 3), false, 0, 0, 0, 0, '0', 102150},
      {"logic", domain_rec("D", 3, 0), true, 11, 1, 0, 0, '0', 0},
      // Alpha sub-kinds.
      {"text by mask", alpha(0, 1, "XXXXXXXXXX"), true, 1, 10, 0, 0, '0', 0},
      {"text by length", alpha(0, 1, "", 25), true, 1, 25, 0, 0, '0', 0},
      {"no length", alpha(0, 1, ""), false, 1, 0, 0, 0, '0', 102650},
      {"bad storage", alpha(0, 7, "XX"), false, 1, 0, 0, 0, '0', 100560},
      {"sub-kind 1", alpha(1, 1, ""), true, 1, 4, 0, 0, '0', 0},
      {"sub-kind 2", alpha(2, 1, ""), true, 1, 3, 0, 0, '0', 0},
      {"sub-kind 3", alpha(3, 1, ""), true, 1, 256, 0, 0, '0', 0},
      {"sub-kind 9", alpha(9, 1, ""), false, 1, 0, 0, 0, '0', 100360},
      {"category 7", domain_rec("D", 7, 1), false, 0, 0, 0, 0, '0', 100100},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one context and one growing log, so each is judged by the lines added after
    // this point.
    const size_t before = log().size();
    const Built b = build(c.domain);
    EXPECT_EQ(b.ok, c.ok);
    EXPECT_EQ(b.at("data_type"), c.type);
    if (c.ok) {
      EXPECT_EQ(b.at("length"), c.length);
    }
    EXPECT_EQ(b.at("digits"), c.digits);
    EXPECT_EQ(b.at("decimals"), c.decimals);
    EXPECT_EQ(b.chr("signed"), c.sign);
    const auto lines = log();
    if (c.message) {
      // Fatal, so that back() is not reached on an empty log. An extra message fails the case as
      // well.
      ASSERT_EQ(lines.size(), before + 1);
      EXPECT_EQ(lines.back().msg_no, c.message);
    } else {
      EXPECT_EQ(lines.size(), before);
    }
  }
  // Refused domains belong in the message log; none of them may surface as an internal error.
  EXPECT_EQ(reports.count(), 0u);
}

// The highest number of the domain decides, not how many tokens it has: SMALL has two tokens up to
// 127 and fits 1 byte, LARGE has two up to 128 and needs 2. Both show 3 digits. Tokens of other
// domains in the same file must not count.
TEST_F(DomainTypeTest, TokenNumbersAreSizedByTheHighestToken) {
  // Written before the first build, because that call opens the context, which does not create a
  // missing token file.
  put(fd_token, {token_rec("SMALL", 1, "ONE"), token_rec("SMALL", 127, "LAST"), token_rec("LARGE", 1, "ONE"),
                 token_rec("LARGE", 128, "LAST"), token_rec("TEXT", 3, "RED")});
  const struct {
    const char* domain;
    uint8_t storage;
    uint16_t length, token_len;
    uint8_t type, digits;
  } cases[] = {
      {"SMALL", 2, 1, 5, 5, 3},
      {"LARGE", 3, 2, 5, 5, 3},
      {"TEXT", 1, 5, 5, 1, 0},   // tokens kept as text: the width is the length
      {"NONE", 1, 5, 0, 1, 0},   // text without tokens
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.domain);
    // Five mask characters besides the "*".
    const Built b = build(domain_rec(c.domain, 4, c.storage, "XX*XXX"));
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.at("data_type"), c.type);
    // With storage 1 the expected width is 6, and the table's token_len tells only whether the
    // domain has tokens: TEXT expects 6, NONE 0.
    EXPECT_EQ(b.at("length"), c.storage == 1 ? 6 : c.length);
    EXPECT_EQ(b.at("token_len"), c.storage == 1 ? (c.token_len ? 6 : 0) : c.token_len);
    EXPECT_EQ(b.at("digits"), c.digits);
  }
}

// The lengths switch where a signed number of that size ends: 127 is the last for 1 byte, 32767
// the last for 2. Digits follow the decimal length up to 999999 and then go straight to 10; zero
// still takes one digit. No files are involved, so this runs without the fixture.
TEST(TokenNumberSize, ByTheHighestNumber) {
  const struct {
    uint32_t t;
    uint16_t length;
    uint8_t digits;
  } cases[] = {{0, 1, 1},      {9, 1, 1},      {10, 1, 2},     {127, 1, 3},      {128, 2, 3},     {9999, 2, 4},
               {32767, 2, 5},  {32768, 4, 5},  {999999, 4, 6}, {1000000, 4, 10}, {0xFFFFFFFF, 4, 10}};
  for (const auto& c : cases) {
    EXPECT_EQ(token_number_size(c.t).length, c.length) << c.t;
    EXPECT_EQ(token_number_size(c.t).digits, c.digits) << c.t;
  }
}

// The value is scaled by the decimals asked for: "1.5" with 2 gives 150, while "1.555" has a place
// too many and is refused rather than rounded. The limit applies after scaling, so "655.36"
// becomes 65536, one more than 2 unsigned bytes hold. Width 0 still refuses 4294967296. A leading
// blank is an error, not padding.
TEST(NumericText, ToBinaryValues) {
  const struct {
    const char* text;
    uint8_t decimals, width;
    bool is_signed;
    int64_t value;
    uint32_t message;  // 0: converts
  } cases[] = {
      {"12", 0, 0, true, 12, 0},
      {"-5", 0, 0, true, -5, 0},
      {"-5", 0, 0, false, 0, 100550},
      {"1.5", 2, 0, false, 150, 0},
      {"1.555", 2, 0, false, 0, 100790},
      {"1a", 0, 0, false, 0, 100350},
      {" 1", 0, 0, false, 0, 100350},
      {"4294967295", 0, 4, false, 4294967295, 0},
      {"-2147483648", 0, 4, true, -2147483648LL, 0},
      // Values that would wrap their width are refused instead.
      {"4294967296", 0, 0, false, 0, 100680},
      {"99999999999999999999999", 0, 0, true, 0, 100680},
      {"-2147483649", 0, 4, true, 0, 100680},
      {"255", 0, 1, false, 255, 0},
      {"256", 0, 1, false, 0, 100680},
      {"-128", 0, 1, true, -128, 0},
      {"-129", 0, 1, true, 0, 100680},
      {"65535", 0, 2, false, 65535, 0},
      {"655.36", 2, 2, false, 0, 100680},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Reset for each case, so a result left by the one before cannot pass for this one's.
    int64_t value = 0;
    uint32_t message = 0;
    const bool ok = bin_etoi(c.text, &value, c.decimals, c.width, c.is_signed, &message);
    EXPECT_EQ(ok, c.message == 0);
    // The value is compared only after a success and the message only after a refusal.
    if (ok) {
      EXPECT_EQ(value, c.value);
    } else {
      EXPECT_EQ(message, c.message);
    }
  }
}

TEST_F(DomainTypeTest, FieldRangesAreCheckedByCategory) {
  // Both operators are set even when a text is empty, so the cases with one text also show that a
  // blank end adds no message of its own.
  const auto ranged = [](const std::string& low, const std::string& high) {
    return field_rec("F", "D", "ORDERS", 1).num("low_op", 2).text("low_range", low).num("high_op", 4).text(
        "high_range", high);
  };
  // The limits come from the domain. Mask 99 refuses "100" for its third digit, 99.9 refuses
  // "1.25" for its second decimal, and XXXX refuses the five characters of "ZZZZZ". In "beyond the
  // stored length" the domain's own limit of 200 shrinks the number to 1 byte, so the field's 300
  // no longer fits although the mask has three digits. The bad date has month 13. A logic domain
  // takes any range text without a message.
  const struct {
    const char* what;
    Rec domain;
    Rec field;
    bool ok;
    std::vector<uint32_t> messages;
  } cases[] = {
      {"number fits", number("999", 1), ranged("1", "500"), true, {}},
      // Each text is checked; a good low text does not excuse a bad high one.
      {"number one bad", number("999", 1), ranged("1", "5x"), false, {100490}},
      {"too many digits", number("99", 2), ranged("100", ""), false, {100520}},
      {"too many decimals", number("99.9", 2), ranged("1.25", ""), false, {100510}},
      {"minus without sign", number("99", 2), ranged("-1", ""), false, {100530}},
      {"beyond the stored length", number("999", 1).num("high_op", 4).text("high_range", "200"), ranged("", "300"),
       false, {100680}},
      {"date ok", date("66/55/77", 3), ranged("2024010100000000", "2024123100000000"), true, {}},
      {"date bad", date("66/55/77", 3), ranged("2024130100000000", ""), false, {100320}},
      {"alpha ok", alpha(0, 1, "XXXX"), ranged("A", "ZZZZ"), true, {}},
      {"alpha too long", alpha(0, 1, "XXXX"), ranged("A", "ZZZZZ"), false, {100070}},
      {"alpha forbidden", alpha(0, 1, "XXXX").num("no_alpha_ranges", 1), ranged("A", ""), false, {100620}},
      {"logic", domain_rec("D", 3, 0), ranged("X", "Y"), true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = log().size();
    EXPECT_EQ(build(c.domain, c.field).ok, c.ok);
    std::vector<uint32_t> logged;
    const auto lines = log();
    for (size_t i = before; i < lines.size(); ++i) logged.push_back(lines[i].msg_no);
    // Compares the whole list, so a second message for the same text fails the case too.
    EXPECT_EQ(logged, c.messages);
  }
}

// Shows which source wins for each part. Labels and headings fall back in steps, codes are merged
// one by one, and the two lookup names are taken together.
TEST_F(DomainTypeTest, TheFieldPartComesFromTheFieldOrItsDomain) {
  Rec domain = alpha(0, 1, "XXXXXXXXXX");
  domain.text("lookup_file", "CUST").text("codes", "D1  D2  D3  ").text("option_char", "Q");
  // Occurrence count 0 becomes 1; blank labels give the name and the
  // heading with the fill character; a partly blank lookup stays the field's.
  Rec field = field_rec("CUSTOMER NAME", "D", "ORDERS", 1);
  // Each code takes four characters, so the field sets the first and leaves the others blank. The
  // domain's D2 and D3 fill those, while its D1 gives way to F1.
  field.num("occurs", 0).text("lookup_appl", "ABC").text("codes", "F1      ");
  const Built b = build(domain, field);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.at("occurs"), 1u);
  EXPECT_EQ(text_at(b.delem, kDelem.field("label")), "CUSTOMER NAME");
  EXPECT_EQ(text_at(b.delem, kDelem.field("heading_1")), "");
  EXPECT_EQ(text_at(b.delem, kDelem.field("heading_2")), "CUSTOMER NAME_");
  EXPECT_EQ(text_at(b.delem, kDelem.field("lookup_appl")), "ABC");
  // The domain's CUST is not used: the field names an application of its own, so its blank file
  // name stands.
  EXPECT_EQ(text_at(b.delem, kDelem.field("lookup_file")), "");
  EXPECT_EQ(text_at(b.delem, kDelem.field("codes")), "F1  D2  D3");
  // The field leaves this character unset, so it comes from the domain.
  EXPECT_EQ(b.chr("option_char"), 'Q');

  // A label that fills all 30 characters ends in the fill character.
  Rec full = field_rec("F", "D", "ORDERS", 1);
  full.text("label", std::string(30, 'L'));
  const Built f = build(alpha(0, 1, "X"), full);
  // The heading has no room for a 31st character, so the fill character takes the place of the
  // last L.
  EXPECT_EQ(text_at(f.delem, kDelem.field("heading_2")), std::string(29, 'L') + "_");
  // Headings of the domain win over the label rule.
  const Built h = build(alpha(0, 1, "X").text("heading_1", "TOP"), field_rec("F", "D", "ORDERS", 1));
  EXPECT_EQ(text_at(h.delem, kDelem.field("heading_1")), "TOP");
  // One heading in the domain is enough to switch off the label rule; the second stays blank
  // instead of showing the name.
  EXPECT_EQ(text_at(h.delem, kDelem.field("heading_2")), "");
}

}  // namespace
}  // namespace vorn::test
