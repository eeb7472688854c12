// Groups of a file's field list: a group header (element class 2) opens a
// group that runs to its "thru" element; each open level keeps a GROUP work
// record that every element after the header is taken into, and the close
// makes the header an element of its own (offset, length, type).
//
// GROUP work record (62 bytes, key: the level as 2 bytes compared as text):
//   0 u16 level (1 the outermost)   2 header name (22)   24 thru name (22)
//   46 u16 group length             48 u16 offset of the first data member
//   50 u16 element number of the first member
//   52 u16 value slots so far       54 u16 field number of the last data member
//   56 u16 slots of the last data member
//   58 u8 contiguous flag           61 u8 key index when the header is a key
#include "dictionary/groups.h"

#include <cstring>

#include "core/design_records.h"
#include "core/error_report.h"
#include "dictionary/dictionary_compile.h"
#include "dictionary/file_compile.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

const FieldLayout& E(const char* name) { return kDelem.field(name); }
const FieldLayout& F(const char* name) { return kField.field(name); }
const FieldLayout& R(const char* name) { return kFile.field(name); }
uint64_t get(const uint8_t* rec, const FieldLayout& f) { return get_uint(rec, f); }
const uint8_t* element_name(const uint8_t* delem) { return delem + E("name").offset; }

constexpr FieldLayout kGroupFields[] = {
    {"level", 0, 2, FieldKind::uint_le},     {"header", 2, 22, FieldKind::text},
    {"thru", 24, 22, FieldKind::text},       {"length", 46, 2, FieldKind::uint_le},
    {"first_offset", 48, 2, FieldKind::uint_le}, {"first_member", 50, 2, FieldKind::uint_le},
    {"slots", 52, 2, FieldKind::uint_le},    {"last_fld_no", 54, 2, FieldKind::uint_le},
    {"last_slots", 56, 2, FieldKind::uint_le}, {"contiguous", 58, 1, FieldKind::uint_le},
    {"key_index", 61, 1, FieldKind::uint_le},
};
constexpr RecordLayout kGroup{"GROUP", kGroupRecordSize, kGroupFields};
static_assert(kGroup.valid());
const FieldLayout& G(const char* name) { return kGroup.field(name); }

constexpr uint8_t kNotAKey = 255;
constexpr uint64_t kMaxKeyLength = 255;

bool is_header(const uint8_t* delem) {
  const uint64_t c = get(delem, E("elem_class"));
  return c == 2 || c == 3;
}

std::array<uint8_t, 2> level_key(uint32_t level) {
  return {static_cast<uint8_t>(level), static_cast<uint8_t>(level >> 8)};
}

uint32_t read_group(dd_ctx& ctx, uint32_t level, uint8_t* group, bool hold) {
  const auto key = level_key(level);
  return dd_read(ctx.group, 0, key.data(), 2, group, kGroupRecordSize, hold);
}

// The key lengths of the file still leave room beside the primary key.
bool group_key_fits(const uint8_t* file, uint32_t index) {
  const uint64_t primary = get(file, R("key_lengths").at(0));
  const uint32_t count = static_cast<uint32_t>(get(file, R("key_count")));
  for (uint32_t i = 1; i < count && i < 17; ++i) {
    if (index != 0 && i != index) continue;
    if (get(file, R("key_lengths").at(i)) + primary >= 65536) return false;
  }
  return true;
}

// An element of the file of this name exists in FIELD (the "thru" check).
bool thru_in_file(dd_ctx& ctx, const uint8_t* field) {
  uint8_t thru[kField.size];
  if (dd_read(ctx.field, 0, field + F("ref_name").offset, 22, thru, sizeof thru, false)) return false;
  return std::memcmp(thru + F("file_name").offset, field + F("file_name").offset, 8) == 0;
}

// An open group ends at this header already.
bool a_group_ends_at(dd_ctx& ctx, const uint8_t* name) {
  bool found = false;
  dd_scan(ctx.group, 0, nullptr, 0, kGroupRecordSize, false, "bad group start", [&](const ScannedRecord& r) {
    found = std::memcmp(r.bytes + G("thru").offset, name, 22) == 0;
    return !found;
  });
  return found;
}

// Deletes the GROUP record of a closed group; the depth goes down by one.
bool remove_group(dd_ctx& ctx, const uint8_t* group) {
  uint8_t held[kGroupRecordSize];
  if (const uint32_t s = read_group(ctx, static_cast<uint32_t>(get(group, G("level"))), held, true)) {
    err_report(s, "Bad group read", "DD1", __LINE__);
    return false;
  }
  if (const uint32_t s = dd_delete_held(ctx.group)) {
    err_report(s, "Bad group delete", "DD1", __LINE__);
    return false;
  }
  --ctx.group_depth;
  return true;
}

}  // namespace

bool dd_cmpl_group(dd_ctx& ctx, uint8_t* field, uint8_t* delem) {
  dd_trace(ctx, 2, field + F("name").offset, 22, "group header");
  uint8_t group[kGroupRecordSize] = {};
  put_uint(group, G("level"), ctx.group_depth);
  std::memcpy(group + G("header").offset, field + F("name").offset, 22);
  std::memcpy(group + G("thru").offset, field + F("ref_name").offset, 22);
  put_uint(group, G("contiguous"), 1);
  if (const uint32_t s = dd_write(ctx.group, group, sizeof group)) {
    err_report(s, "Bad group write", "DD1", __LINE__);
    return false;
  }
  if (!thru_in_file(ctx, field)) {
    dd_msg(ctx, 100290, kMsgLevelField, field + F("name").offset);
    return false;
  }
  if (a_group_ends_at(ctx, field + F("name").offset)) {
    dd_msg(ctx, 100370, kMsgLevelField, field + F("name").offset);
    return false;
  }
  std::memset(delem, 0, kDelem.size);
  std::memcpy(delem, field, 300);
  return cpy_elem(field, delem);
}

bool dd_grp_close(dd_ctx& ctx, uint8_t* group, const uint8_t* delem, uint8_t* file) {
  if (get(group, G("level")) != ctx.group_depth) {
    dd_msg(ctx, 100280, kMsgLevelField, element_name(delem));
    return false;
  }
  uint8_t header[kDelem.size];
  const uint32_t status = dd_read(ctx.melem, 0, group + G("header").offset, 22, header, sizeof header, true);
  if (status == kFmKeyNotFound || status == kFmNotFound) {
    // The header failed (its message is logged, the file will not
    // compile): the group ends all the same, so that the fields after it
    // are checked as they would be.
    return remove_group(ctx, group);
  }
  if (status) {
    err_report(status, "read melem fi", "DD1", __LINE__);
    return false;
  }
  const uint64_t length = get(group, G("length"));
  put_uint(header, E("length"), length);
  put_uint(header, E("data_type"), get(group, G("contiguous")) ? 1 : 2);
  put_uint(header, E("offset"), get(group, G("first_offset")));
  put_uint(header, E("fld_no"), get(group, G("slots")));
  if (get(header, E("key_kind")) < kNotAKey) {
    const uint32_t i = static_cast<uint32_t>(get(group, G("key_index")));
    put_uint(file, R("key_segs").at(i), get(group, G("slots")));
    if (length > kMaxKeyLength || (put_uint(file, R("key_lengths").at(i), length), !group_key_fits(file, i))) {
      dd_msg(ctx, 100270, kMsgLevelField, element_name(header));
      dd_release(ctx.melem);
      return false;
    }
  }
  if (const uint32_t s = dd_rewrite(ctx.melem, header, sizeof header)) {
    err_report(s, "Bad melem rewrite", "DD1", __LINE__);
    return false;
  }
  return remove_group(ctx, group);
}

bool dd_grp_rewrite(dd_ctx& ctx, uint32_t level, uint8_t* delem, uint8_t* file) {
  uint8_t group[kGroupRecordSize];
  if (read_group(ctx, level, group, true)) return false;
  if (get(delem, E("elem_class")) == 5) {
    // A synonym in a group must redefine an element before the group.
    uint8_t redefined[kDelem.size];
    const bool found = dd_read(ctx.melem, 0, delem + E("ref_name").offset, 22, redefined, sizeof redefined, false) == 0;
    if (found && get(group, G("first_member")) <= get(redefined, E("elem_no"))) {
      dd_release(ctx.group);
      dd_msg(ctx, 100210, kMsgLevelField, element_name(delem));
      return false;
    }
  }
  const uint64_t count = get(delem, E("occurs"));
  if (get(delem, E("elem_class")) != 2)
    put_uint(group, G("length"), get(group, G("length")) + count * get(delem, E("length")));
  if (get(group, G("first_member")) == 0) put_uint(group, G("first_member"), get(delem, E("elem_no")));
  if (!is_header(delem)) {
    const uint64_t fld_no = get(delem, E("fld_no"));
    if (get(group, G("slots")) == 0 && fld_no != 0) put_uint(group, G("first_offset"), get(delem, E("offset")));
    else if (get(group, G("last_fld_no")) + get(group, G("last_slots")) != fld_no) put_uint(group, G("contiguous"), 0);
    const uint64_t slots = count * get(delem, E("slots"));
    put_uint(group, G("last_fld_no"), fld_no);
    put_uint(group, G("last_slots"), slots);
    put_uint(group, G("slots"), get(group, G("slots")) + slots);
  }
  if (const uint32_t s = dd_rewrite(ctx.group, group, sizeof group)) {
    err_report(s, "bad group rewrite ", "DD1", __LINE__);
    return false;
  }
  if (std::memcmp(group + G("thru").offset, element_name(delem), 22) == 0) return dd_grp_close(ctx, group, delem, file);
  return true;
}

bool dd_take_into_groups(dd_ctx& ctx, uint8_t* delem, uint8_t* file) {
  for (uint32_t level = ctx.group_depth; level >= 1; --level)
    if (!dd_grp_rewrite(ctx, level, delem, file)) return false;
  return true;
}

bool dd_group_key(dd_ctx& ctx, uint32_t index) {
  uint8_t group[kGroupRecordSize];
  if (const uint32_t s = read_group(ctx, ctx.group_depth, group, true)) {
    err_report(s, "Bad group read", "DD1", __LINE__);
    return false;
  }
  put_uint(group, G("key_index"), index);
  if (const uint32_t s = dd_rewrite(ctx.group, group, sizeof group)) {
    err_report(s, "group file rewrite", "DD1", __LINE__);
    return false;
  }
  return true;
}

bool dd_open_group_header(dd_ctx& ctx, uint8_t* name22) {
  uint8_t group[kGroupRecordSize];
  if (const uint32_t s = read_group(ctx, ctx.group_depth, group, false)) {
    err_report(s, "Bad group read ", "DD1", __LINE__);
    return false;
  }
  std::memcpy(name22, group + G("header").offset, 22);
  return true;
}

}  // namespace vorn
