// Message work files: lists of messages a process gathers (la_create_fi,
// la_add_msg) and shows in a window (la_show_msg).
#include <algorithm>
#include <cstring>
#include <optional>

#include "core/bytes.h"
#include "core/error_report.h"
#include "core/message_record.h"
#include "core/record_buffer.h"
#include "session/messages.h"
#include "session/messages_internal.h"
#include "session/option_tokens.h"
#include "core/text_utils.h"
#include "files/driver_interface/file_blocks.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/memory/memory_file_driver.h"

namespace vorn {

namespace {


// Not owned: whoever installs a host must keep it alive until another one, or null, takes its
// place.
MessageWindowHost* g_window_host = nullptr;

}  // namespace

std::vector<uint8_t> la_fitting_record(const arb* file, uint32_t key, uint16_t kind, std::string_view text,
                                       std::span<const uint8_t> tail) {
  const size_t width = la_text_width(file);
  // The tail has precedence over the text. With a width of 100, a tail of 20 and a text of 90, the
  // text is cut to 80; a tail of 100 or more leaves no room for text.
  const size_t tail_len = std::min(tail.size(), width);
  return encode_message_record(key, kind, text.substr(0, std::min(text.size(), width - tail_len)),
                               tail.first(tail_len));
}

// Follows the links from the access block to the physical file and falls back on kMessageTextMax
// when one of them is null. With the 8-byte head, a record length of 108 gives a width of 100.
uint16_t la_text_width(const arb* file) {
  const STRM* stream = file && file->owner ? file->owner->current : nullptr;
  const pfb* physical = stream && stream->file ? stream->file->physical : nullptr;
  // Rejecting lengths up to that of the head also keeps the subtraction below from going under
  // zero.
  if (!physical || physical->record_length <= kMessageRecordHead.size) return kMessageTextMax;
  return static_cast<uint16_t>(physical->record_length - kMessageRecordHead.size);
}

bool la_add_msg(arb* file, uint32_t number, uint32_t key, std::span<const txt_desc* const> parms) {
  if (parms.size() > kMaxMsgParms) {
    sys_err("LA", __LINE__, "la_add_msg() - too many parameters");
    // Too many parameters are reported but do not end the call. The cut comes before the search
    // for nulls, so a null among the dropped ones does no harm.
    parms = parms.first(kMaxMsgParms);
  }
  const bool null_parm = std::find(parms.begin(), parms.end(), nullptr) != parms.end();
  if (!file || null_parm) {
    sys_err("LA", __LINE__, "la_add_msg() - bad arg");
    return false;
  }
  // A buffer of its own, apart from the one la_xlate reads into: the translated text may still
  // point there while this record is built.
  std::vector<uint8_t>& record = message_state().list_record;
  if (number != 0) {
    txt_desc text{};
    uint16_t kind = 0;
    // The null text pointer makes la_xlate hand back its own text, label included. An unknown
    // number yields the "Unable to translate message" text, so it is added to the list as a system
    // error and not refused.
    const uint32_t length = la_xlate(number, &text, &kind);
    if (length == 0) {
      sys_err("LA", __LINE__, "la_add_msg() - xlate failed");
      return false;
    }
    const std::string_view translated(text.text, length);
    // The substituted string is a temporary that lives until la_fitting_record returns, by which
    // time its characters have been copied into the record.
    record = la_fitting_record(file, key, kind,
                            parms.empty() ? std::string(translated) : substitute_parms(translated, parms), {});
  } else {
    // The caller prepared the record in the arb's buffer; its text length
    // must lie within the record, or the text would be read past its end.
    const std::optional<MessageRecord> prepared =
        file->record ? decode_message_record({file->record, file->record_length}) : std::nullopt;
    if (!prepared || !prepared->whole) {
      sys_err("LA", __LINE__, "la_add_msg() - message length invalid");
      return false;
    }
    const std::string_view text = prepared->text;
    // Kind and tail are carried over from the prepared record, while its sequence key gives way to
    // the key argument.
    record = la_fitting_record(file, key, prepared->kind,
                            parms.empty() ? std::string(text) : substitute_parms(text, parms), prepared->tail);
  }
  const uint16_t keep_length = file->record_length;
  const bool written = write_from(file, record.data(), static_cast<uint16_t>(record.size()));
  // Put back whether or not the write worked, so the caller's access block keeps its own length.
  file->record_length = keep_length;
  if (!written) {
    sys_err("LA", __LINE__, "la_add_msg() - fm_write failed");
    return false;
  }
  return true;
}

arb* la_create_fi(uint16_t max_text, uint32_t level) {
  char name[9];
  // Eight hexadecimal digits and the ending zero fill the 9 bytes: counter 10 gives "0000000A".
  // Counting up first gives each new file a name different from the last.
  std::snprintf(name, sizeof name, "%08X", ++message_state().work_file_counter);
  key_seg segs[2];
  kdb keys[2];
  kd_set_seg(segs[0], 1, 0, 4, kSegBinary, '+');
  kd_set_seg(segs[1], 2, 4, 2, kSegBinary, '-');
  kd_init(keys[0], 1, '+', 0, &segs[0], 1);
  // Many messages share a kind, so this key allows duplicates; the sequence key above is defined
  // without that option.
  kd_init(keys[1], 2, '-', kKeyDup, &segs[1], 1);
  fdb fd;
  // la_text_width later works the usable width out again from this record length.
  fd_init(fd, kMemoryFile, message_record_width(max_text), 1, keys, 2);
  fd_name_db(fd, " LM", "0LA", "00", name, kDirData);
  fd.first_word = level;
  constexpr uint32_t kCreateOptions = fm_option::kOwnerLevel | fm_option::kKeepOpen | fm_option::kNoStructChecks;
  if (!fm_create(fd, level, 10, kCreateOptions, 15, 15)) {
    sys_err("LA", __LINE__, "la_create_fi() - create failed");
    return nullptr;
  }
  return fd.arb;
}

bool la_empty_fi(arb* file) {
  if (!file) return false;
  constexpr uint8_t kSequenceKey = 1;
  const uint8_t key_number = file->key_number;
  const uint16_t mode = file->mode, buffer_size = file->buffer_size;
  uint8_t* record = file->record;
  // The reads below go to this local buffer, so the caller's record is not overwritten. The access
  // block must get its own pointer back before the function returns, as the buffer ends with it.
  RecordBuffer buffer;
  file->record = buffer.data();
  file->buffer_size = buffer.size();
  file->key_number = kSequenceKey;
  file->mode = arb_mode::kFirst;
  // A start that finds nothing is no failure: the first read then ends the loop with ok still
  // true.
  bool ok = fm_start(file) || fm_absent(file->status);
  while (ok) {
    // Set again in each round, because the delete below runs with mode 0 and the read must hold
    // the record to be deleted.
    file->mode = arb_mode::kHold;
    if (!fm_rdnxt(file)) {
      // Running out of records is the normal end; another status makes the result false.
      ok = fm_absent(file->status);
      break;
    }
    file->mode = 0;
    ok = fm_del(file);
    // A memory file that counts no records left has nothing more to read:
    // the list is emptied after every record of a batch, one message at a
    // time, and the read that would find its end costs as much as the delete.
    if (ok && no_messages(file)) break;
  }
  file->key_number = key_number;
  file->mode = mode;
  file->buffer_size = buffer_size;
  file->record = record;
  return ok;
}

bool no_messages(const arb* file) {
  const std::optional<uint32_t> count = mm_record_count(file);
  // A file without a known count gives false, which sends callers on to read it.
  return count && *count == 0;
}

uint32_t la_next_key(arb* file) {
  constexpr uint8_t kSequenceKey = 1;
  // Takes the highest key of all records that decode: keys 1, 2 and 7 give 8, and the gap is not
  // filled.
  uint32_t last = 0;
  // An empty list (as every batch leaves it after each record) starts at 1
  // without a scan.
  if (!file || no_messages(file) || !start_at(file, kSequenceKey, nullptr, 0)) return 1;
  RecordBuffer record;
  uint16_t length = 0;
  while (read_next_into(file, record.data(), record.size(), &length))
    if (const std::optional<MessageRecord> m = decode_message_record({record.data(), length}))
      last = std::max(last, m->seq_key);
  return last + 1;
}

MessageWindowHost* set_message_window_host(MessageWindowHost* host) {
  MessageWindowHost* old = g_window_host;
  g_window_host = host;
  // The former host is returned so that a caller can put it back later.
  return old;
}

namespace {

// Every text of a message work file in key order; false when the file
// cannot be started.
bool read_texts(arb* file, std::vector<std::string>& texts) {
  // la_show_msg reads twice into the same vector, so the texts of the first pass must go.
  texts.clear();
  if (!start_at(file, 1, nullptr, 0)) return false;
  RecordBuffer record;
  uint16_t length = 0;
  while (read_next_into(file, record.data(), record.size(), &length)) {
    if (const std::optional<MessageRecord> m = decode_message_record({record.data(), length}))
      texts.emplace_back(m->text);
  }
  return true;
}

uint32_t show_failed(const char* text, int line) {
  // The text is passed as an argument of "%s", so a percent sign in it is not taken as a format.
  // The result 0 lets callers return it directly or compare it with 0 to clear ok.
  sys_err("LA", line, "%s", text);
  return 0;
}

}  // namespace

// Reads the texts once to size the surface and again to fill it. After the window is attached a
// failure only clears ok, so that control still reaches the clean-up at the end.
uint32_t la_show_msg(arb* file, uint16_t* option) {
  std::vector<std::string> texts;
  if (!file || !read_texts(file, texts)) return show_failed("la_show_msg - fm_start", __LINE__);
  // Leaves before a host is needed, and *option is not written.
  if (texts.empty()) return 0;
  // Starting at 1 gives the surface at least one column when each text is empty.
  size_t longest = 1;
  for (const std::string& t : texts) longest = std::max(longest, t.size());

  MessageWindowHost* host = g_window_host;
  if (!host || !host->create_surface(static_cast<int>(texts.size()), static_cast<int>(longest)))
    return show_failed("la_show_msg - wm_create_srf", __LINE__);
  if (!host->attach_window()) {
    host->destroy_surface();
    return show_failed("la_show_msg - wm_attach failed", __LINE__);
  }
  // The rows are read again, as the file may have changed while the window
  // was being made.
  if (!read_texts(file, texts)) {
    host->destroy_surface();
    return show_failed("la_show_msg - msg start", __LINE__);
  }
  std::vector<std::string> rows;
  // A text of the second read may be longer than the width measured before. With longest 5, "abc"
  // gets two blanks and "abcdefg" becomes "abcde".
  for (const std::string& t : texts) rows.push_back((t + std::string(longest, ' ')).substr(0, longest));
  bool ok = host->write_rows(rows);
  if (!ok) show_failed("la_show_msg - wm_write_reg", __LINE__);

  std::string prompt_line(ctl.screen_cols ? ctl.screen_cols : 80, ' ');
  txt_desc prompt{};
  const uint32_t prompt_len = ok ? la_xlate(kMsgShowPrompt, &prompt) : 0;
  if (ok && prompt_len == 0) ok = show_failed("la_show_msg - la_xlate failed", __LINE__) != 0;
  if (ok) {
    ut_center(prompt_line.data(), static_cast<int>(prompt_line.size()), prompt.text, static_cast<int>(prompt_len));
    host->write_status_line(prompt_line);
  }

  uint16_t code = 0;
  uint32_t result = 0;
  // Other option codes show the window again; a failed show clears ok and ends the loop.
  while (ok && code != kOptEnter && code != kOptEnd && code != kOptCancel) {
    if (!host->show(&code, &result)) ok = show_failed("la_show_msg - wm_show", __LINE__) != 0;
  }
  // Failures from here on are reported but do not change the result.
  if (!host->destroy_surface()) show_failed("la_show_msg - wm_destroy_srf", __LINE__);
  if (!host->detach_status_line()) show_failed("la_show_msg - wm_detach", __LINE__);
  if (option) *option = code;
  return ok ? result : 0;
}

}  // namespace vorn
