// Adds, rewrites and deletes with three indexes: every index stays in step,
// and whatever an index refuses is put back everywhere.
#include <filesystem>

#include "files/btree/btree.h"
#include "record_file_fixture.h"

namespace vorn::test {
namespace {

// Records "AnnnBnnnCnnn..." with indexes 0, 1, 2 on bytes 0-3, 4-7, 8-11.
class RecordFileUpdate : public RecordFileTest {
 protected:
  void SetUp() override {
    RecordFileTest::SetUp();
    open_keyed();
  }
  void open_keyed(const std::vector<uint8_t>* null_record = nullptr) {
    ASSERT_LE(open(0, 0), kBrfNoFile);
    for (uint16_t i = 0; i < 3; ++i) {
      bt_keydef k = byte_key({{uint16_t(i * 4), 4}});
      // Index 1 leaves out records whose bytes 4-7 equal the null record's.
      const bool save = i == 1 && null_record;
      const uint16_t st = brf_add_key(access_, &k, true, save, save ? null_record->data() : nullptr,
                                      save ? uint32_t(null_record->size()) : 0);
      ASSERT_TRUE(st == kBrfOk || st == kBrfNewIndex) << st;
    }
    brf_slct_key(access_, 0);
  }
  // The whole-record key argument for index i holding text at its place.
  static std::vector<uint8_t> key_of(int index, const std::string& text) {
    std::vector<uint8_t> r(12, 0);
    std::copy(text.begin(), text.end(), r.begin() + index * 4);
    return r;
  }
  std::string found(int index, const std::string& text) {
    std::string out;
    const uint16_t st = find(index, key_of(index, text), &out);
    brf_slct_key(access_, 0);
    return st ? "#" + std::to_string(st) : out;
  }
  // Holds the record found through index 0.
  std::string hold_by_key(const std::string& a_key) {
    access_->flags |= kBrfLockNext | kBrfWait;
    return found(0, a_key);
  }
  void expect_sound_files() {
    close();
    const DataFileReport report = check_data_file(dat());
    EXPECT_EQ(report.error, "");
  }
};

TEST_F(RecordFileUpdate, AnAddRefusedByOneIndexLeavesNoKeyAnywhereAndFreesItsSpace) {
  ASSERT_EQ(add("A001B001C001one."), kBrfOk);
  // Index 1 takes its key first, index 2 refuses: index 1 gives it back.
  EXPECT_EQ(add("A002B002C001two."), kBrfDuplicate);
  EXPECT_EQ(found(0, "A002"), "#9");
  EXPECT_EQ(found(1, "B002"), "#9");
  EXPECT_EQ(found(2, "C001"), "A001B001C001one.");
  // The space went back on the free chains and is the next one used.
  const int64_t refused_at = 512 + 16 + 16;
  ASSERT_EQ(add("A003B003C003six."), kBrfOk);
  EXPECT_EQ(access_->last_seek, refused_at);
  EXPECT_EQ(found(1, "B003"), "A003B003C003six.");
  EXPECT_EQ(read_all().size(), 2u);
  expect_sound_files();
}

TEST_F(RecordFileUpdate, RecordsWithTheNullKeyStayOutOfTheIndexThatAsksForIt) {
  close();
  std::filesystem::remove(dat());
  std::filesystem::remove(key());
  const std::vector<uint8_t> null_record = bytes("....    ........");
  open_keyed(&null_record);
  ASSERT_EQ(add("A001    C001null"), kBrfOk);
  ASSERT_EQ(add("A002B002C002full"), kBrfOk);
  EXPECT_EQ(found(1, "    "), "#9");
  EXPECT_EQ(found(0, "A001"), "A001    C001null");
  EXPECT_EQ(read_number(0), "A001    C001null");
  // Key order of index 1 holds only the other record.
  brf_slct_key(access_, 1);
  EXPECT_EQ(read_all(), std::vector<std::string>{"A002B002C002full"});
  brf_slct_key(access_, 0);
  // A rewrite that gives it a key puts it in; a delete of a null-key record
  // takes nothing from that index.
  ASSERT_EQ(hold_by_key("A001"), "A001    C001null");
  ASSERT_EQ(brf_rewrite(access_, bytes("A001B001C001null").data(), 16), kBrfOk);
  EXPECT_EQ(found(1, "B001"), "A001B001C001null");
  ASSERT_EQ(hold_by_key("A002"), "A002B002C002full");
  ASSERT_EQ(brf_rewrite(access_, bytes("A002    C002full").data(), 16), kBrfOk);
  EXPECT_EQ(found(1, "B002"), "#9");
  ASSERT_EQ(hold_by_key("A002"), "A002    C002full");
  ASSERT_EQ(brf_delete(access_, bytes("A002    C002full").data()), kBrfOk);
  EXPECT_EQ(found(0, "A002"), "#9");
  expect_sound_files();
}

TEST_F(RecordFileUpdate, ARewriteRefusedByOneIndexPutsBackEveryIndexAndLeavesTheRecord) {
  ASSERT_EQ(add("A001B001C001one."), kBrfOk);
  ASSERT_EQ(add("A002B002C002two."), kBrfOk);
  ASSERT_EQ(hold_by_key("A001"), "A001B001C001one.");
  EXPECT_EQ(brf_rewrite(access_, bytes("A009B002C009one.").data(), 16), kBrfDuplicate);
  EXPECT_EQ(found(0, "A001"), "A001B001C001one.");
  EXPECT_EQ(found(0, "A009"), "#9");
  EXPECT_EQ(found(1, "B001"), "A001B001C001one.");
  EXPECT_EQ(found(2, "C009"), "#9");
  expect_sound_files();
}

TEST_F(RecordFileUpdate, AShorterRewriteIsPaddedWithTheImage) {
  // The image is shorter than the record: zeros beyond it.
  brf_set_pad_image(file_, bytes("....----....----###xy").data(), 19);
  ASSERT_EQ(add("A001B001C001DATA-TAIL"), kBrfOk);
  ASSERT_EQ(hold_by_key("A001"), "A001B001C001DATA-TAIL");
  ASSERT_EQ(brf_rewrite(access_, bytes("A001B001C001DA").data(), 14), kBrfOk);
  EXPECT_EQ(found(0, "A001"), std::string("A001B001C001DA--###\0\0", 21));
  // No image: zeros.
  brf_set_pad_image(file_, nullptr, 0);
  ASSERT_EQ(hold_by_key("A001").size(), 21u);
  ASSERT_EQ(brf_rewrite(access_, bytes("A001B001C001").data(), 12), kBrfOk);
  EXPECT_EQ(found(0, "A001"), std::string("A001B001C001") + std::string(9, '\0'));
  expect_sound_files();
}

TEST_F(RecordFileUpdate, ALongerRewriteMovesTheRecordWithItsKeys) {
  ASSERT_EQ(add("A001B001C001one."), kBrfOk);
  ASSERT_EQ(add("A002B002C002two."), kBrfOk);
  ASSERT_EQ(add("A003B003C003six."), kBrfOk);
  ASSERT_EQ(hold_by_key("A002"), "A002B002C002two.");
  const int64_t old_seek = access_->locked_seek;
  const std::string longer = "A002B222C002two, now a good deal longer";
  ASSERT_EQ(brf_rewrite(access_, bytes(longer).data(), uint32_t(longer.size())), kBrfOk);
  EXPECT_NE(access_->last_seek, old_seek);
  EXPECT_EQ(access_->cur_recno, 3);  // the hold now names the moved record
  EXPECT_EQ(access_->locked_seek, -1);
  EXPECT_EQ(found(0, "A002"), longer);
  EXPECT_EQ(found(1, "B222"), longer);
  EXPECT_EQ(found(1, "B002"), "#9");
  EXPECT_EQ(found(2, "C002"), longer);
  EXPECT_EQ(read_number(3), longer);
  EXPECT_EQ(read_number(1), "#16");
  for (int i = 0; i < 3; ++i) {
    brf_slct_key(access_, i);
    EXPECT_EQ(read_all().size(), 3u) << i;
  }
  // The old space is free and taken by the next record of its length.
  ASSERT_EQ(add("A004B004C004new."), kBrfOk);
  EXPECT_EQ(access_->last_seek, old_seek);
  expect_sound_files();
}

TEST_F(RecordFileUpdate, ALongerRewriteOfAFileWithoutIndexMovesToo) {
  close();
  path_ += "n";
  ASSERT_EQ(open(kBrfNoIndexFile, 0), kBrfNoFile);
  ASSERT_EQ(add("first"), kBrfOk);
  ASSERT_EQ(add("second"), kBrfOk);
  ASSERT_EQ(hold(0), kBrfOk);
  ASSERT_EQ(brf_rewrite(access_, bytes("first and longer").data(), 16), kBrfOk);
  EXPECT_EQ(read_all(), (std::vector<std::string>{"second", "first and longer"}));
  expect_sound_files();
}

TEST_F(RecordFileUpdate, ADeleteThatAnIndexRefusesPutsTheOtherKeysBack) {
  ASSERT_EQ(add("A001B001C001one."), kBrfOk);
  ASSERT_EQ(add("A002B002C002two."), kBrfOk);
  // Index 2 has lost record one's key behind the file's back.
  const std::vector<uint8_t> one = bytes("A001B001C001one.");
  access_->index->index = 2;
  ASSERT_EQ(in_change([&] { return bt_del(access_->index, one.data(), 512); }), kBtOk);
  brf_slct_key(access_, 0);

  CapturedReports reports;
  ASSERT_EQ(hold_by_key("A001"), "A001B001C001one.");
  EXPECT_EQ(brf_delete(access_, one.data()), kBrfNotFound);
  EXPECT_TRUE(reports.contains("key delete failed"));
  // Still live, and still found through every index that had it.
  EXPECT_EQ(found(0, "A001"), "A001B001C001one.");
  EXPECT_EQ(found(1, "B001"), "A001B001C001one.");
  EXPECT_EQ(read_number(0), "A001B001C001one.");
  EXPECT_EQ(access_->flags & kBrfLocked, 0u);
  expect_sound_files();
}

}  // namespace
}  // namespace vorn::test
