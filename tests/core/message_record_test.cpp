// The one record of message files, as its writers make it and its readers
// take it apart.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/message_record.h"

namespace vorn::test {
namespace {

TEST(MessageRecord, WrittenAndReadBack) {
  const std::vector<uint8_t> tail = {0xAA, 0xBB};
  const std::vector<uint8_t> r = encode_message_record(0x01020304, 3, "FILE NOT FOUND", tail);
  // The bytes as they lie in the file: key, kind, text length, text, tail.
  ASSERT_EQ(r.size(), 8u + 14 + 2);
  EXPECT_EQ(get_u32(r.data(), 0), 0x01020304u);
  EXPECT_EQ(get_u16(r.data(), 4), 3);
  EXPECT_EQ(get_u16(r.data(), 6), 14);
  EXPECT_EQ(std::string(r.begin() + 8, r.begin() + 22), "FILE NOT FOUND");
  const std::optional<MessageRecord> m = decode_message_record(r);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->seq_key, 0x01020304u);
  EXPECT_EQ(m->kind, 3);
  EXPECT_EQ(m->text, "FILE NOT FOUND");
  EXPECT_EQ(std::vector<uint8_t>(m->tail.begin(), m->tail.end()), tail);
  EXPECT_TRUE(m->whole);
}

// What a reader meets in a record it did not write: too short for the
// head, a text length past the record's end (cut there, and said so).
TEST(MessageRecord, DamagedRecords) {
  const std::vector<uint8_t> r = encode_message_record(5, 1, "WARNING - LOW");
  EXPECT_FALSE(decode_message_record(std::span(r).first(7)));
  const std::optional<MessageRecord> cut = decode_message_record(std::span(r).first(12));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->text, "WARN");
  EXPECT_FALSE(cut->whole);
  EXPECT_TRUE(cut->tail.empty());
  const std::optional<MessageRecord> empty = decode_message_record(std::span(r).first(8));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->text, "");
  EXPECT_FALSE(empty->whole);
}

// A record's length is a u16: a longer text is cut so that text and tail
// fit, and a file for the longest text is as wide as a record can be.
TEST(MessageRecord, TheLongestRecord) {
  const std::string text(70000, 'x');
  const std::vector<uint8_t> tail(10, 0);
  const std::vector<uint8_t> r = encode_message_record(1, 2, text, tail);
  EXPECT_EQ(r.size(), 0xFFFFu);
  const std::optional<MessageRecord> m = decode_message_record(r);
  ASSERT_TRUE(m && m->whole);
  EXPECT_EQ(m->text.size(), kMessageTextMax - tail.size());
  EXPECT_EQ(m->tail.size(), tail.size());
  EXPECT_EQ(message_record_width(kProcessMessageText), kProcessMessageText + 8);
  EXPECT_EQ(message_record_width(0xFFFF), 0xFFFF);
}

}  // namespace
}  // namespace vorn::test
