// The token cache against TOKEN files served by a stand-in of the native
// driver (memory files that count their opens).
#include "session/token_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conversion_test_support.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/system_files.h"
#include "files/driver_interface/file_blocks.h"

namespace vorn::test {
namespace {

// Physical opens of TOKEN files.
int token_opens = 0;

fms_vector counting_native() {
  mm_fill_vector();
  fms_vector v = mm_vector;
  v.fms_open = [](arb* access, STRM* stream) {
    // The logical name of the file (after its 13 bytes of owner, version
    // and database).
    if (std::memcmp(stream->file->lfn + 13, "TOKEN   ", 8) == 0) ++token_opens;
    return mm_phys_open(access, stream);
  };
  return v;
}
const fms_vector native = counting_native();

class TokenCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // The TOKEN file of "0LA": two domains of kind 0 and one of kind 1.
    write_token_file("0LA", {token_record(0, "COLOUR", 1, "RED"), token_record(0, "COLOUR", 2, "GREEN"),
                             token_record(0, "COLOUR", 3, "BLUE"), token_record(0, "SIZE", 1, "SMALL"),
                             token_record(0, "SIZE", 2, "LARGE"), token_record(1, "COLOUR", 7, "CRIMSON")});
    token_opens = 0;
  }

  static std::string text_of(const token_entry* e) {
    std::string s(e->text, kTokenTextLen);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  CapturedReports reports;
  ConversionEngine engine{&native};
};

TEST_F(TokenCache, LooksUpByNumberAndByText) {
  const uint16_t colour = cv_load_token("0LA", "00", 0, "COLOUR                ");
  ASSERT_EQ(reports.texts(), std::vector<std::string>{});
  ASSERT_EQ(colour, 1);

  const token_entry* e = cv_token_text(colour, nullptr, 2, true);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->handle, colour);
  EXPECT_EQ(e->number, 2);
  EXPECT_EQ(text_of(e), "GREEN");
  EXPECT_EQ(cv_token_text(colour, nullptr, 7, true), nullptr);  // a number of the kind-1 domain

  e = cv_token_text(colour, "BLUE", 4, true);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 3);
  EXPECT_EQ(cv_token_text(colour, "BLU", 3, true), nullptr);
  EXPECT_EQ(cv_token_text(colour, "SMALL", 5, true), nullptr);  // another domain's text

  // Without exact: the first text of the group at or after the one typed.
  e = cv_token_text(colour, "GR", 2, false);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 2);
  EXPECT_EQ(text_of(e), "GREEN");
  // Past the group's last text (the next record belongs to another group).
  e = cv_token_text(colour, "ZZZ", 3, false);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, kNoTokenNumber);
  EXPECT_EQ(text_of(e), "");

  // No token: a blank text and the number -1 answer each other.
  e = cv_token_text(colour, "     ", 5, true);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, kNoTokenNumber);
  e = cv_token_text(colour, nullptr, kNoTokenNumber, true);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(text_of(e), "");

  // The kind is part of the group.
  const uint16_t crimson = cv_load_token("0LA", "00", 1, "COLOUR                ");
  EXPECT_EQ(crimson, 2);
  e = cv_token_text(crimson, nullptr, 7, true);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(text_of(e), "CRIMSON");
  EXPECT_EQ(cv_token_text(crimson, "RED", 3, true), nullptr);
}

TEST_F(TokenCache, GroupsAreLoadedOnceAndTheFileStaysOpen) {
  const uint16_t colour = cv_load_token("0LA", "00", 0, "COLOUR                ");
  EXPECT_EQ(token_opens, 1);
  // Again: the same handle, from the cache.
  EXPECT_EQ(cv_load_token("0LA", "00", 0, "COLOUR                "), colour);
  // "-" is "0LA", and a system application's version is "00".
  EXPECT_EQ(cv_load_token("-  ", "07", 0, "COLOUR                "), colour);
  // Another domain of the same application: a new handle, no new open.
  const uint16_t size = cv_load_token("0LA", "00", 0, "SIZE                  ");
  EXPECT_EQ(size, colour + 1);
  EXPECT_EQ(token_opens, 1);
  const token_entry* e = cv_token_text(size, "LARGE", 5, true);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 2);

  // Clearing closes the file but keeps the groups.
  cv_clr_token();
  EXPECT_EQ(cv_load_token("0LA", "00", 0, "SIZE                  "), size);
  EXPECT_EQ(token_opens, 1);
  EXPECT_EQ(cv_load_token("0LA", "00", 1, "COLOUR                "), size + 1);
  EXPECT_EQ(token_opens, 2);
  // A domain without records is a group too, and an empty one.
  const uint16_t empty = cv_load_token("0LA", "00", 0, "SHAPE                 ");
  EXPECT_EQ(empty, size + 2);
  EXPECT_EQ(cv_token_text(empty, nullptr, 1, true), nullptr);
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(TokenCache, AFileThatCannotBeOpenedGivesNoGroup) {
  const uint16_t colour = cv_load_token("0LA", "00", 0, "COLOUR                ");
  // "TST" has no TOKEN file (nor a directory entry for one).
  EXPECT_EQ(cv_load_token("TST", "01", 0, "COLOUR                "), 0);
  ASSERT_GE(reports.count(), 1u);
  EXPECT_TRUE(reports.texts().back().starts_with("cv_load_token() - Bad TOKEN file open ")) << reports.texts().back();
  // Look-ups in no group find nothing.
  EXPECT_EQ(cv_token_text(0, nullptr, 1, true), nullptr);
  EXPECT_EQ(cv_token_text(0, "RED", 3, true), nullptr);
  EXPECT_EQ(cv_token_text(0, "RED", 3, false)->number, kNoTokenNumber);
  // The file open before stays open and in use.
  EXPECT_EQ(cv_load_token("0LA", "00", 0, "SIZE                  "), colour + 1);
  EXPECT_EQ(token_opens, 1);
}

TEST_F(TokenCache, BlocksOfTokenElementsLoadTheirGroup) {
  ElementRecord e(5, 2);
  e.set("token_len", 10).text("ref_name", "SIZE");
  cnv block;
  ASSERT_TRUE(cv_get_cnv(block, e.data(), "-  ", "00"));
  EXPECT_EQ(block.alpha.token_handle, 1u);
  EXPECT_EQ(block.columns, 10);
  ASSERT_TRUE(cv_get_cnv(block, e.data(), "0LA", "00"));
  EXPECT_EQ(block.alpha.token_handle, 1u);
  ASSERT_NE(cv_token_text(static_cast<uint16_t>(block.alpha.token_handle), nullptr, 1, true), nullptr);
}

}  // namespace
}  // namespace vorn::test
