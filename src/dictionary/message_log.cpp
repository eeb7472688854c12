/*
 * Keeps a two-level message log in which a first-level record counts the messages that the
 * second-level records carry. start_log_entry has to come first, since log_message reads the
 * first-level record by key and gives up when that read fails. db_put_msg builds a second-level
 * record from a file's identity and passes it to log_message, which numbers it, adds the
 * translated text and updates both files.
 */
#include "dictionary/message_log.h"

#include <cstring>

#include "core/control_block.h"
#include "core/error_report.h"
#include "session/messages.h"
#include "dictionary/dictionary_context.h"
#include "files/status/file_status.h"

namespace vorn {

bool log_message(arb* msg1, arb* msg2, uint8_t* msg2_record, uint32_t message, const char* module) {
  uint8_t first[kDbMsg1.size];
  uint32_t status = dd_read(msg1, 0, msg2_record, kDbMsgKeyLength, first, sizeof first, true);
  if (status) {
    err_report(status, "Bad first level message read ", module, __LINE__);
    return false;
  }
  // The new count doubles as the sequence number, so the first message after a fresh entry gets 1.
  const uint32_t count = static_cast<uint32_t>(get_uint(first, kDbMsg1.field("count"))) + 1;
  put_uint(first, kDbMsg1.field("count"), count);
  put_uint(msg2_record, kDbMsg2.field("seq"), count);

  const FieldLayout& text = kDbMsg2.field("text");
  char* area = reinterpret_cast<char*>(msg2_record + text.offset);
  // Blanks the whole text area first, so that a short message leaves no earlier bytes behind it.
  std::memset(area, ' ', text.length);
  txt_desc dest{kDbMsgTextMax, area};
  uint16_t kind = 0;
  const uint32_t length = la_xlate(message, &dest, &kind);
  put_uint(msg2_record, kDbMsg2.field("kind"), kind);
  // The stored length is capped at the size of the text area: a returned length of 620 is recorded
  // as 500.
  put_uint(msg2_record, kDbMsg2.field("text_len"), length > kDbMsgTextMax ? kDbMsgTextMax : length);
  if (kind > get_uint(first, kDbMsg1.field("highest_kind"))) put_uint(first, kDbMsg1.field("highest_kind"), kind);

  if ((status = dd_rewrite(msg1, first, sizeof first))) {
    err_report(status, "Bad db_msg1 write ", module, __LINE__);
    return false;
  }
  if ((status = dd_write(msg2, msg2_record, kDbMsg2.size))) {
    err_report(status, "bad db_msg2 file write", module, __LINE__);
    return false;
  }
  return true;
}

void db_put_msg(uint32_t message, std::span<const uint8_t, kFdbIdentitySize> identity, arb* msg1, arb* msg2) {
  const uint8_t* id = identity.data();
  const auto at = [&](const char* name) { return id + kFdbImage.field(name).offset; };
  const bool design_file = std::memcmp(at("appl"), "0AD", 3) == 0;
  uint8_t record[kDbMsg2.size];
  // Text fields not filled below, such as the object name, stay blank; the sequence number, kind
  // and text length are overwritten in log_message.
  std::memset(record, ' ', sizeof record);
  std::memcpy(record + kDbMsg2.field("appl").offset, design_file ? at("targ_appl") : at("appl"), 3);
  std::memcpy(record + kDbMsg2.field("ver").offset, design_file ? at("targ_ver") : at("ver"), 2);
  std::memcpy(record + kDbMsg2.field("name").offset, at("name"), 8);
  std::memcpy(record + kDbMsg2.field("db").offset, at("db"), 3);
  put_uint(record, kDbMsg2.field("msg_no"), 0);
  // The result is dropped because log_message has already reported any failure.
  log_message(msg1, msg2, record, message, "DB");
}

bool start_log_entry(arb* msg1, const uint8_t* key13, const char* db3, const char* module) {
  uint8_t first[kDbMsg1.size] = {};
  std::memcpy(first, key13, kDbMsgKeyLength);
  std::memcpy(first + kDbMsg1.field("db").offset, db3, 3);
  const uint32_t status = dd_write(msg1, first, sizeof first);
  // A second call on the same log for the same name finds its record: the
  // new messages are counted on after the earlier ones.
  if (status == 0 || status == kFmDuplicateKey) return true;
  err_report(status, "Bad MSG1 read ", module, __LINE__);
  return false;
}

}  // namespace vorn
