#include "session/option_tokens.h"

#include <cstring>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

arb* token_file = nullptr;
char result_text[31];

constexpr std::string_view kOptionDomain = "OPT";

arb* open_token_file() {
  if (token_file) return token_file;
  fdb fd;
  kdb keys[kMaxSysKeys];
  key_seg segs[kMaxSysSegs];
  if (!fd_token(fd, KeyArray(keys), SegArray(segs), "0LA", "00")) return nullptr;
  if (fm_open(fd, ctl.sys_level, fm_option::kSystemOwn, 1, 15)) {
    token_file = fd.arb;
  } else {
    err_report(fd.status ? fd.status : kFmFileNotFound, "can't open token file", "UT", __LINE__);
  }
  return token_file;
}

// The key's leading byte and the domain, as both keys of TOKEN begin.
void put_domain(uint8_t* key) {
  put_uint(key, kToken.field("key_byte"), 0);
  put_text(key, kToken.field("domain"), kOptionDomain);
}

}  // namespace

uint32_t ut_get_token(std::string_view name) {
  arb* file = open_token_file();
  if (!file) return kUnknownOptionCode;
  // Key 1: the leading byte, the domain and the 30-character text.
  const FieldLayout& text = kToken.field("text");
  uint8_t key[kToken.size];
  put_domain(key);
  put_text(key, text, name.substr(0, text.length));
  std::memmove(key + kToken.field("char").offset, key + text.offset, text.length);
  uint8_t record[kToken.size];
  if (!read_by_key(file, 1, key, static_cast<uint16_t>(kToken.field("char").offset + text.length), record, kToken.size))
    return kUnknownOptionCode;
  return static_cast<uint32_t>(get_uint(record, kToken.field("token_no")));
}

const char* ut_get_token(uint32_t code) {
  result_text[0] = '\0';
  arb* file = open_token_file();
  if (!file) return result_text;
  // Key 0: the leading byte, the domain, a blank character and the code.
  uint8_t key[kToken.size];
  put_domain(key);
  put_text(key, kToken.field("char"), " ");
  put_uint(key, kToken.field("token_no"), code);
  uint8_t record[kToken.size];
  if (!read_by_key(file, 0, key, static_cast<uint16_t>(kToken.field("token_no").end()), record, kToken.size)) return result_text;
  const FieldLayout& text = kToken.field("text");
  std::memcpy(result_text, record + text.offset, text.length);
  result_text[text.length] = '\0';
  // Trailing blanks end the text; the first character stays, blank or not.
  for (size_t i = text.length - 1; i > 0 && result_text[i] == ' '; --i) result_text[i] = '\0';
  return result_text;
}

void ut_forget_token_file() { token_file = nullptr; }

}  // namespace vorn
