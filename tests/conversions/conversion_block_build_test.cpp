// Building conversion blocks: the source item from hand-made ELEMENT and ITEM
// records (the display-mask choice, tokens, justification, placement) and
// its compilation (rows and columns, type areas, statuses).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "conversion_test_support.h"
#include "core/control_block.h"
#include "conversions/conversion_block.h"
#include "core/system_records.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

class ConversionBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_engine();
    date_mask_records = DateMaskRecords{};
  }
  void TearDown() override { date_mask_records = DateMaskRecords{}; }

  sitm build(const ElementRecord& e, const ItemRecord* item = nullptr, const char* appl = "APP") {
    sitm s;
    EXPECT_TRUE(cv_bld_sitm(s, e.data(), item ? item->data() : nullptr, appl, "01"));
    return s;
  }
  CapturedReports reports;
};

TEST_F(ConversionBuild, AlphaRowsAndColumns) {
  constexpr uint32_t kNot = kCnvNotGiven;
  const struct {
    uint32_t rows, cols;
    uint16_t length;
    uint32_t window_width;  // 0: no window
    uint32_t column;
    int32_t want_rows, want_cols;
    uint32_t want_stride;
  } cases[] = {
      {3, 10, 30, 0, 1, 3, 10, 10},      // both given
      {2, 5, 10, 80, 1, 2, 5, 80},       // both given, in a window: the window's stride
      {3, 0, 100, 0, 1, 3, 34, 34},      // rows only: the length spread over them
      {3, kNot, 100, 80, 60, 3, 21, 80}, // rows only, cut at the window's edge
      {3, 0, 100, 80, 10, 3, 34, 80},    // rows only, fits the window
      {0, 12, 100, 0, 1, 1, 12, 12},     // columns only
      {0, 0, 100, 0, 1, 1, 100, 100},    // neither: the length
      {0, kNot, 100, 80, 60, 1, 21, 80}, // neither, in a window: up to its edge
      {0, 0, 15, 80, 60, 1, 15, 80},     // neither, shorter than the room left
  };
  for (const auto& c : cases) {
    const ElementRecord e(2, c.length);
    const ItemRecord item(c.column, c.rows, c.cols);
    const sitm s = build(e, &item);
    const cnv_window window{24, c.window_width};
    cnv block;
    ASSERT_TRUE(cv_cmpl(block, s, c.window_width ? &window : nullptr)) << c.rows << "x" << c.cols;
    EXPECT_EQ(block.rows, c.want_rows) << c.rows << "x" << c.cols << " at " << c.column;
    EXPECT_EQ(block.columns, c.want_cols) << c.rows << "x" << c.cols << " at " << c.column;
    EXPECT_EQ(block.display_size, c.want_rows * c.want_cols);
    EXPECT_EQ(block.row_stride, c.want_stride);
    EXPECT_EQ(block.stored_len, c.length);
    EXPECT_EQ(block.status, kCnvStatusOk);
  }
  // An item wider than its window cannot be placed in it.
  {
    const ItemRecord wide(1, 2, 100);
    const cnv_window window{24, 80};
    cnv block;
    EXPECT_FALSE(cv_cmpl(block, build(ElementRecord(2, 200), &wide), &window));
    EXPECT_EQ(block.status, kCnvStatusNoConversion);
  }
  // Without an item record: one row as long as the value.
  cnv block;
  ASSERT_TRUE(cv_cmpl(block, build(ElementRecord(1, 40)), nullptr));
  EXPECT_EQ(block.rows, 1);
  EXPECT_EQ(block.columns, 40);
  EXPECT_EQ(block.blank_allowed, 1);
  EXPECT_EQ(block.value_indirect, 1);
  EXPECT_EQ(block.address_mode, kCnvAddressDirect);
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(ConversionBuild, DisplayMaskChoiceForNumbers) {
  auto element = [] {
    ElementRecord e(8, 5);
    e.set("digits", 7).set("decimals", 2).text("edit_mask", "9999999.99");
    return e;
  };
  {  // The item's mask, its own-flag from the item.
    ItemRecord item;
    item.text("edit_mask", "99,999.99").text("option_193", "1");
    const sitm s = build(element().text("display_mask", "9,999,999.99"), &item);
    EXPECT_EQ(mask_text(s.display_mask), "99,999.99");
    EXPECT_EQ(s.mask_own, 1);
    item.text("option_193", " ").set("option_203", 2);
    const sitm t = build(element(), &item);
    EXPECT_EQ(t.mask_own, 0);
    EXPECT_EQ(t.extra_positions, 2);
  }
  {  // A blank item mask (all zero bytes count as blank): the element's default.
    ItemRecord item;
    std::memset(item.bytes.data() + kItem.field("edit_mask").offset, 0, kCnvMaskLen);
    const sitm s = build(element().text("display_mask", "9,999,999.99"), &item);
    EXPECT_EQ(mask_text(s.display_mask), "9,999,999.99");
    EXPECT_EQ(s.mask_own, 1);
  }
  {  // Nothing else: the domain's mask; without item the mask is the element's own.
    const sitm s = build(element());
    EXPECT_EQ(mask_text(s.display_mask), "9999999.99");
    EXPECT_EQ(mask_text(s.storage_mask), "9999999.99");
    EXPECT_EQ(s.mask_own, 1);
    EXPECT_EQ(s.num_mask_blank, 0);
  }
  {  // An element without a mask of its own on an item whose byte 200 is "0".
    ItemRecord item;
    item.text("option_200", "0");
    EXPECT_EQ(build(element(), &item).num_mask_blank, 1);
    EXPECT_EQ(build(element(), &item).zero_blank, 0);
    item.text("option_200", "1");
    EXPECT_EQ(build(element(), &item).num_mask_blank, 0);
    EXPECT_EQ(build(element(), &item).zero_blank, 1);
    item.text("option_200", "0");
    EXPECT_EQ(build(element().text("initial_value", "999"), &item).num_mask_blank, 0);
  }
}

// The display width of a number is the length of its mask: the element's
// own mask as it stands, or another mask fitted to the element's digits and
// decimals, plus the integer positions the item adds. Items made by the
// design tools carry a blank in the byte of those positions.
TEST_F(ConversionBuild, DisplayWidthsOfBinaryAndPackedNumbers) {
  const struct {
    const char* what;
    uint8_t type;
    uint16_t length;
    uint8_t digits, decimals;
    const char* element_mask;
    const char* item_mask;  // "": none
    char own;               // ITEM byte 193
    uint8_t extra;          // ITEM byte 203
    int32_t want_columns;
  } cases[] = {
      {"binary 1, 2 digits, own mask", 5, 1, 2, 0, "-99", "", ' ', ' ', 3},
      {"binary 2, 5 digits, own mask", 5, 2, 5, 0, "-99999", "", ' ', ' ', 6},
      {"binary 4, 10 digits, own mask", 5, 4, 10, 0, "-9999999999", "", ' ', ' ', 11},
      {"binary 4, 7.2, own mask", 5, 4, 7, 2, "-9,999,999.99", "", ' ', ' ', 13},
      {"binary 2, 5 digits, item mask fitted", 5, 2, 5, 0, "-99999", "999", ' ', ' ', 5},
      {"binary 4, 5.2, item mask fitted", 5, 4, 5, 2, "-99999.99", "-9", ' ', ' ', 9},
      {"binary 2, 5 digits, item mask its own", 5, 2, 5, 0, "-99999", "999", '1', ' ', 3},
      {"packed 3, 5 digits, own mask", 8, 3, 5, 0, "99999", "", ' ', ' ', 5},
      {"packed 5, 7.2, own mask", 8, 5, 7, 2, "9,999,999.99-", "", ' ', ' ', 13},
      {"packed 8, 13.2, item mask fitted", 8, 8, 13, 2, "9999999999999.99", "9,999.99", ' ', ' ', 20},
      {"packed 5, 7.2, no point in the item mask", 8, 5, 7, 2, "9999999.99", "999", ' ', ' ', 10},
      {"extra positions '0'", 5, 2, 5, 0, "-99999", "", ' ', '0', 6},
      {"extra positions '3'", 5, 2, 5, 0, "-99999", "", ' ', '3', 9},
      {"extra positions as a count of 3", 5, 2, 5, 0, "-99999", "", ' ', 3, 9},
      {"extra positions on a fitted packed mask", 8, 5, 7, 2, "9999999.99", "9.99", ' ', '2', 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ElementRecord e(c.type, c.length);
    e.set("digits", c.digits).set("decimals", c.decimals).byte("signed", '1');
    e.text("edit_mask", c.element_mask).text("display_mask", c.element_mask);
    ItemRecord item;
    item.text("edit_mask", c.item_mask).byte("option_193", c.own).byte("option_203", static_cast<char>(c.extra));
    cnv block;
    ASSERT_TRUE(cv_cmpl(block, build(e, &item), nullptr)) << block.status;
    EXPECT_EQ(block.rows, 1);
    EXPECT_EQ(block.columns, c.want_columns) << mask_text(block.num.mask);
  }
}

// The APPL and SYSPARM records the default date mask comes from.
std::vector<uint8_t> appl_record, sysparm_record;
bool appl_missing = false;

std::vector<uint8_t> locale_record(const RecordLayout& layout, const std::string& mask) {
  std::vector<uint8_t> rec(layout.size, ' ');
  put_text(rec.data(), nested(layout.field("locale"), kLocaleArea.field("date_mask")), mask);
  return rec;
}

TEST_F(ConversionBuild, DefaultDateMaskOfTheApplicationThenTheSystem) {
  date_mask_records.pi_get_appl = [](const char* appl, const char* ver) -> const uint8_t* {
    EXPECT_EQ(std::string(appl, 3), "APP");
    EXPECT_EQ(std::string(ver, 2), "01");
    return appl_missing ? nullptr : appl_record.data();
  };
  date_mask_records.pi_get_sysparm = []() -> const uint8_t* { return sysparm_record.data(); };
  ElementRecord date(4, 8);
  date.set("digits", 8).set("decimals", 5).text("edit_mask", "88770605");
  const ItemRecord item;

  appl_record = locale_record(kAppl, "05.06.8877");
  sysparm_record = locale_record(kSysparm, "06/05/8877");
  EXPECT_EQ(mask_text(build(date, &item).display_mask), "05.06.8877");
  EXPECT_EQ(build(date, &item).mask_own, 0);  // the item's flag

  appl_record = locale_record(kAppl, "");
  EXPECT_EQ(mask_text(build(date, &item).display_mask), "06/05/8877");
  EXPECT_EQ(reports.count(), 0u);

  appl_missing = true;
  EXPECT_EQ(mask_text(build(date, &item).display_mask), "06/05/8877");
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"cv_bld_sitm - missing dap"});

  // Neither record has one: the fixed text; an element default stands first.
  sysparm_record = locale_record(kSysparm, "");
  EXPECT_EQ(mask_text(build(date, &item).display_mask), "06/05/8877 44:33:22.11 am");
  EXPECT_EQ(mask_text(build(date.text("display_mask", "8877-06-05"), &item).display_mask), "8877-06-05");
}

TEST_F(ConversionBuild, TokenFieldsShowTheTokenText) {
  ElementRecord coded(5, 2);
  coded.set("token_len", 12).text("ref_name", "COLOURS");
  ItemRecord item(1, 0, 0);
  item.text("field_appl", "LIB");
  const sitm s = build(coded, &item);
  EXPECT_EQ(s.data_type, 1);
  EXPECT_EQ(s.token_kind, 0);
  EXPECT_EQ(s.token_as_text, 0);  // a number is stored
  EXPECT_EQ(std::string(s.domain, 22), "COLOURS               ");
  EXPECT_EQ(std::string(s.token_appl, 3), "LIB");
  cnv block;
  ASSERT_TRUE(cv_cmpl(block, s, nullptr));
  EXPECT_EQ(block.data_type, 1);
  EXPECT_EQ(block.columns, 12);  // the token text, not the stored number
  EXPECT_EQ(block.stored_len, 2);
  EXPECT_EQ(block.alpha.token_handle, 1u);
  EXPECT_EQ(block.alpha.token_kind, 0);
  EXPECT_EQ(std::string(block.alpha.token_appl, 3), "LIB");
  EXPECT_EQ(std::string(block.alpha.domain, 7), "COLOURS");

  // Stored as text, and without item the application given.
  ElementRecord text(2, 8);
  text.set("token_len", 12).text("ref_name", "COLOURS");
  const sitm t = build(text, nullptr, "ABC");
  EXPECT_EQ(t.token_as_text, 1);
  EXPECT_EQ(std::string(t.token_appl, 3), "ABC");
  // A plain alpha field has no token.
  ASSERT_TRUE(cv_cmpl(block, build(ElementRecord(2, 8)), nullptr));
  EXPECT_EQ(block.alpha.token_handle, 0u);
  EXPECT_EQ(block.alpha.token_kind, kCnvNoToken);
}

TEST_F(ConversionBuild, JustificationTextFlagAndEntryScreens) {
  ElementRecord text(1, 60);
  text.set("justification", 3).text("blank_handling", "1").text("pad_char", "*").text("edit_mask", "&&&");
  text.text("alpha_option", "U").text("null_value", "0");
  const sitm s = build(text);
  EXPECT_EQ(s.justification, 3);
  EXPECT_EQ(s.word_wrap, 1);
  EXPECT_EQ(s.text_flag, 1);
  EXPECT_EQ(s.null_check, 1);
  cnv block;
  ASSERT_TRUE(cv_cmpl(block, s, nullptr));
  EXPECT_EQ(block.alpha.justification, kJustRight | kJustWordWrap);
  EXPECT_EQ(block.alpha.fill, '*');
  EXPECT_EQ(block.alpha.case_byte, 'U');
  EXPECT_EQ(block.alpha.text_flag, 1);
  EXPECT_EQ(block.alpha.always_one, 1);
  EXPECT_EQ(mask_text(block.alpha.mask), "&&&");

  const struct {
    uint8_t code, bits;
  } codes[] = {{1, kJustLeft}, {2, kJustSpread}, {3, kJustRight}, {4, kJustCentre}, {0, kJustAsIs}, {9, kJustAsIs}};
  for (const auto& c : codes) {
    ASSERT_TRUE(cv_cmpl(block, build(ElementRecord(1, 10).set("justification", c.code)), nullptr));
    EXPECT_EQ(block.alpha.justification, c.bits) << int(c.code);
  }

  // Items of processes of type 1 and 2, and of type 9 on a frame of kind
  // 14, are entry screens: no text flag.
  const struct {
    uint8_t proc_type, frame_kind, entry;
  } items[] = {{1, 0, 1}, {2, 3, 1}, {9, 14, 1}, {9, 3, 0}, {4, 14, 0}};
  for (const auto& i : items) {
    ItemRecord item;
    item.set_process(i.proc_type, i.frame_kind);
    const sitm t = build(text, &item);
    EXPECT_EQ(t.entry_screen, i.entry) << int(i.proc_type) << "/" << int(i.frame_kind);
    EXPECT_EQ(t.text_flag, !i.entry);
  }

  // Other types: right alignment from the item's byte 194.
  ElementRecord number(8, 5);
  number.set("digits", 7).set("decimals", 2).text("edit_mask", "9999999.99").text("signed", "1");
  ItemRecord item;
  item.text("option_194", "1").text("option_57", "1");
  const sitm n = build(number, &item);
  EXPECT_EQ(n.justification, 2);
  EXPECT_EQ(n.is_signed, 1);
  EXPECT_EQ(n.blank_allowed, 1);
  ASSERT_TRUE(cv_cmpl(block, n, nullptr));
  EXPECT_EQ(block.num.right_aligned, 1);
  EXPECT_EQ(block.num.is_signed, 1);
  EXPECT_EQ(block.blank_allowed, 1);
  item.text("option_57", " ");
  EXPECT_EQ(build(number, &item).blank_allowed, 0);
}

TEST_F(ConversionBuild, NumbersDatesAndLogicCompileTheirAreas) {
  ElementRecord number(8, 5);
  number.set("digits", 7).set("decimals", 2).text("edit_mask", "9,999,999.99-");
  cnv block;
  ASSERT_TRUE(cv_cmpl(block, build(number), nullptr));
  EXPECT_EQ(block.rows, 1);
  EXPECT_EQ(block.columns, 13);
  EXPECT_EQ(block.num.kind, kNumPacked);
  EXPECT_EQ(block.num.int_digits, 7);
  EXPECT_EQ(block.num.decimals, 2);
  EXPECT_TRUE(cv_num_msk(block));

  ElementRecord date(7, 8);
  date.set("digits", 8).set("decimals", 5).text("edit_mask", "08070605").text("display_mask", "06/05/8877");
  ItemRecord entry;
  entry.set_process(1, 0);
  ASSERT_TRUE(cv_cmpl(block, build(date, &entry), nullptr));
  EXPECT_EQ(block.rows, 1);
  EXPECT_EQ(block.columns, 10);
  EXPECT_EQ(block.date.hi, 8);
  EXPECT_EQ(block.date.lo, 5);
  EXPECT_EQ(block.date.fixed_width, 1);
  EXPECT_EQ(std::string(block.date.display_mask, block.date.display_mask_len), "~6Z/~5Z/~8B~7B");

  std::memcpy(ctl.language, "01", 2);
  std::memcpy(ctl.yes_no, "jJnN", 4);
  ASSERT_TRUE(cv_cmpl(block, build(ElementRecord(11, 1)), nullptr));
  EXPECT_EQ(block.rows, 1);
  EXPECT_EQ(block.columns, 1);
  EXPECT_EQ(std::string(block.logic.language, 2), "01");
  EXPECT_EQ(std::string(block.logic.yes_no, 4), "jJnN");
}

TEST_F(ConversionBuild, BlocksThatCannotBeBuiltLeaveAStatus) {
  const struct {
    const char* what;
    ElementRecord element;
    ItemRecord item;
    uint32_t status;
  } cases[] = {
      {"type 13", ElementRecord(13, 10), ItemRecord(), kCnvStatusNoConversion},
      {"type 0", ElementRecord(0, 10), ItemRecord(), kCnvStatusNoConversion},
      {"type 16", ElementRecord(16, 10), ItemRecord(), kCnvStatusNoConversion},
      {"display of 65536", ElementRecord(1, 100), ItemRecord(1, 256, 256), kCnvStatusNoConversion},
      {"display of 90000", ElementRecord(1, 100), ItemRecord(1, 300, 300), kCnvStatusNoConversion},
      {"3-byte binary", ElementRecord(5, 3).text("edit_mask", "99999"), ItemRecord(), kCnvStatusBadNumType},
      {"bad numeric mask", ElementRecord(8, 5).set("digits", 7).text("edit_mask", "99,99"), ItemRecord(),
       kCnvStatusBadNumMask},
      {"date mask of nothing", ElementRecord(7, 8).set("digits", 8).set("decimals", 5).text("edit_mask", "0201"),
       ItemRecord(), kCnvStatusBadDateMask},
      // Rows and columns whose product overflows 64 bits (and wrapped to a
      // display of 1 before).
      {"display of 2^64 - 2^33 + 1", ElementRecord(1, 100), ItemRecord(1, 0xFFFFFFFF, 0xFFFFFFFF),
       kCnvStatusNoConversion},
      {"65536 rows of 1", ElementRecord(1, 100), ItemRecord(1, 65536, 1), kCnvStatusNoConversion},
      // A token number is stored in 1, 2 or 4 bytes (a 4-byte store went
      // past a field of 0 or 3).
      {"token number in 3 bytes", ElementRecord(5, 3).set("token_len", 12).text("ref_name", "COLOURS"), ItemRecord(),
       kCnvStatusBadNumType},
      {"token number in 0 bytes", ElementRecord(5, 0).set("token_len", 12).text("ref_name", "COLOURS"), ItemRecord(),
       kCnvStatusBadNumType},
  };
  for (const auto& c : cases) {
    cnv block;
    sitm s;
    ASSERT_TRUE(cv_bld_sitm(s, c.element.data(), c.item.data(), "APP", "01"));
    EXPECT_FALSE(cv_cmpl(block, s, nullptr)) << c.what;
    EXPECT_EQ(block.status, c.status) << c.what;
  }
  // The largest display a block can describe, and token numbers of each
  // length that holds one.
  cnv block;
  const ItemRecord largest(1, 255, 257);
  ASSERT_TRUE(cv_cmpl(block, build(ElementRecord(1, 100), &largest), nullptr));
  EXPECT_EQ(block.display_size, 65535);
  for (uint16_t length : {1, 2, 4, 6}) {
    ElementRecord coded(5, length);
    coded.set("token_len", 12).text("ref_name", "COLOURS");
    EXPECT_TRUE(cv_cmpl(block, build(coded), nullptr)) << length;
  }
}

TEST_F(ConversionBuild, StoredImageHoldsReferencesAndTheTypeArea) {
  ElementRecord number(8, 5);
  number.set("digits", 7).set("decimals", 2).text("edit_mask", "9,999,999.99-");
  cnv block;
  ASSERT_TRUE(cv_cmpl(block, build(number), nullptr));
  uint8_t value[5] = {};
  block.value = value;
  block.refs = {0x11223344, 7, 65001, 42};
  block.text_zero_blank = 1;
  block.change = kCnvChangeCheck;
  uint8_t image[kCnvImageSize];
  cnv_store(block, image);
  EXPECT_EQ(get_u32(image, 0), 0x11223344u);  // a reference, never the address
  EXPECT_EQ(get_u32(image, 4), 7u);
  EXPECT_EQ(get_u32(image, 8), 65001u);
  EXPECT_EQ(get_u32(image, 20), 42u);
  EXPECT_EQ(image[12], 1);
  EXPECT_EQ(image[15], 0);
  EXPECT_EQ(get_u16(image, 16), 5);
  EXPECT_EQ(image[18], 8);
  EXPECT_EQ(get_i32(image, 24), 1);
  EXPECT_EQ(get_i32(image, 28), 13);
  EXPECT_EQ(get_u16(image, 32), 13);
  EXPECT_EQ(image[36], kNumPacked);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image) + 42, 13), "9,999,999.99-");
  EXPECT_EQ(image[102], 13);
  EXPECT_EQ(get_u32(image, 168), 1u);
  EXPECT_EQ(get_u32(image, 176), 13u);
  EXPECT_EQ(image[186], 1);
  EXPECT_EQ(image[187], 1);
  EXPECT_EQ(get_u32(image, 188), kCnvChangeCheck);
  cnv loaded;
  cnv_load(loaded, image);
  EXPECT_EQ(loaded.value, nullptr);
  EXPECT_EQ(loaded.refs.value, 0x11223344u);
  EXPECT_EQ(loaded.refs.display, 42u);
  EXPECT_EQ(std::memcmp(&loaded.num, &block.num, sizeof block.num), 0);
  EXPECT_EQ(loaded.display_size, 13);
  EXPECT_EQ(loaded.columns, 13);

  // An alpha block: its token data at their offsets.
  ElementRecord coded(5, 2);
  coded.set("token_len", 12).text("ref_name", "COLOURS").set("justification", 4);
  ASSERT_TRUE(cv_cmpl(block, build(coded, nullptr, "LIB"), nullptr));
  block.alpha.token_handle = 0x0102;
  cnv_store(block, image);
  EXPECT_EQ(image[38], kJustAsIs);  // justification codes are read for alpha elements only
  EXPECT_EQ(image[101], 1);
  EXPECT_EQ(get_u32(image, 104), 0x0102u);
  EXPECT_EQ(image[108], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image) + 109, 10), "LIBCOLOURS");
  cnv_load(loaded, image);
  EXPECT_EQ(loaded.alpha.token_handle, 0x0102u);
  EXPECT_EQ(std::string(loaded.alpha.domain, 7), "COLOURS");

  // A date block: the area is copied as it is.
  ElementRecord date(7, 8);
  date.set("digits", 8).set("decimals", 5).text("edit_mask", "08070605");
  ASSERT_TRUE(cv_cmpl(block, build(date), nullptr));
  cnv_store(block, image);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image) + 36, 12), "~8Z~7Z~6Z~5Z");
  EXPECT_EQ(image[162], 8);
  cnv_load(loaded, image);
  EXPECT_EQ(std::memcmp(&loaded.date, &block.date, sizeof block.date), 0);
}

// A stored image is outside input (compiled processes are files): one that
// no compile makes is refused when it is loaded, instead of steering the
// converters outside their buffers.
TEST_F(ConversionBuild, StoredImagesAreCheckedWhenLoaded) {
  ElementRecord date(7, 8);
  date.set("digits", 8).set("decimals", 5).text("edit_mask", "08070605");
  ElementRecord number(5, 4);
  number.set("digits", 7).set("decimals", 2).text("edit_mask", "99,999.99-");
  ElementRecord coded(5, 2);
  coded.set("token_len", 12).text("ref_name", "COLOURS");
  struct Source {
    const char* name;
    const ElementRecord* element;
  };
  const Source sources[] = {{"date", &date}, {"number", &number}, {"token", &coded}};
  uint8_t images[3][kCnvImageSize];
  for (int i = 0; i < 3; ++i) {
    cnv block;
    ASSERT_TRUE(cv_cmpl(block, build(*sources[i].element), nullptr)) << sources[i].name;
    cnv_store(block, images[i]);
    cnv loaded;
    EXPECT_TRUE(cnv_load(loaded, images[i])) << sources[i].name;
  }

  enum { kDate, kNumber, kToken };
  const struct {
    const char* what;
    int image;
    size_t offset;
    int width;
    uint32_t value;
  } damages[] = {
      {"storage mask of 61", kDate, 96, 1, 61},
      {"display mask of 200", kDate, 159, 1, 200},
      {"highest element 9", kDate, 162, 1, 9},
      {"lowest element 0", kDate, 163, 1, 0},
      {"highest below lowest", kDate, 162, 1, 4},
      {"binary date of 3 bytes", kDate, 16, 2, 3},
      {"negative rows", kDate, 24, 4, 0xFFFFFFFF},
      {"70000 columns", kDate, 28, 4, 70000},
      {"display size not rows x columns", kDate, 32, 2, 200},
      {"row stride below the columns", kDate, 176, 4, 3},
      {"address mode 4", kDate, 15, 1, 4},
      {"type 13", kDate, 18, 1, 13},
      {"type 0", kDate, 18, 1, 0},
      {"numeric kind 9", kNumber, 36, 1, 9},
      {"edit mask of 61", kNumber, 102, 1, 61},
      {"200 decimals", kNumber, 39, 1, 200},
      {"4-byte kind in 3 bytes", kNumber, 16, 2, 3},
      {"token number in 3 bytes", kToken, 16, 2, 3},
      {"token number in 0 bytes", kToken, 16, 2, 0},
      {"token text wider than the field", kToken, 172, 1, 1},
  };
  for (const auto& d : damages) {
    uint8_t image[kCnvImageSize];
    std::memcpy(image, images[d.image], sizeof image);
    if (d.width == 1) image[d.offset] = static_cast<uint8_t>(d.value);
    else if (d.width == 2) put_u16(image, d.offset, static_cast<uint16_t>(d.value));
    else put_u32(image, d.offset, d.value);
    cnv loaded;
    EXPECT_FALSE(cnv_load(loaded, image)) << d.what;
    EXPECT_EQ(loaded.status, kCnvStatusNoConversion) << d.what;
    EXPECT_EQ(loaded.data_type, 0) << d.what;
  }
  // A display whose rows lie so far apart that it spans 4 GB.
  uint8_t image[kCnvImageSize];
  std::memcpy(image, images[kDate], sizeof image);
  put_u32(image, 24, 65535);   // rows
  put_u32(image, 28, 1);       // columns
  put_u16(image, 32, 65535);   // display size
  put_u32(image, 176, 65535);  // row stride
  cnv loaded;
  EXPECT_FALSE(cnv_load(loaded, image));
  put_u32(image, 176, 256);    // 16 MB: the most
  EXPECT_TRUE(cnv_load(loaded, image));
  // A token group without a token kind still stores a token number.
  std::memcpy(image, images[kToken], sizeof image);
  image[108] = kCnvNoToken;
  put_u16(image, 16, 3);
  EXPECT_FALSE(cnv_load(loaded, image));
  // A number stored as text must be as long as the kind's stored form,
  // which its null value is compared in.
  std::memcpy(image, images[kNumber], sizeof image);
  image[115] = 1;
  put_u16(image, 16, 2);
  EXPECT_FALSE(cnv_load(loaded, image));
  put_u16(image, 16, 12);
  EXPECT_TRUE(cnv_load(loaded, image));
}

}  // namespace
}  // namespace vorn::test
