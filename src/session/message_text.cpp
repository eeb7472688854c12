// Translation of message numbers, the last system error and its log,
// parameter substitution and centring.
#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "core/error_report.h"
#include "core/message_file.h"
#include "session/messages.h"
#include "session/messages_internal.h"
#include "core/text_utils.h"
#include "files/driver_interface/access_block.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

// A txt_desc holds its length in 16 bits, so a longer text could not be described.
constexpr size_t kMaxText = 0xFFFF;

// Reads the record of a message by key 0 into the state's record buffer.
// False with the file's status and operating-system error in the arb.
bool read_message(arb* file, uint32_t number, std::vector<uint8_t>& record) {
  // The buffer has its full size during the read, as the file layer may write up to kMessageRecMax
  // bytes. It is then cut to the record's length, which callers compare with kMessageTextOffset.
  record.assign(kMessageRecMax, ' ');
  uint8_t key[4];
  put_u32(key, 0, number);
  if (!read_by_key(file, 0, key, sizeof key, record.data(), kMessageRecMax)) return false;
  record.resize(std::min<uint16_t>(file->record_length, kMessageRecMax));
  return true;
}

// The label that precedes a text of this kind ("WARNING", "ERROR"), or none.
std::string_view kind_label(uint16_t kind) {
  // The view points into ctl, so it shows the label of the language loaded there and changes with
  // the next one.
  if (kind == kMsgWarning) return {ctl.labels[kLabelWarning], static_cast<size_t>(ut_trim_len(ctl.labels[kLabelWarning], 30))};
  if (kind == kMsgError || kind == kMsgSystemError)
    return {ctl.labels[kLabelError], static_cast<size_t>(ut_trim_len(ctl.labels[kLabelError], 30))};
  return {};
}

}  // namespace

std::string la_plain_text(uint32_t number) {
  MessageState& st = message_state();
  if (st.stack.empty() || !st.stack.back().file) return {};
  // A record too short to reach the text counts as no text; without this test the length computed
  // below would wrap round. The read reuses the buffer of la_xlate, so a text pointer obtained
  // from there earlier no longer holds.
  if (!read_message(st.stack.back().file, number, st.record) || st.record.size() < kMessageTextOffset) return {};
  const char* area = reinterpret_cast<const char*>(st.record.data()) + kMessageTextOffset;
  return std::string(area, static_cast<size_t>(ut_trim_len(area, static_cast<int>(st.record.size() - kMessageTextOffset))));
}

// Finds the text in one of three places: the recorded system error, the message file, or a line
// made up for an unknown number. It then either points dest at the text or copies it. The early
// failures return 0 without touching dest or the kind.
uint32_t la_xlate(uint32_t number, txt_desc* dest, uint16_t* kind_out) {
  if (!dest) {
    sys_err("LA", __LINE__, "la_xlate() - no msg_txt descriptor");
    return 0;
  }
  MessageState& st = message_state();
  if (st.stack.empty()) {
    err_format("Message text not accessed - error '%d'", static_cast<int>(number));
    os_sys_err("LA", __LINE__);
    return 0;
  }
  arb* file = st.stack.back().file;
  if (!file) {
    sys_err("LA", __LINE__, "la_xlate() - invalid com_dmsg_arb");
    return 0;
  }
  std::string_view text;
  uint16_t kind;
  // When no system error has been recorded, this number is looked up in the file like the others.
  if (number == kMsgLastSystemError && !st.last_system_error.empty()) {
    text = st.last_system_error;
    kind = kMsgSystemError;
  } else if (read_message(file, number, st.record) && st.record.size() >= kMessageTextOffset) {
    const char* area = reinterpret_cast<const char*>(st.record.data()) + kMessageTextOffset;
    text = {area, static_cast<size_t>(ut_trim_len(area, static_cast<int>(st.record.size() - kMessageTextOffset)))};
    kind = static_cast<uint16_t>(get_u32(st.record.data(), 4));
  } else {
    char line[96];
    std::snprintf(line, sizeof line, "Unable to translate message: %d (%d,%d)", static_cast<int>(number),
                  static_cast<int>(file->status), static_cast<int>(file->os_error));
    // Kept in the state because line ends with this block while the caller may get a pointer to
    // the text.
    st.unknown = line;
    text = st.unknown;
    kind = kMsgSystemError;
  }
  if (kind_out) *kind_out = kind;
  text = text.substr(0, kMaxText);

  const std::string_view label = kind_label(kind);
  // Without a label nothing needs joining, so dest points straight into the state. Another
  // translation, or a new system error, can change what it points to.
  if (label.empty() && !dest->text) {
    *dest = {static_cast<uint16_t>(text.size()), text.data()};
    return dest->len;
  }
  std::string full;
  // Label "ERROR" and text "File full" give "ERROR - File full", 17 characters. A destination of
  // 10 receives "ERROR - Fi" and the result is 10.
  if (!label.empty()) full.append(label).append(" - ");
  full.append(text);
  // The text was cut before, but the label can push it over the limit again.
  if (full.size() > kMaxText) full.resize(kMaxText);
  if (!dest->text) {
    st.prefixed = std::move(full);
    *dest = {static_cast<uint16_t>(st.prefixed.size()), st.prefixed.data()};
    return dest->len;
  }
  char* out = const_cast<char*>(dest->text);
  const size_t placed = std::min<size_t>(dest->len, full.size());
  std::memcpy(out, full.data(), placed);
  std::memset(out + placed, ' ', dest->len - placed);
  return static_cast<uint32_t>(placed);
}

void la_sys_err(const char* text, int number) {
  // Declared outside the test, as text may point to it until the end of the function.
  char fallback[48];
  if (!text) {
    std::snprintf(fallback, sizeof fallback, "System Error %d Reported", number);
    text = fallback;
  }
  MessageState& st = message_state();
  // The asterisk goes into the stored text only; the log gets the text without it.
  st.last_system_error = std::string("*") + text;
  if (st.log) {
    std::fputs(text, st.log);
    // Flushed at once, so that the text is in the file before someone else appends to it.
    std::fflush(st.log);
  }
}

std::string substitute_parms(std::string_view src, std::span<const txt_desc* const> parms) {
  std::string out;
  out.reserve(src.size());
  for (size_t i = 0; i < src.size(); ++i) {
    const char c = src[i];
    // One digit is read, so "~12" is parameter 1 followed by "2". A "~3" with only two parameters
    // stays in the text as it is.
    const bool marker = c == '~' && i + 1 < src.size() && src[i + 1] >= '1' && src[i + 1] <= '9';
    const size_t index = marker ? static_cast<size_t>(src[i + 1] - '1') : 0;
    if (!marker || index >= parms.size() || !parms[index]) {
      out.push_back(c);
      continue;
    }
    const txt_desc& p = *parms[index];
    // A parameter of blanks leaves one blank, while one of length 0 or without text removes the
    // marker and puts nothing in. Inserted text is not searched for markers.
    if (p.len > 0 && p.text) out.append(p.text, static_cast<size_t>(std::max(1, ut_trim_len(p.text, p.len))));
    ++i;
  }
  return out;
}

uint32_t la_subst_parms(txt_desc* dest, const txt_desc& src, std::span<const txt_desc* const> parms) {
  if (!dest || !dest->text) return 0;
  // The whole result is built before anything is copied, so src may lie in the same memory as
  // dest.
  const std::string full = substitute_parms(std::string_view(src.text ? src.text : "", src.text ? src.len : 0), parms);
  char* out = const_cast<char*>(dest->text);
  const size_t placed = std::min<size_t>(dest->len, full.size());
  std::memcpy(out, full.data(), placed);
  std::memset(out + placed, ' ', dest->len - placed);
  return static_cast<uint32_t>(placed);
}

bool la_center(txt_desc* dest, uint32_t number, uint16_t* kind, std::span<const txt_desc* const> parms) {
  if (parms.size() > kMaxMsgParms) {
    sys_err("LA", __LINE__, "LA_FMT() - too many parameters");
    parms = parms.first(kMaxMsgParms);
  }
  if (!dest || !dest->text) {
    sys_err("LA", __LINE__, "la_center() - bad arg");
    return false;
  }
  char* out = const_cast<char*>(dest->text);
  // Blanked before the translation, so a failure there leaves an empty line and not old text.
  std::memset(out, ' ', dest->len);
  txt_desc text{};
  const uint32_t length = la_xlate(number, &text, kind);
  if (length == 0) {
    sys_err("LA", __LINE__, "la_center() - la_xlate failed");
    return false;
  }
  if (parms.empty()) {
    ut_center(out, dest->len, text.text, static_cast<int>(length));
    return true;
  }
  // Substitution needs a buffer of its own, as wide as the destination; what does not fit is cut
  // before centring.
  std::string substituted(dest->len, ' ');
  txt_desc temp{dest->len, substituted.data()};
  la_subst_parms(&temp, {static_cast<uint16_t>(length), text.text}, parms);
  ut_center(out, dest->len, substituted.data(), dest->len);
  return true;
}

}  // namespace vorn
