#include "core/control_block.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core_hooks.h"
#include "support/test_env.h"

namespace vorn {
namespace {

std::string text(const char* p, size_t n) { return std::string(p, n); }

TEST(ControlBlock, DefaultsOfTheBlock) {
  unsetenv("VORN_PD_SIGNS");
  ctl_fill_defaults();
  const uint8_t minus_one[8] = {0, 0, 0, 0, 0, 0, 0, 0x1D};
  const uint8_t day[8] = {0, 0, 0, 0, 0x86, 0x40, 0x00, 0x0C};
  EXPECT_EQ(std::memcmp(ctl.pd_consts[kMinusOne].digits, minus_one, 8), 0);
  EXPECT_EQ(std::memcmp(ctl.pd_consts[kDayHundredths].digits, day, 8), 0);
  const uint8_t max[7] = {0, 0, 0x02, 0x14, 0x74, 0x83, 0x64};
  EXPECT_EQ(std::memcmp(ctl.pd_max, max, 7), 0);
  EXPECT_EQ(ctl.pd_max[7], 0x7C);
  EXPECT_EQ(ctl.pd_min[7], 0x8D);
  EXPECT_EQ(ctl.bin_consts[0].b32, -1);
  EXPECT_EQ(ctl.bin_consts[4].b8, 10);
  EXPECT_EQ(ctl.pow10[9], 1000000000u);
  EXPECT_EQ(ctl.cur_level, 1u);
  EXPECT_EQ(ctl.sys_level, 1u);
  EXPECT_EQ(text(ctl.labels[kLabelExactKey], 30), "EXACT KEY REQ'D" + std::string(15, ' '));
  EXPECT_EQ(ctl.label_lens[0], 6);
  EXPECT_EQ(ctl.label_lens[1], 7);
  EXPECT_EQ(ctl.label_lens[2], 5);
  EXPECT_EQ(text(ctl.date_mask, 22), "0807-06-05 04:03:02.01");
  EXPECT_EQ(text(ctl.or_text, 3), "OR ");
  EXPECT_EQ(text(ctl.weekday_names[3], 10), "WEDNESDAY ");
  EXPECT_EQ(ctl.weekday_name_lens[3], 9);
  EXPECT_EQ(ctl.month_name_lens[9], 9);
  EXPECT_EQ(text(ctl.month_abbrevs[12], 3), "DEC");
}

TEST(ControlBlock, CharacterClasses) {
  ctl_fill_defaults();
  struct Case {
    int code;
    int cls;
  } cases[] = {{0, 0}, {' ', 1}, {'!', 2}, {'~', 2}, {'0', 3}, {'9', 3}, {'_', 4},
               {182, 5}, {0x7F, 0}, {0xA0, 0}, {0xA1, 2}, {0xFE, 2}, {0xFF, 0}};
  for (const Case& c : cases) EXPECT_EQ(ctl.char_class[c.code], c.cls) << c.code;
}

TEST(ControlBlock, SignNibblesFromTheEnvironment) {
  struct Case {
    const char* value;
    uint8_t pos, neg;
    bool warns;
  } cases[] = {
      {"FB", 0xF, 0xB, false}, {"fb", 0xF, 0xB, false}, {"cD", 0xC, 0xD, false},
      {"FF", 0xC, 0xD, true},  {"GZ", 0xC, 0xD, true},  {"F", 0xC, 0xD, true},
      {"19", 0xC, 0xD, true},  {"FBX", 0xC, 0xD, true}, {"", 0xC, 0xD, true},
  };
  for (const Case& c : cases) {
    setenv("VORN_PD_SIGNS", c.value, 1);
    ::testing::internal::CaptureStderr();
    ctl_fill_defaults();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(pd_positive_nibble(), c.pos) << c.value;
    EXPECT_EQ(pd_negative_nibble(), c.neg) << c.value;
    EXPECT_EQ(ctl.pd_consts[kOne].digits[7], 0x10 | c.pos) << c.value;
    EXPECT_EQ(ctl.pd_consts[kZero].digits[7], c.pos) << c.value;
    EXPECT_EQ(!err.empty(), c.warns) << c.value;
  }
  unsetenv("VORN_PD_SIGNS");
}

TEST(ControlBlock, OsInitKeepsTheArgumentsAndStopsOnAFileManagerFailure) {
  test::TempDataRoot root;
  char prog[] = "/opt/vorn/vorn";
  char arg[] = "-p=MENU";
  char* argv[] = {prog, arg, nullptr};
  core_hooks.fm_init = [] { return true; };
  ASSERT_TRUE(os_init(2, argv));
  EXPECT_EQ(ctl.arg_count, 2);
  EXPECT_EQ(ctl.arg_vector, argv);
  EXPECT_EQ(std::string(ctl.data_path.text, ctl.data_path.len), root.path());

  core_hooks.fm_init = [] { return false; };
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(os_init(2, argv));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Fatal Initialization Error - Unable to initialize the Generic File Handler\n");
  core_hooks = CoreHooks{};
}

TEST(ControlBlock, DataRootDefaultsBesideTheProgram) {
  unsetenv("VORNPATH");
  char prog[] = "/opt/vorn/bin/vorn";
  char* argv[] = {prog, nullptr};
  ASSERT_TRUE(os_init(1, argv));
  EXPECT_EQ(std::string(ctl.data_path.text, ctl.data_path.len), "/opt/vorn/bin/data");
}

}  // namespace
}  // namespace vorn
