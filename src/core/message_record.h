// One record of a message file: the message lists a process gathers and a
// screen shows (la_create_fi, la_add_msg, la_show_msg, the window manager's
// message line) and the warnings and errors the interpreter adds to a
// process (add_wrn_err) are the same files, so they share one record:
//
//   offset 0  u32  the sequence key the message is filed under (key 1 of a
//                  message file, ascending, no duplicates)
//   offset 4  u16  kind: 1 warning, 2 and 3 error, any other plain text
//                  (key 2, descending)
//   offset 6  u16  n, the length of the text
//   offset 8  n    the text: the message translated in the user's language
//                  with its parameters put in (trailing blanks dropped by
//                  add_wrn_err); a caller's own bytes may follow it
//
// A message file is made for texts of at most a given length; its record
// width is that length plus the 8 bytes before the text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/record_layout.h"

namespace vorn {

inline constexpr FieldLayout kMessageRecordFields[] = {
    {"seq_key", 0, 4, FieldKind::uint_le},
    {"kind", 4, 2, FieldKind::uint_le},
    {"text_len", 6, 2, FieldKind::uint_le},
};
// The part of a message record before its text.
inline constexpr RecordLayout kMessageRecordHead{"MESSAGE RECORD", 8, kMessageRecordFields};
static_assert(kMessageRecordHead.valid());

// The longest text (with what follows it) one record can carry: a record's
// length is a u16.
constexpr uint16_t kMessageTextMax = 0xFFFF - kMessageRecordHead.size;
// The longest text a process's message file is made for: the maximum text
// length the process runtime gives la_create_fi.
constexpr uint16_t kProcessMessageText = 200;

// The record width of a message file for texts of at most max_text bytes.
constexpr uint16_t message_record_width(uint16_t max_text) {
  return static_cast<uint16_t>(max_text > kMessageTextMax ? 0xFFFF : max_text + kMessageRecordHead.size);
}

// A message record read back: the text (and what follows it) point into
// the record they were decoded from.
struct MessageRecord {
  uint32_t seq_key = 0;
  uint16_t kind = 0;
  std::string_view text;
  std::span<const uint8_t> tail;
  // False when the text length reached past the record: the text is then
  // cut at the record's end.
  bool whole = true;
};

// The record {seq_key, kind, text length, text, tail}. The text is cut so
// that text and tail fit the u16 length of a record.
std::vector<uint8_t> encode_message_record(uint32_t seq_key, uint16_t kind, std::string_view text,
                                           std::span<const uint8_t> tail = {});
// The record's fields; none when it is shorter than the 8 bytes before the
// text.
std::optional<MessageRecord> decode_message_record(std::span<const uint8_t> record);

}  // namespace vorn
