// The token cache (token_cache.h): groups of TOKEN records copied into two
// memory work files, read by number and by text.
//
// The cache reads and writes files through the file manager's front and its
// record calls.
#include "session/token_cache.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "core/system_files.h"
#include "core/text_utils.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/driver_interface/record_calls.h"

namespace vorn {

namespace {

// A file description with the key arrays it points into.
struct Described {
  fdb fd;
  kdb keys[kMaxSysKeys];
  key_seg segs[kMaxSysSegs];
};

struct TokenCache {
  arb* groups = nullptr;   // "CV" "TG"
  arb* entries = nullptr;  // "CV" "TI"
  std::unique_ptr<Described> token;  // the open TOKEN file, or null
  char token_appl[3] = {' ', ' ', ' '};
  char token_ver[2] = {' ', ' '};
  uint16_t next_handle = 1;
  token_entry result;
  // The record buffers of the access blocks (the front gives none).
  uint8_t group_buffer[kComTokenDom.size] = {};
  uint8_t entry_buffer[kComTokenId.size] = {};
  uint8_t token_buffer[kToken.size] = {};
};
TokenCache cache;

// Key forms: the segments' bytes one after the other.
constexpr uint16_t kGroupKeyLen = 28;
constexpr uint16_t kNumberKeyLen = 6;   // handle, number
constexpr uint16_t kTextKeyLen = 32;    // handle, text
constexpr uint16_t kTokenPrefixLen = 23;  // kind, domain: the group's part of TOKEN key 0

void describe_groups(Described& d) {
  kd_set_seg(d.segs[0], 1, 0, 3, kSegChars, '+');
  kd_set_seg(d.segs[1], 2, 3, 2, kSegChars, '+');
  kd_set_seg(d.segs[2], 3, 5, 1, kSegBinary, '+');
  kd_set_seg(d.segs[3], 4, 6, 22, kSegChars, '+');
  kd_init(d.keys[0], 0, '+', 0, d.segs, 4);
  fd_init(d.fd, kMemoryFile, kComTokenDom.size, 0, d.keys, 1);
  fd_name_work(d.fd, "CV", "TG", kDirData);
}

void describe_entries(Described& d) {
  kd_set_seg(d.segs[0], 1, 0, 2, kSegBinary, '+');
  kd_set_seg(d.segs[1], 2, 4, 4, kSegBinary, '+');
  kd_set_seg(d.segs[2], 1, 0, 2, kSegBinary, '+');
  kd_set_seg(d.segs[3], 3, 8, 30, kSegChars, '+');
  kd_init(d.keys[0], 0, '+', 0, &d.segs[0], 2);
  kd_init(d.keys[1], 1, '+', 0, &d.segs[2], 2);
  fd_init(d.fd, kMemoryFile, kComTokenId.size, 0, d.keys, 2);
  fd_name_work(d.fd, "CV", "TI", kDirData);
}

void give_buffer(arb* access, uint8_t* buffer, uint16_t size) {
  access->record = buffer;
  access->buffer_size = size;
}

arb* create_work_file(void (*describe)(Described&), uint8_t* buffer, uint16_t size, const char* failure) {
  Described d;
  describe(d);
  if (fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15) && d.fd.arb) {
    give_buffer(d.fd.arb, buffer, size);
    return d.fd.arb;
  }
  err_report(d.fd.status, failure, "CV.C", __LINE__);
  return nullptr;
}

// Reads the record whose key (key form) equals key, or with key_equal off
// the first at or after it, into the arb's record buffer.
bool read_keyed(arb* access, uint8_t key_number, const uint8_t* key, uint16_t key_length, bool key_equal) {
  if (!access) return false;
  uint8_t* keep = access->key;
  access->key = const_cast<uint8_t*>(key);
  access->key_length = key_length;
  access->key_number = key_number;
  access->partial_key_end = nullptr;
  access->mode = static_cast<uint16_t>(arb_mode::kKeyFromBuffer | (key_equal ? arb_mode::kKeyEqual : 0));
  const bool ok = record_calls.read(access);
  access->key = keep;
  access->key_length = 0;
  return ok;
}

bool write_record(arb* access, const uint8_t* record, uint16_t length) {
  if (!access || access->buffer_size < length) return false;
  std::memcpy(access->record, record, length);
  access->record_length = length;
  access->mode = 0;
  return record_calls.write(access);
}

void group_key(uint8_t* key, const char* appl, const char* ver, uint8_t kind, const char* domain) {
  std::memcpy(key, appl, 3);
  std::memcpy(key + 3, ver, 2);
  key[5] = kind;
  std::memcpy(key + 6, domain, 22);
}

// Makes the TOKEN file of the application and version the open one; false
// (reported) when it cannot be opened. The file open before stays open then.
bool open_token_file(const char* appl, const char* ver) {
  if (cache.token && std::memcmp(cache.token_appl, appl, 3) == 0 && std::memcmp(cache.token_ver, ver, 2) == 0)
    return true;
  auto d = std::make_unique<Described>();
  fd_token(d->fd, KeyArray(d->keys), SegArray(d->segs), std::string_view(appl, 3), std::string_view(ver, 2));
  if (!fm_open(d->fd, ctl.sys_level, 0, 1, 15) || !d->fd.arb) {
    err_report(d->fd.status, "cv_load_token() - Bad TOKEN file open ", "CV.C", __LINE__);
    return false;
  }
  cv_clr_token();
  cache.token = std::move(d);
  std::memcpy(cache.token_appl, appl, 3);
  std::memcpy(cache.token_ver, ver, 2);
  return true;
}

// Copies the TOKEN records of one kind and domain into the entries file
// under handle. False (reported) when the file cannot be read.
bool copy_group(uint16_t handle, uint8_t kind, const char* domain) {
  uint8_t prefix[kTokenPrefixLen];
  prefix[0] = kind;
  std::memcpy(prefix + 1, domain, 22);
  arb* group = fm_attach_prefix(cache.token->fd.arb, 0, prefix, sizeof prefix, ctl.sys_level);
  if (!group) {
    err_report(cache.token->fd.arb->status, "cv_load_token() - Bad TOKEN file attach ", "CV.C", __LINE__);
    return false;
  }
  give_buffer(group, cache.token_buffer, sizeof cache.token_buffer);
  group->key = prefix;
  group->key_length = sizeof prefix;
  group->key_number = 0;
  group->mode = arb_mode::kKeyFromBuffer;
  if (record_calls.start(group)) {
    // The scope keeps the reading inside the group; the test on the
    // record's own kind and domain says the same where scopes are not
    // applied.
    for (group->mode = 0; record_calls.read_next(group); group->mode = 0) {
      const uint8_t* token = group->record;
      if (group->record_length < kToken.size || std::memcmp(token, prefix, sizeof prefix) != 0) break;
      uint8_t entry[kComTokenId.size] = {};
      put_uint(entry, kComTokenId.field("handle"), handle);
      put_uint(entry, kComTokenId.field("number"), get_uint(token, kToken.field("token_no")));
      std::memcpy(entry + kComTokenId.field("text").offset, token + kToken.field("text").offset, kTokenTextLen);
      if (!write_record(cache.entries, entry, sizeof entry))
        err_report(cache.entries ? cache.entries->status : 0, "cv_load_token() - Bad write to cache", "CV.C",
                   __LINE__);
    }
  }
  group->key = nullptr;
  if (!fm_detach(group)) err_report(group->status, "Bad detach ", "CV.C", __LINE__);
  return true;
}

const token_entry* entry_of(const uint8_t* record) {
  cache.result.handle = static_cast<uint16_t>(get_uint(record, kComTokenId.field("handle")));
  cache.result.number = static_cast<int32_t>(get_uint(record, kComTokenId.field("number")));
  std::memcpy(cache.result.text, record + kComTokenId.field("text").offset, kTokenTextLen);
  return &cache.result;
}

const token_entry* no_token(uint16_t handle) {
  cache.result.handle = handle;
  cache.result.number = kNoTokenNumber;
  std::memset(cache.result.text, ' ', kTokenTextLen);
  return &cache.result;
}

}  // namespace

void install_token_cache() { token_lookup = TokenLookup{token_cache_init, cv_load_token, cv_token_text}; }

void token_cache_init() {
  cache = TokenCache{};
  cache.groups = create_work_file(describe_groups, cache.group_buffer, sizeof cache.group_buffer,
                                  "Bad com_token_dom create ");
  cache.entries = create_work_file(describe_entries, cache.entry_buffer, sizeof cache.entry_buffer,
                                   "Bad com_token_id create ");
}

uint16_t cv_load_token(const char* appl_in, const char* ver_in, uint8_t kind, const char* domain) {
  char appl[3], ver[2];
  std::memcpy(appl, appl_in[0] == '-' ? "0LA" : appl_in, 3);
  std::memcpy(ver, mc_is_sys_ap(std::string_view(appl, 3)) ? "00" : ver_in, 2);
  uint8_t key[kGroupKeyLen];
  group_key(key, appl, ver, kind, domain);
  if (read_keyed(cache.groups, 0, key, sizeof key, true))
    return static_cast<uint16_t>(get_uint(cache.groups->record, kComTokenDom.field("handle")));
  // A failed open must not go on through a file that is not open: no group.
  if (!open_token_file(appl, ver)) return 0;
  if (cache.next_handle == 0) {
    sys_err("CV.C", __LINE__, "cv_load_token() - no token group handle left");
    return 0;
  }
  const uint16_t handle = cache.next_handle++;
  if (!copy_group(handle, kind, domain)) return 0;
  uint8_t record[kComTokenDom.size] = {};
  std::memcpy(record, key, sizeof key);
  put_uint(record, kComTokenDom.field("handle"), handle);
  if (!write_record(cache.groups, record, sizeof record))
    err_report(cache.groups ? cache.groups->status : 0, "cv_load_token() - Bad token group write ", "CV.C",
               __LINE__);
  return handle;
}

const token_entry* cv_token_text(uint16_t handle, const char* text, int32_t n, bool exact) {
  if (text) {
    cache.result.handle = handle;
    ut_cpy_pad(cache.result.text, "", kTokenTextLen);
    std::memcpy(cache.result.text, text, static_cast<size_t>(std::clamp(n, 0, kTokenTextLen)));
    if (ut_all_chr(cache.result.text, ' ', kTokenTextLen)) {
      cache.result.number = kNoTokenNumber;
      return &cache.result;
    }
    uint8_t key[kTextKeyLen];
    put_u16(key, 0, handle);
    std::memcpy(key + 2, cache.result.text, kTokenTextLen);
    // A read that is not key-equal gives the first text at or after the one
    // asked for; one of another group is no answer.
    if (read_keyed(cache.entries, 1, key, sizeof key, exact) &&
        get_uint(cache.entries->record, kComTokenId.field("handle")) == handle)
      return entry_of(cache.entries->record);
    return exact ? nullptr : no_token(handle);
  }
  if (n == kNoTokenNumber) return no_token(handle);
  uint8_t key[kNumberKeyLen];
  put_u16(key, 0, handle);
  put_u32(key, 2, static_cast<uint32_t>(n));
  if (read_keyed(cache.entries, 0, key, sizeof key, true)) return entry_of(cache.entries->record);
  return nullptr;
}

void cv_clr_token() {
  if (cache.token) fm_close_or_report(cache.token->fd.arb, 0, "CV.C", __LINE__);
  cache.token.reset();
  std::memset(cache.token_appl, ' ', 3);
  std::memset(cache.token_ver, ' ', 2);
}

}  // namespace vorn
