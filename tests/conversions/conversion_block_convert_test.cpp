// Conversions through a block: numbers and dates both ways, the ways to the
// stored value (address modes), change detection, and the dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conversion_test_support.h"
#include "numeric_test_support.h"
#include "core/bytes.h"
#include "core/pool_memory.h"
#include "conversions/conversion_block.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

class ConversionConvert : public ::testing::Test {
 protected:
  void SetUp() override { use_language('.', ',', "$"); }

  CapturedReports reports;
  ConversionEngine engine;

  static cnv compiled(const ElementRecord& e) {
    sitm s;
    EXPECT_TRUE(cv_bld_sitm(s, e.data(), nullptr, "APP", "01"));
    cnv block;
    EXPECT_TRUE(cv_cmpl(block, s, nullptr)) << block.status;
    return block;
  }
  static cnv packed_amount() {
    ElementRecord e(8, 5);
    e.set("digits", 7).set("decimals", 2).text("edit_mask", "9,999,999.99-").text("signed", "1");
    return compiled(e);
  }
};

TEST_F(ConversionConvert, NumbersBothWays) {
  Field f(packed_amount());
  const struct {
    const char* typed;
    std::vector<uint8_t> packed;
    const char* shown;
  } cases[] = {
      {"1234.5", {0x00, 0x01, 0x23, 0x45, 0x0C}, "1,234.50     "},
      {"-7", {0x00, 0x00, 0x00, 0x70, 0x0D}, "7.00-        "},
      {"9,999,999.99", {0x99, 0x99, 0x99, 0x99, 0x9C}, "9,999,999.99 "},
  };
  for (const auto& c : cases) {
    f.type(c.typed);
    ASSERT_TRUE(cv_to_int(f.block)) << c.typed << " status " << f.block.status;
    EXPECT_EQ(f.stored, c.packed) << c.typed;
    ASSERT_TRUE(cv_to_ext(f.block)) << c.typed;
    EXPECT_EQ(f.shown(), c.shown);
    EXPECT_EQ(f.guard(), '#');
  }
  // Text that is no number leaves the stored value and a status.
  f.type("12a");
  EXPECT_FALSE(cv_to_int(f.block));
  EXPECT_EQ(f.block.status, kStatusNotNumber);
  EXPECT_EQ(f.stored, (std::vector<uint8_t>{0x99, 0x99, 0x99, 0x99, 0x9C}));

  // A 4-byte binary number.
  ElementRecord e(5, 4);
  e.set("digits", 5).set("decimals", 1).text("edit_mask", "99999.9").text("signed", "1");
  Field binary(compiled(e));
  binary.type("-1234.5");
  ASSERT_TRUE(cv_to_int(binary.block)) << binary.block.status;
  EXPECT_EQ(get_i32(binary.stored.data(), 0), -12345);
  ASSERT_TRUE(cv_to_ext(binary.block));
  EXPECT_EQ(binary.shown(), "-1234.5");  // the minus floats into a dropped position
}

// A value too wide for its display is shown as "?" and counts as a
// completed conversion for the callers that show what they get; a failure
// of another kind stays one.
TEST_F(ConversionConvert, AnOverflowIsACompletedConversion) {
  ElementRecord e(5, 4);
  e.set("digits", 6).set("decimals", 0).text("edit_mask", "9999");
  Field f(compiled(e));
  put_u32(f.stored.data(), 0, 123456);
  EXPECT_FALSE(cv_to_ext(f.block));
  EXPECT_TRUE(cv_to_ext_complete(f.block));
  EXPECT_EQ(f.block.status, kStatusNumOverflow);
  EXPECT_EQ(f.shown(), "????");
  put_u32(f.stored.data(), 0, 42);
  EXPECT_TRUE(cv_to_ext_complete(f.block));
  EXPECT_EQ(f.shown(), "42  ");
  // No stored value: "?" too, but a failure.
  f.block.address_mode = kCnvAddressNoValue;
  f.block.null_value = nullptr;
  EXPECT_FALSE(cv_to_ext_complete(f.block));
  EXPECT_EQ(f.block.status, kCnvStatusNoAddress);
}

TEST_F(ConversionConvert, DatesBothWays) {
  ElementRecord e(7, 8);
  e.set("digits", 8).set("decimals", 5).text("edit_mask", "08070605").text("display_mask", "06/05/8877");
  Field f(compiled(e));
  f.type("02/29/2024");
  ASSERT_TRUE(cv_to_int(f.block)) << f.block.status;
  EXPECT_EQ(get_i32(f.stored.data(), 0), 739311 - 370);
  f.type("");
  ASSERT_TRUE(cv_to_ext(f.block));
  EXPECT_EQ(f.shown(), "02/29/2024");
  f.type("02/30/2024");
  EXPECT_FALSE(cv_to_int(f.block));
  EXPECT_EQ(f.block.status, kCnvStatusDateConversion);
  EXPECT_EQ(get_i32(f.stored.data(), 0), 739311 - 370);

  // No value: the blank (null) date; value unknown: "?" in every place.
  f.block.null_value = f.stored.data();
  f.block.address_mode = kCnvAddressNoValue;
  ASSERT_TRUE(cv_to_ext(f.block));
  EXPECT_EQ(f.shown(), "          ");
  f.block.address_mode = kCnvAddressUnknown;
  EXPECT_FALSE(cv_to_ext(f.block));
  EXPECT_EQ(f.shown(), "??????????");
}

TEST_F(ConversionConvert, TheStoredValueByAddressMode) {
  Field f(packed_amount());
  uint8_t other[5] = {0x00, 0x00, 0x00, 0x42, 0x0C};
  uint8_t* other_ptr = other;
  uint8_t null_value[5] = {0x00, 0x00, 0x00, 0x00, 0x0C};

  EXPECT_EQ(cv_data_addr(f.block), f.stored.data());  // through the pointer at offset 0
  EXPECT_EQ(f.block.status, kCnvStatusNoAddress);
  f.block.value_indirect = 0;
  f.block.value = f.stored.data();
  EXPECT_EQ(cv_data_addr(f.block), f.stored.data());

  f.block.address_mode = kCnvAddressAlt;
  EXPECT_EQ(cv_data_addr(f.block), nullptr);  // no second address
  f.block.value_alt = other;
  EXPECT_EQ(cv_data_addr(f.block), other);
  f.block.value_alt = &other_ptr;
  f.block.alt_indirect = 1;
  EXPECT_EQ(cv_data_addr(f.block), other);
  ASSERT_TRUE(cv_to_ext(f.block));
  EXPECT_EQ(f.shown(), "4.20         ");
  // A successful conversion leaves the status of the address look-up.
  EXPECT_EQ(f.block.status, kCnvStatusNoAddress);

  f.block.address_mode = kCnvAddressNoValue;
  EXPECT_EQ(cv_data_addr(f.block), nullptr);
  f.block.null_value = null_value;
  EXPECT_EQ(cv_data_addr(f.block), null_value);
  ASSERT_TRUE(cv_to_ext(f.block));
  EXPECT_EQ(f.shown(), std::string(13, ' '));

  f.block.address_mode = kCnvAddressUnknown;
  EXPECT_EQ(cv_data_addr(f.block), nullptr);
}

TEST_F(ConversionConvert, WithoutAnAddressTheDisplayShowsQuestionMarks) {
  Field f(packed_amount());
  f.value = nullptr;  // the pointer the block reads through is empty
  f.type("12");
  EXPECT_FALSE(cv_to_ext(f.block));
  EXPECT_EQ(f.block.status, kCnvStatusNoAddress);
  EXPECT_EQ(f.shown(), std::string(13, '?'));
  EXPECT_EQ(f.guard(), '#');
  // Nothing is stored without an address either.
  f.type("12");
  EXPECT_FALSE(cv_to_int(f.block));
  EXPECT_EQ(f.block.status, kCnvStatusNoAddress);
  EXPECT_EQ(f.stored, std::vector<uint8_t>(5, 0));
  // A block without a display buffer is refused, with a report.
  f.block.display = nullptr;
  EXPECT_FALSE(cv_to_ext(f.block));
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"cv_to_ext() - no display buffer"});
}

TEST_F(ConversionConvert, ChangeDetection) {
  Field f(packed_amount());
  f.stored = {0x00, 0x00, 0x00, 0x12, 0x3C};
  f.type("old text");
  f.block.change = kCnvChangeCheck;
  ASSERT_TRUE(cv_to_ext(f.block));
  EXPECT_EQ(f.block.change, kCnvChanged);
  EXPECT_EQ(f.shown(), "1.23         ");
  f.block.change = kCnvChangeCheck;
  ASSERT_TRUE(cv_to_ext(f.block));
  EXPECT_EQ(f.block.change, kCnvUnchanged);
  // Without the request the word is left alone.
  f.block.change = 0;
  ASSERT_TRUE(cv_to_ext(f.block));
  EXPECT_EQ(f.block.change, 0u);
  // A failed conversion leaves the request as it was.
  f.value = nullptr;
  f.block.change = kCnvChangeCheck;
  EXPECT_FALSE(cv_to_ext(f.block));
  EXPECT_EQ(f.block.change, kCnvChangeCheck);

  // The compare buffer grows with the largest display.
  char* small = cv_compare_buffer(10);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(cv_compare_buffer(5), small);
  char* large = cv_compare_buffer(5000);
  ASSERT_NE(large, nullptr);
  std::memset(large, 'x', 5000);
  EXPECT_EQ(cv_compare_buffer(4000), large);
}

TEST_F(ConversionConvert, AlphaAndLogicGoToTheirConverters) {
  // cv_init fills the slots; an empty slot is no conversion.
  EXPECT_NE(alpha_logic_converters.alp_itoe, nullptr);
  EXPECT_NE(alpha_logic_converters.cv_log_etoi, nullptr);
  alpha_logic_converters = AlphaLogicConverters{};
  Field text(compiled(ElementRecord(2, 6)));
  EXPECT_FALSE(cv_to_ext(text.block));
  EXPECT_EQ(text.block.status, kCnvStatusUnknownType);
  EXPECT_FALSE(cv_to_int(text.block));
  EXPECT_EQ(text.block.status, kCnvStatusUnknownType);

  static int calls;
  calls = 0;
  alpha_logic_converters.alp_itoe = [](cnv&) { return ++calls, true; };
  alpha_logic_converters.alp_etoi = [](cnv&) { return calls += 10, true; };
  alpha_logic_converters.cv_log_itoe = [](cnv&) { return calls += 100, true; };
  alpha_logic_converters.cv_log_etoi = [](cnv&) { return calls += 1000, true; };
  EXPECT_TRUE(cv_to_ext(text.block));
  EXPECT_TRUE(cv_to_int(text.block));
  Field logic(compiled(ElementRecord(11, 1)));
  EXPECT_TRUE(cv_to_ext(logic.block));
  EXPECT_TRUE(cv_to_int(logic.block));
  EXPECT_EQ(calls, 1111);

  // A type without converter at conversion time.
  text.block.data_type = 13;
  EXPECT_FALSE(cv_to_ext(text.block));
  EXPECT_EQ(text.block.status, kCnvStatusUnknownType);
}

// A restart of the file manager (as a child session makes) resets the pool
// memory: the layer's buffers must not lie in the pools it freed. Blocks
// allocated after the restart (which take the heap memory the old pools
// gave back) keep their bytes while the buffers are written.
TEST_F(ConversionConvert, TheLayersBuffersSurviveARestartOfTheFileManager) {
  constexpr uint32_t kSize = 64;
  std::memset(cv_scratch_buffer(kSize), 'a', kSize);
  std::memset(cv_source_buffer(kSize), 'a', kSize);
  ASSERT_TRUE(fm_init());
  Pool* pool = mm_get_pool(nullptr, ctl.sys_level);
  for (int i = 0; i < 600; ++i) mm_free(mm_alloc(pool, kSize));  // past the pools' quarantine of frees
  std::vector<char*> blocks;
  for (int i = 0; i < 32; ++i) {
    blocks.push_back(static_cast<char*>(mm_alloc(pool, kSize)));
    std::memset(blocks.back(), 'x', kSize);
  }
  for (char* buffer : {cv_scratch_buffer(kSize), cv_source_buffer(kSize), cv_work_buffer(kSize),
                       cv_compare_buffer(kSize)}) {
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 'b', kSize);
  }
  for (char* block : blocks) EXPECT_EQ(std::string(block, kSize), std::string(kSize, 'x'));
  EXPECT_TRUE(mm_check_pools());
}

TEST_F(ConversionConvert, BlockOfAnElement) {
  ElementRecord e(8, 5);
  e.set("digits", 7).set("decimals", 2).text("edit_mask", "9,999,999.99-");
  cnv block;
  ASSERT_TRUE(cv_get_cnv(block, e.data(), "APP", "01"));
  EXPECT_EQ(block.columns, 13);
  EXPECT_EQ(reports.count(), 0u);
  EXPECT_FALSE(cv_get_cnv(block, ElementRecord(13, 4).data(), "APP", "01"));
  EXPECT_EQ(block.status, kCnvStatusNoConversion);
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"cv_get_cnv() - bad sitm"});
}

}  // namespace
}  // namespace vorn::test
