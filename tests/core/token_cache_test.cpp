// The token cache against TOKEN files served by a stand-in of the native
// driver (memory files that count their opens).
#include "core/token_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conversion_test_support.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/system_files.h"
#include "files/file_blocks.h"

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

std::vector<uint8_t> token(uint8_t kind, const std::string& domain, uint32_t number, const std::string& text) {
  std::vector<uint8_t> rec(kToken.size, ' ');
  put_uint(rec.data(), kToken.field("key_byte"), kind);
  put_text(rec.data(), kToken.field("domain"), domain);
  put_uint(rec.data(), kToken.field("token_no"), number);
  put_text(rec.data(), kToken.field("text"), text);
  return rec;
}

class TokenCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // The design dictionary names the TOKEN design file with its stamp.
    std::vector<uint8_t> file_record(kFile.size, 0);
    put_text(file_record.data(), kFile.field("name"), "TOKEN");
    put_uint(file_record.data(), kFile.field("struct_stamp").at(0), kStamp[0]);
    put_uint(file_record.data(), kFile.field("struct_stamp").at(1), kStamp[1]);
    write_design_file(fd_file, "0AD", {file_record});
    // The TOKEN file of "0LA": two domains of kind 0 and one of kind 1.
    write_token_file("0LA", {token(0, "COLOUR", 1, "RED"), token(0, "COLOUR", 2, "GREEN"),
                             token(0, "COLOUR", 3, "BLUE"), token(0, "SIZE", 1, "SMALL"),
                             token(0, "SIZE", 2, "LARGE"), token(1, "COLOUR", 7, "CRIMSON")});
    token_opens = 0;
  }

  using DesignBuilder = bool (*)(fdb&, KeyArray, SegArray, std::string_view, std::string_view);
  static constexpr uint32_t kStamp[2] = {0x0A0B0C0D, 0x01020304};

  void write_token_file(const char* appl, const std::vector<std::vector<uint8_t>>& records) {
    write_design_file(fd_token, appl, records);
  }
  // Creates a design file of the application with the records given.
  void write_design_file(DesignBuilder build, const char* appl, const std::vector<std::vector<uint8_t>>& records) {
    fdb fd;
    kdb keys[kMaxSysKeys];
    key_seg segs[kMaxSysSegs];
    ASSERT_TRUE(build(fd, KeyArray(keys), SegArray(segs), appl, "00"));
    fd.stamp[0] = kStamp[0];
    fd.stamp[1] = kStamp[1];
    ASSERT_TRUE(fm_create(fd, ctl.sys_level, 0, 0x1882, 15, 15)) << fd.status;
    for (auto rec : records) {
      fd.arb->record = rec.data();
      fd.arb->buffer_size = static_cast<uint16_t>(rec.size());
      fd.arb->record_length = static_cast<uint16_t>(rec.size());
      fd.arb->mode = 0;
      ASSERT_TRUE(record_calls.write(fd.arb)) << fd.arb->status;
    }
    fd.arb->record = nullptr;
    ASSERT_TRUE(fm_close(fd.arb, 0));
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
