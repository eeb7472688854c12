/*
 * Turns keymap entries into fixed-size records and back, and loads such records into keymap
 * handles kept in one table for the process. Loading reads the records of a terminal type and user
 * in key order, gathers the entries of each mode into a flat word table and hands that to the
 * installed builder. The handles are stored by mode, and wm_select_keymap later answers from them.
 * A builder must be installed before the load that is to use it, since handles already built are
 * not built again.
 */
#include "terminal/keymaps/keymap_records.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "core/control_block.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "core/file_paths.h"
#include "core/record_layout.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

const FieldLayout& kTermField = kKeymap.field("term_type");
const FieldLayout& kUserField = kKeymap.field("user_id");
const FieldLayout& kModeField = kKeymap.field("kbd_mode");
const FieldLayout& kBlank = kKeymap.field("blank");
const FieldLayout& kSeq = kKeymap.field("seq");
const FieldLayout& kOptions = kKeymap.field("option_codes");
const FieldLayout& kKeys = kKeymap.field("key_codes");

// As an option code this marks an empty entry. Read as a signed number it is -1, which is how the
// terminal's loader recognises the end of a table.
constexpr uint16_t kEmpty = 0xFFFF;
constexpr size_t kKeyPrefix = 13;  // terminal type and user

// The low byte comes first whatever the machine's own order: bytes 0x34 0x12 give 0x1234. put_u16
// is the exact reverse.
uint16_t get_u16(std::span<const uint8_t> rec, size_t offset) {
  return static_cast<uint16_t>(rec[offset] | (rec[offset + 1] << 8));
}
void put_u16(std::vector<uint8_t>& rec, size_t offset, uint16_t v) {
  rec[offset] = static_cast<uint8_t>(v);
  rec[offset + 1] = static_cast<uint8_t>(v >> 8);
}

std::string padded(std::string_view text, size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

// Until a load or a select fills it, cached_mode is empty and so equals no 10-character mode,
// which makes the first select do a real lookup.
struct KeymapState {
  KeymapBuilder builder = tm_load_keymap;
  std::map<std::string, tm_keymap*> modes;  // mode (10 characters) -> handle
  tm_keymap* default_handle = nullptr;
  std::string cached_mode;
  tm_keymap* cached = nullptr;
};
KeymapState& state() {
  static KeymapState s;
  return s;
}

// Builds a mode's keymap from its collected entries and records its handle;
// an existing record of the mode keeps its handle, which the builder
// rebuilt in place.
void finish_mode(const std::string& mode, std::vector<uint16_t>& table) {
  // This also covers the first record of a load, when the mode is still the empty string: the
  // builder reads 10 characters of the name and must not be called with it.
  if (table.empty()) return;
  // The loader steps 26 words at a time and tests the first word of each entry, so the end mark is
  // added as one whole entry.
  table.insert(table.end(), kKeymapEntryWords, kEmpty);
  KeymapState& s = state();
  tm_keymap* handle = s.builder(mode.data(), table.data());
  table.clear();
  if (!handle) return;
  s.modes.emplace(mode, handle);
  // This keymap is the fallback for modes without their own, so its handle is kept apart from the
  // map as well.
  if (mode == kDataEntryMode) {
    s.default_handle = handle;
    s.cached_mode = mode;
    s.cached = handle;
  }
}

// Opens a keymap file at the system level with shared access; null when
// it cannot be opened (status in *status).
arb* open_keymap_file(bool (*describe)(fdb&, KeyArray, SegArray), uint32_t* status) {
  fdb fd;
  kdb keys[kMaxSysKeys];
  key_seg segs[kMaxSysSegs];
  if (!describe(fd, KeyArray(keys), SegArray(segs))) {
    *status = kFmFileNotFound;
    return nullptr;
  }
  // The caller of the default keymaps judges by the status alone, so a failed open that set none
  // is given "file not found" below and not 0.
  if (fm_open(fd, ctl.sys_level, fm_option::kSystemOwn, 1, 15)) return fd.arb;
  *status = fd.status ? fd.status : kFmFileNotFound;
  return nullptr;
}

// Where a keymap file lies, for the reports about it.
std::string keymap_file_path(bool (*describe)(fdb&, KeyArray, SegArray)) {
  fdb fd;
  kdb keys[kMaxSysKeys];
  key_seg segs[kMaxSysSegs];
  if (!describe(fd, KeyArray(keys), SegArray(segs))) return "DFLTMAP";
  const txt_desc path = ss_fname(file_identity(fd), ctl.data_path, nullptr, nullptr);
  return path.text ? std::string(path.text) + ".dat" : "DFLTMAP";
}

// The default keymaps come with the system: without them no terminal has
// keys, and "Unable to Initialize Window Manager" alone does not tell the
// user that this one file is to blame or where it is. Status 200650 here is
// the file layer's word for a damaged file (its own line above says where);
// any other status has a text of its own.
void report_unreadable_defaults(uint32_t status) {
  const std::string path = keymap_file_path(fd_dfltmap);
  if (status == kFmOtherError) {
    sys_err("WM", __LINE__, "The default keymap file %s is damaged or cannot be read; restore it from the installation",
            path.c_str());
    return;
  }
  const std::string text = "The default keymap file " + path + " cannot be opened";
  err_report(status, text.c_str(), "WM", __LINE__);
}

}  // namespace

std::vector<uint8_t> encode_keymap_record(std::string_view term_type, std::string_view user, std::string_view mode,
                                          uint16_t sequence, std::span<const KeymapEntry> entries) {
  std::vector<uint8_t> rec(kKeymap.size, 0);
  put_text(rec.data(), kTermField, term_type);
  put_text(rec.data(), kUserField, user);
  put_text(rec.data(), kModeField, mode);
  put_text(rec.data(), kBlank, " ");
  put_u16(rec, kSeq.offset, sequence);
  // Every slot is written, even those past the given entries, because decoding finds the end by an
  // empty option code and the zeros the record starts with would read as option 0.
  for (size_t i = 0; i < kKeymapEntries; ++i) {
    const KeymapEntry empty;
    const KeymapEntry& e = i < entries.size() ? entries[i] : empty;
    // Options and keys lie in separate arrays. With the options at 26 and the keys at 46, entry 2
    // has its option at 26 + 4 = 30 and its key 3 at 46 + 2 * (2 * 25 + 3) = 152.
    put_u16(rec, kOptions.offset + 2 * i, e.option);
    for (size_t k = 0; k < kKeymapKeysPerEntry; ++k)
      put_u16(rec, kKeys.offset + 2 * (i * kKeymapKeysPerEntry + k), e.keys[k]);
  }
  return rec;
}

std::vector<KeymapEntry> decode_keymap_record(std::span<const uint8_t> record) {
  std::vector<KeymapEntry> out;
  // The offsets below are not checked one by one, so a short record yields no entries at all.
  if (record.size() < kKeymap.size) return out;
  for (size_t i = 0; i < kKeymapEntries; ++i) {
    KeymapEntry e;
    e.option = get_u16(record, kOptions.offset + 2 * i);
    if (e.option == kEmpty) break;
    for (size_t k = 0; k < kKeymapKeysPerEntry; ++k)
      e.keys[k] = get_u16(record, kKeys.offset + 2 * (i * kKeymapKeysPerEntry + k));
    out.push_back(e);
  }
  return out;
}

std::vector<std::vector<uint8_t>> keymap_group_records(std::string_view term_type, std::string_view user,
                                                       std::string_view mode, std::span<const KeymapEntry> entries) {
  std::vector<std::vector<uint8_t>> out;
  uint16_t sequence = 1;
  for (size_t i = 0; i < entries.size(); i += kKeymapEntries) {
    // For 23 entries the groups are 10, 10 and 3, with sequence numbers 1, 2 and 3.
    const size_t n = std::min<size_t>(kKeymapEntries, entries.size() - i);
    out.push_back(encode_keymap_record(term_type, user, mode, sequence++, entries.subspan(i, n)));
  }
  return out;
}

std::vector<std::vector<uint8_t>> keymap_mode_records(std::string_view term_type, std::string_view user,
                                                      std::string_view mode, std::span<const KeymapEntry> entries) {
  // The temporary vector lives until the call returns, and the records hold copies of its entries,
  // so nothing points into it afterwards.
  return keymap_group_records(term_type, user, mode, keymap_with_end_mark(entries));
}

std::vector<KeymapEntry> keymap_with_end_mark(std::span<const KeymapEntry> entries) {
  std::vector<KeymapEntry> ended(entries.begin(), entries.end());
  ended.emplace_back();
  return ended;
}

// Null puts the terminal's own loader back. The previous builder is returned so that a caller can
// restore it.
KeymapBuilder wm_set_keymap_builder(KeymapBuilder builder) {
  KeymapBuilder old = state().builder;
  state().builder = builder ? builder : tm_load_keymap;
  return old;
}

// Records of one mode lie next to each other in key order, so a change of mode means the previous
// one is complete. Two records holding 10 and 2 entries give a table of 12 * 26 = 312 words before
// the end mark.
uint32_t wm_load_keymap(arb* file, std::string_view term_type, std::string_view user) {
  uint8_t prefix[kKeyPrefix];
  std::memcpy(prefix, padded(term_type, kTermField.length).data(), kTermField.length);
  std::memcpy(prefix + kTermField.length, padded(user, kUserField.length).data(), kUserField.length);
  // Running out of records ends the view; any other failure is a damaged file.
  const auto failure = [file] { return fm_absent(file->status) ? 0u : file->status; };
  if (!start_at(file, 0, prefix, kKeyPrefix)) return failure();
  std::string mode;
  std::vector<uint16_t> table;  // grows with the view: no entry count is too many
  uint8_t rec[kKeymap.size];
  uint16_t length = 0;
  uint32_t status = 0;
  for (;;) {
    if (!read_next_into(file, rec, sizeof rec, &length)) {
      status = failure();
      break;
    }
    // The start only positions the file and sets no upper limit, so reading would run on into the
    // next owner's records without this comparison.
    if (length < kKeymap.size || std::memcmp(rec, prefix, kKeyPrefix) != 0) break;
    const std::string rec_mode(reinterpret_cast<const char*>(rec + kModeField.offset), kModeField.length);
    if (rec_mode != mode) {
      finish_mode(mode, table);
      mode = rec_mode;
    }
    // Empty slots at the end of a record are not copied, so the entries of the next record follow
    // without a gap that would end the table early.
    for (const KeymapEntry& e : decode_keymap_record(rec)) {
      table.push_back(e.option);
      table.insert(table.end(), e.keys.begin(), e.keys.end());
    }
  }
  // No further record announces the end of the last mode. After a failed read this still builds
  // what was collected, and the status tells the caller about the failure.
  finish_mode(mode, table);
  return status;
}

uint32_t wm_load_keymaps() {
  const std::string_view name(ctl.keymap_name, sizeof ctl.keymap_name);
  const std::string_view user(ctl.keymap_user, sizeof ctl.keymap_user);
  uint32_t status = 0;
  arb* defaults = open_keymap_file(fd_dfltmap, &status);
  if (defaults) {
    status = wm_load_keymap(defaults, name, "   ");
    fm_close_or_report(defaults, 0, "WM", __LINE__);
  }
  if (status) {
    report_unreadable_defaults(status);
    return status;
  }
  // KEYMAP is optional: the status of its open or of its loads is not returned. It comes second so
  // that its modes replace the defaults.
  if (arb* own = open_keymap_file(fd_keymap, &status)) {
    wm_load_keymap(own, name, "   ");
    // A blank user would only load the same records a second time.
    if (user != "   ") wm_load_keymap(own, name, user);
    fm_close_or_report(own, 0, "WM", __LINE__);
  }
  if (!state().default_handle && !ctl.session_mode) return kStatusNoKeymap;
  return 0;
}

tm_keymap* wm_select_keymap(const char mode[10]) {
  KeymapState& s = state();
  const std::string name(mode, 10);
  if (name != s.cached_mode) {
    const auto it = s.modes.find(name);
    // The fallback, even a null one, is cached under the requested name, so repeated requests for
    // an unloaded mode skip the lookup too.
    s.cached = it != s.modes.end() ? it->second : s.default_handle;
    s.cached_mode = name;
  }
  return s.cached;
}

// Unlike wm_select_keymap this neither falls back nor touches the cache, so null really means that
// the mode has no handle.
tm_keymap* wm_mode_keymap(std::string_view mode) {
  const auto it = state().modes.find(padded(mode, 10));
  return it != state().modes.end() ? it->second : nullptr;
}

void wm_reset_keymaps() {
  // The builder is carried over the reset, so a host's builder stays installed. The handles are
  // dropped from the table but not released here.
  KeymapBuilder builder = state().builder;
  state() = KeymapState{};
  state().builder = builder;
}

}  // namespace vorn
