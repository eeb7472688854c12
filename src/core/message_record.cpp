/*
 * Packs a message into one byte record and reads it back. Encoding cuts the tail and text first,
 * so that the text length fits its two-byte field. Decoding refuses a record without a full head,
 * clips the stored text length to the bytes present and returns views, so the record's bytes must
 * outlive the decoded message.
 */
#include "core/message_record.h"

#include <algorithm>

namespace vorn {

namespace {

// Found when compiled: a batch run files and reads a message for every record.
constexpr const FieldLayout& kSeqKey = kMessageRecordHead.field("seq_key");
constexpr const FieldLayout& kKind = kMessageRecordHead.field("kind");
constexpr const FieldLayout& kTextLen = kMessageRecordHead.field("text_len");

}  // namespace

std::vector<uint8_t> encode_message_record(uint32_t seq_key, uint16_t kind, std::string_view text,
                                           std::span<const uint8_t> tail) {
  // The tail has priority and the text gets what is left: of 65535 - 8 = 65527 bytes, a 27-byte
  // tail leaves 65500 for the text.
  tail = tail.first(std::min<size_t>(tail.size(), kMessageTextMax));
  const size_t text_len = std::min(text.size(), kMessageTextMax - tail.size());
  std::vector<uint8_t> record;
  record.reserve(kMessageRecordHead.size + text_len + tail.size());
  record.resize(kMessageRecordHead.size, 0);
  put_uint(record.data(), kSeqKey, seq_key);
  put_uint(record.data(), kKind, kind);
  put_uint(record.data(), kTextLen, text_len);
  record.insert(record.end(), text.begin(), text.begin() + static_cast<ptrdiff_t>(text_len));
  record.insert(record.end(), tail.begin(), tail.end());
  return record;
}

std::optional<MessageRecord> decode_message_record(std::span<const uint8_t> record) {
  if (record.size() < kMessageRecordHead.size) return std::nullopt;
  MessageRecord m;
  m.seq_key = static_cast<uint32_t>(get_uint(record.data(), kSeqKey));
  m.kind = static_cast<uint16_t>(get_uint(record.data(), kKind));
  const size_t room = record.size() - kMessageRecordHead.size;
  const size_t text_len = get_uint(record.data(), kTextLen);
  // A stored length of 10 with room for 6 gives whole = false, a 6-byte text and an empty tail.
  m.whole = text_len <= room;
  const std::span<const uint8_t> after = record.subspan(kMessageRecordHead.size);
  m.text = std::string_view(reinterpret_cast<const char*>(after.data()), std::min(text_len, room));
  m.tail = after.subspan(m.text.size());
  return m;
}

}  // namespace vorn
