// The two-level message log: counting, sequence numbers, highest kind, and
// the application a design file's messages are logged under.
#include <cstring>

#include "dictionary/message_log.h"
#include "dictionary_fixture.h"

namespace vorn::test {
namespace {

// The identity of ORDERS in DB1 as db_put_msg takes it. A targ that is not empty needs at least
// three characters, because three bytes are copied from it; it also sets the target version to 07.
// The comma keeps both copies under the one if.
std::array<uint8_t, kFdbIdentitySize> identity(const std::string& appl, const std::string& targ) {
  fdb fd;
  fd_name_db(fd, "DB1", appl, "00", "ORDERS", kDirData);
  if (!targ.empty()) std::memcpy(fd.targ_appl, targ.data(), 3), std::memcpy(fd.targ_ver, "07", 2);
  std::array<uint8_t, kFdbIdentitySize> id;
  fd_identity(fd, id);
  return id;
}

class MessageLogTest : public DictionaryTest {};

TEST_F(MessageLogTest, MessagesAreCountedInOrderAndRaiseTheHighestKind) {
  const auto id = identity("XYZ", "");
  // Application in 3 bytes, version in 2 and name in 8 padded with blanks. It has to spell the
  // same file as id, or the messages below would find no first-level record.
  const uint8_t key[13] = {'X', 'Y', 'Z', '0', '0', 'O', 'R', 'D', 'E', 'R', 'S', ' ', ' '};
  ASSERT_TRUE(start_log_entry(msg1, key, "DB1", "TEST"));
  // An error (kind 2), then a warning (kind 1), then a plain message.
  for (uint32_t message : {100250u, 100045u, 730u}) db_put_msg(message, id, msg1, msg2);

  const auto lines = log();
  ASSERT_EQ(lines.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i].seq, i + 1);
  EXPECT_EQ(lines[0].msg_no, 0u) << "the maintenance routines leave the number 0";
  EXPECT_EQ(lines[0].kind, 2);
  EXPECT_EQ(lines[1].kind, 1);
  EXPECT_NE(lines[0].text.find("RECORD definition"), std::string::npos) << lines[0].text;
  const auto first = first_level();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(get_uint(first[0].data(), kDbMsg1.field("count")), 3u);
  EXPECT_EQ(get_uint(first[0].data(), kDbMsg1.field("highest_kind")), 2u) << "a later warning keeps the error";
  EXPECT_EQ(text_at(first[0], kDbMsg1.field("db")), "DB1");
  const auto raw = read_all(msg2, kDbMsg2.size);
  EXPECT_EQ(text_at(raw[0], kDbMsg2.field("db")), "DB1");
  EXPECT_EQ(text_at(raw[0], kDbMsg2.field("blanks")), "");
}

TEST_F(MessageLogTest, ADesignFileIsLoggedUnderItsTargetApplication) {
  // The entry is opened under the target, XYZ version 07 as identity() sets it, not under 0AD.
  const uint8_t key[13] = {'X', 'Y', 'Z', '0', '7', 'O', 'R', 'D', 'E', 'R', 'S', ' ', ' '};
  ASSERT_TRUE(start_log_entry(msg1, key, "DB1", "TEST"));
  db_put_msg(100250, identity("0AD", "XYZ"), msg1, msg2);
  const auto raw = read_all(msg2, kDbMsg2.size);
  ASSERT_EQ(raw.size(), 1u);
  // The record begins with the 13 bytes of the entry's key: XYZ and 07 come from the target
  // fields, ORDERS from the name.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw[0].data()), 13), "XYZ07ORDERS  ");
}

TEST_F(MessageLogTest, AMissingFirstLevelRecordIsAnInternalErrorAndLogsNothing) {
  // No start_log_entry comes before this call, so there is no record to count in.
  db_put_msg(100250, identity("XYZ", ""), msg1, msg2);
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(reported("Bad first level message read ")) << reports.count();
}

TEST_F(MessageLogTest, ASecondEntryForTheSameNameCountsOn) {
  const uint8_t key[13] = {'X', 'Y', 'Z', '0', '0', 'O', 'R', 'D', 'E', 'R', 'S', ' ', ' '};
  ASSERT_TRUE(start_log_entry(msg1, key, "DB1", "TEST"));
  db_put_msg(100250, identity("XYZ", ""), msg1, msg2);
  // A second call of a routine on the same log finds the record there.
  EXPECT_TRUE(start_log_entry(msg1, key, "DB1", "TEST"));
  db_put_msg(100250, identity("XYZ", ""), msg1, msg2);
  // Number 2 shows that the second start_log_entry kept the count; a fresh record would have made
  // this message number 1 again.
  EXPECT_EQ(log().back().seq, 2u);
  EXPECT_EQ(reports.count(), 0u);
}

}  // namespace
}  // namespace vorn::test
