// cmpl_fi and its element steps: class-1 fields, header elements, roles,
// keys, the record length and the file's area codes.
#include "dictionary/file_compile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/design_records.h"
#include "core/error_report.h"
#include "core/pool_memory.h"
#include "dictionary/area_codes.h"
#include "dictionary/compiled_element.h"
#include "dictionary/dictionary_compile.h"
#include "dictionary/domain_compile.h"
#include "dictionary/groups.h"
#include "dictionary/record_images.h"
#include "dictionary/structure_check.h"
#include "dictionary/summary_writer.h"
#include "files/status/file_status.h"
#include "platform/environment.h"

namespace vorn {

// The compile steps call through this table and test the entries they use. Without build_images
// that step is skipped, but a missing compile_group, compile_redefinition or take_into_groups
// fails the field that needs it.
FileCompileParts file_compile_parts{.compile_group = dd_cmpl_group,
                                     .compile_redefinition = dd_cmpl_syn,
                                     .take_into_groups = dd_take_into_groups,
                                     .build_images = dd_build_images,
                                     .same_structure = dd_chk_struct,
                                     .append_summary = bld_sum_fi};

namespace {

const FieldLayout& F(const char* name) { return kField.field(name); }
const FieldLayout& E(const char* name) { return kDelem.field(name); }
const FieldLayout& R(const char* name) { return kFile.field(name); }

// An element may start at 32767 at most, while the record may end at up to 65535. Both limits
// report message 100690.
constexpr uint32_t kMaxElementOffset = 32767;
constexpr uint32_t kMaxRecordLength = 65535;
// Used in two fields: in key_kind it marks an element that is no key, in key_no a key that has no
// number yet.
constexpr uint8_t kNotAKey = 255;
// Number 0 belongs to the primary key, so a file has at most 16 alternate keys and the primary.
constexpr uint8_t kMaxKeyNumber = 16;
constexpr uint32_t kMaxKeyLength = 255;

uint64_t get(const uint8_t* rec, const FieldLayout& f) { return get_uint(rec, f); }
const uint8_t* element_name(const uint8_t* delem) { return delem + E("name").offset; }
// Only the presence of the variable counts, not its value.
bool misaligns_allowed() { return env_value(EnvVar::allow_misaligns) != nullptr; }

// Misalignment by d bytes: the message of the environment's choice.
uint32_t misalign_message(uint32_t d) {
  // The tables have three entries, so d must not be a multiple of 4. 1 to 3 and 5 to 7 map to
  // entries 0 to 2; cmpl_dom_fld screens d, and cmpl_fi passes only 1 to 3.
  static constexpr uint32_t kAllowed[] = {100040, 100050, 100060};
  static constexpr uint32_t kRefused[] = {100045, 100055, 100065};
  const uint32_t* messages = misaligns_allowed() ? kAllowed : kRefused;
  return messages[(d - 1) % 4];
}

// ---- stamp roles ----

struct RoleSlots {
  uint8_t role;
  uint16_t slots[2];  // FILE offsets; 0 unused
  uint32_t message;
};

// By category (1 number, 2 date, 3 logic, 4 alpha) and role (2 to 5).
const RoleSlots kRoleSlots[] = {
    {2, {148, 0}, 100440}, {3, {152, 0}, 100450}, {4, {148, 152}, 100430},
    {2, {156, 0}, 100300}, {3, {160, 0}, 100310},
    {2, {140, 0}, 100400}, {3, {144, 0}, 100410}, {4, {140, 144}, 100390},
    {2, {164, 0}, 100640}, {3, {168, 0}, 100650}, {4, {172, 0}, 100470}, {5, {176, 0}, 100480},
};
// Category c owns the entries from kRoleFirst[c] up to, but not including, kRoleFirst[c + 1]:
// category 2 has entries 3 and 4. The closing 12 is the table's size, so a new row moves every
// later bound.
constexpr size_t kRoleFirst[] = {0, 0, 3, 5, 8, 12};  // first entry of each category, 1 to 4

// Null means that the role claims no slot, as for roles 0 and 1, which have no entry.
const RoleSlots* role_slots(uint8_t category, uint8_t role) {
  if (category < 1 || category > 4) return nullptr;
  for (size_t i = kRoleFirst[category]; i < kRoleFirst[category + 1]; ++i)
    if (kRoleSlots[i].role == role) return &kRoleSlots[i];
  return nullptr;
}

// ---- keys ----

void clear_keys(uint8_t* file, uint8_t org) {
  // One memset clears everything from key_count through key_elements, so the key tables must stay
  // between these two in the FILE layout.
  std::memset(file + R("key_count").offset, 0, R("key_elements").end() - R("key_count").offset);
  // A keyed file starts at 1 because index 0 is kept for its primary key, wherever that field
  // comes in the file. The first alternate key then gets index 1.
  put_uint(file, R("key_count"), org == kOrgKeyed ? 1 : 0);
}

// An alternate key's length and the primary's together must fit 16 bits. With index 0 every
// alternate key is tested again, since the primary may be compiled after them; until then its
// length counts as 0.
bool key_lengths_fit(const uint8_t* file, uint32_t index) {
  const uint32_t count = static_cast<uint32_t>(get(file, R("key_count")));
  const uint64_t primary = get(file, R("key_lengths").at(0));
  for (uint32_t i = 1; i < count && i <= kMaxKeyNumber; ++i) {
    if (index != 0 && i != index) continue;
    if (get(file, R("key_lengths").at(i)) + primary > 65535) return false;
  }
  return true;
}

// The lowest key number 1 to 16 not yet claimed, claimed; 255 when none.
uint8_t claim_free_key(dd_ctx& ctx) {
  for (uint8_t k = 1; k <= kMaxKeyNumber; ++k)
    if (!ctx.claimed_keys[k]) {
      ctx.claimed_keys[k] = true;
      return k;
    }
  return kNotAKey;
}

// Numbers the alternate keys: a file whose claimed numbers do not fit its
// key count is numbered afresh in element-name order.
bool number_keys(dd_ctx& ctx, uint8_t* file, bool* primary_seen) {
  uint8_t highest = 0;
  for (uint8_t k = 1; k <= kMaxKeyNumber; ++k)
    if (ctx.claimed_keys[k]) highest = k;
  // A keyed file with alternates 1 and 2 has key count 3, and 2 + 1 fits. With 1 and 4 the count
  // is also 3, but 4 + 1 exceeds it, so the keys become 1 and 2.
  const bool renumber = highest + 1u > get(file, R("key_count"));
  // Dropping the claims makes claim_free_key start from 1 again. Otherwise they stay, and only the
  // keys without a number of their own fill the gaps.
  if (renumber) ctx.claimed_keys.fill(false);
  bool ok = true;
  dd_scan(ctx.melem, 0, nullptr, 0, kDelem.size, false, "Bad melem start ", [&](const ScannedRecord& r) {
    uint8_t* delem = r.bytes;
    const uint8_t kind = static_cast<uint8_t>(get(delem, E("key_kind")));
    const uint8_t before = static_cast<uint8_t>(get(delem, E("key_no")));
    uint8_t number = kNotAKey;
    if (kind == 0) {
      number = 0;
      *primary_seen = true;
    } else if (kind < kNotAKey) {
      // A designed number is kept unless all are renumbered. An alternate key cannot keep 0, which
      // is the primary's.
      number = (before == 0 || before == kNotAKey || renumber) ? claim_free_key(ctx) : before;
    }
    if (number != before) {
      put_uint(delem, E("key_no"), number);
      if (const uint32_t s = dd_rewrite_melem(ctx, delem)) err_report(s, "bad melem rewrite", "DD1", __LINE__);
    }
    uint8_t field[kField.size];
    // The FIELD record gets the final number too, so both records agree. It is read first so that
    // its other contents survive the rewrite.
    if (const uint32_t s = dd_read(ctx.field, 0, element_name(delem), 22, field, sizeof field, true)) {
      err_report(s, "Bad FIELD read ", "DD1", __LINE__);
    } else {
      put_uint(field, F("key_no"), number);
      if (const uint32_t s = dd_rewrite(ctx.field, field, sizeof field)) err_report(s, "Bad FIELD write ", "DD1", __LINE__);
    }
    // Only class 1 elements hold data of their own and go into the record images, which cmpl_fi
    // allocates before this pass.
    if (get(delem, E("elem_class")) == 1 && file_compile_parts.build_images &&
        !file_compile_parts.build_images(ctx, delem))
      ok = false;
    return true;
  });
  return ok;
}

// ---- area codes of the file ----

int signed_byte(const uint8_t* file, const char* name) {
  // The byte is read with its sign: 200 becomes -56, which the caps in give_area_codes let through
  // unchanged.
  return static_cast<int8_t>(file[R(name).offset]);
}

bool give_area_codes(dd_ctx& ctx, uint8_t* file) {
  const int row = file[R("class_row").offset], column = file[R("class_col").offset];
  uint32_t record = static_cast<uint32_t>(get(file, R("record_area")));
  uint32_t control = static_cast<uint32_t>(get(file, R("control_area")));
  const uint32_t old_record = record, old_control = control;
  // The record area is settled first because the control area is compared with it below.
  if (!proc_ano(ctx, &record, row, column, kAreaRecord, nullptr)) return false;
  put_uint(file, R("record_area"), record);
  // Record and control area must not share a code, so an equal one is cleared before proc_ano gets
  // it.
  if (control == record) control = 0;
  // A file with its own control class passes its row and column capped at 15 and 16; otherwise the
  // control area uses the same row and column as the record.
  const bool own_class = file[R("own_control_class").offset] == '1';
  const bool ok = own_class ? proc_ano(ctx, &control, std::min(signed_byte(file, "class_row"), 15),
                                       std::min(signed_byte(file, "class_col"), 16), kAreaControlOwn, nullptr)
                            : proc_ano(ctx, &control, row, column, kAreaControl, nullptr);
  if (!ok) return false;
  put_uint(file, R("control_area"), control);
  // The stamp moves only when a code has changed, so compiling again with the same codes leaves it
  // as it was.
  if (record != old_record || control != old_control) put_stamp_now(file, R("area_stamp").offset);
  return true;
}

// ---- one field ----

// The element of one field, or false when it fails (its messages written).
bool compile_element(dd_ctx& ctx, uint8_t* field, uint8_t* delem, uint8_t* file, uint32_t* offset,
                     uint32_t* fld_no) {
  // Only class 1 moves the offset and the field number forward. Headers and redefinitions take no
  // space here.
  const uint8_t element_class = static_cast<uint8_t>(get(field, F("elem_class")));
  switch (element_class) {
    case 1: {
      if (!cmpl_dom_fld(ctx, field, delem, file, *offset)) return false;
      // All occurrences lie one after another: at offset 10, 3 occurrences of length 4 end at 22,
      // and the next field starts there.
      const uint64_t count = get(delem, E("occurs"));
      const uint64_t end = *offset + count * get(delem, E("length"));
      // The record length is a 16-bit word: a field that would end beyond
      // it is refused rather than wrapping the length.
      if (end > kMaxRecordLength) {
        dd_msg(ctx, 100690, kMsgLevelFile, element_name(delem));
        return false;
      }
      // The element gets the number of its first slot; the counter then skips all its slots in all
      // occurrences.
      put_uint(delem, E("fld_no"), *fld_no);
      *offset = static_cast<uint32_t>(end);
      *fld_no += static_cast<uint32_t>(count * get(delem, E("slots")));
      return true;
    }
    case 2:
      // The depth is raised before the group is compiled, so compile_field treats the group's own
      // element as inside a group too. A depth above 0 at the end of the scan fails the file.
      ++ctx.group_depth;
      [[fallthrough]];
    case 4:
    case 5: {
      auto part = element_class == 2 ? file_compile_parts.compile_group : file_compile_parts.compile_redefinition;
      if (part) return part(ctx, field, delem);
      sys_err("DD1", __LINE__, "dd1, cmpl_fi: element class %u of %.22s cannot be compiled here", element_class,
              reinterpret_cast<const char*>(field + F("name").offset));
      return false;
    }
    case 3:
      std::memset(delem, 0, kDelem.size);
      // The first 300 bytes of an element are laid out like a FIELD record; the rest must be zero
      // before header_element fills in its values.
      std::memcpy(delem, field, 300);
      return cpy_elem(field, delem);
    default:
      dd_msg(ctx, 102660, kMsgLevelField, field + F("name").offset);
      return false;
  }
}

// What every element of the file takes from the file.
void take_file_values(uint8_t* delem, const uint8_t* file) {
  // A header holds no data, so it gets area code 0.
  const bool header = get(delem, E("elem_class")) == 3;
  put_uint(delem, E("area_code"), header ? 0 : get(file, R("record_area")));
  // Copies three adjacent bytes from file_byte on, so both layouts must keep them in the same
  // order.
  std::memcpy(delem + E("file_byte").offset, file + R("file_byte").offset, 3);
  for (uint32_t i = 0; i < 3; ++i) {
    const FieldLayout code = E("codes").at(i);
    // Only a blank code is inherited; one set for the element itself stays.
    if (is_blank(delem + code.offset, code.length))
      std::memcpy(delem + code.offset, file + R("codes").at(i).offset, code.length);
  }
}

// The key step comes before the MELEM write because it sets key_no in the element. FIELD is
// rewritten last, so a field that failed in an earlier step keeps its old record.
bool compile_field(dd_ctx& ctx, const ScannedRecord& r, uint8_t* file, uint32_t* offset, uint32_t* fld_no) {
  uint8_t* field = r.bytes;
  uint8_t delem[kDelem.size];
  if (!compile_element(ctx, field, delem, file, offset, fld_no)) return false;
  if (ctx.group_depth > 0) {
    // A substring is refused inside an open group.
    if (get(delem, E("elem_class")) == 4) {
      dd_msg(ctx, 100570, kMsgLevelField, element_name(delem));
      return false;
    }
    if (!file_compile_parts.take_into_groups || !file_compile_parts.take_into_groups(ctx, delem, file)) return false;
  }
  take_file_values(delem, file);
  if (get(delem, E("key_kind")) < kNotAKey && !dd_add_key(ctx, delem, file, static_cast<uint8_t>(get(field, F("key_no")))))
    return false;
  if (const uint32_t s = dd_write(ctx.melem, delem, kDelem.size)) {
    err_report(s, "bad melem write", "DD1", __LINE__);
    return false;
  }
  if (const uint32_t s = dd_rewrite(r.through, field, r.length)) {
    err_report(s, "Bad fld rewrite ", "DD1", __LINE__);
    return false;
  }
  return true;
}

}  // namespace

// The read makes the element the current record for the rewrite; its contents are discarded.
// Returns the status of whichever step failed, 0 when both succeed.
uint32_t dd_rewrite_melem(dd_ctx& ctx, const uint8_t* delem) {
  uint8_t held[kDelem.size];
  if (const uint32_t s = dd_read(ctx.melem, 0, delem + E("name").offset, 22, held, sizeof held, true)) return s;
  return dd_rewrite(ctx.melem, delem, kDelem.size);
}

namespace {

void blank_field(uint8_t* delem, const char* name) { std::memset(delem + E(name).offset, ' ', E(name).span()); }
void copy_from_field(uint8_t* delem, const uint8_t* field, const char* name) {
  std::memcpy(delem + E(name).offset, field + F(name).offset, E(name).span());
}
// Both ends are included, so 64 to 83 copies 20 bytes. It works only where element and field have
// the same layout.
void copy_range(uint8_t* delem, const uint8_t* field, size_t from, size_t to) {
  std::memcpy(delem + from, field + from, to - from + 1);
}

// A blank label is the element's name; blank headings take the label.
void label_and_headings(uint8_t* delem) {
  if (is_blank(delem + E("label").offset, E("label").length)) {
    blank_field(delem, "label");
    std::memcpy(delem + E("label").offset, element_name(delem), 22);
  }
  // Runs after the label has been filled in, so the heading is never left without text. A heading
  // in either line keeps both as designed.
  if (is_blank(delem + E("heading_1").offset, E("heading_1").length) &&
      is_blank(delem + E("heading_2").offset, E("heading_2").length))
    std::memcpy(delem + E("heading_2").offset, delem + E("label").offset, E("heading_2").length);
}

// What an element that holds no value of its own has: no ranges, masks or
// values of a domain, plain alpha settings.
void no_domain_values(uint8_t* delem) {
  for (const char* text : {"initial_value", "edit_mask", "display_mask", "dom_low_range", "dom_high_range"})
    blank_field(delem, text);
  put_uint(delem, E("dom_low_op"), 255);
  put_uint(delem, E("dom_high_op"), 255);
  put_uint(delem, E("token_len"), 0);
  put_uint(delem, E("alpha_option"), 2);
  put_uint(delem, E("alpha_subkind"), 0);
  put_uint(delem, E("justification"), 0);
  delem[E("pad_char").offset] = ' ';
  delem[E("blank_handling").offset] = '0';
}

// Length and slots stay 0 until the group is closed and its members are known.
void group_header(uint8_t* delem) {
  label_and_headings(delem);
  for (const char* n : {"fld_no", "length", "digits", "decimals", "slots"}) put_uint(delem, E(n), 0);
  no_domain_values(delem);
  blank_field(delem, "null_value");
  delem[E("alpha_flag").offset] = '1';
}

// A header element: no data, no key, no texts. (Its bytes after the
// field's 300 are zero, so its alpha sub-kind is 0.)
void header_element(uint8_t* delem) {
  for (const char* text : {"ref_name", "label", "heading_1", "heading_2", "low_range", "high_range", "lookup_appl",
                           "lookup_file", "lookup_field", "null_value"})
    blank_field(delem, text);
  for (const char* zero : {"area_code", "offset", "length", "option_94", "role", "key_no", "fld_no", "data_type",
                           "digits", "decimals"})
    put_uint(delem, E(zero), 0);
  put_uint(delem, E("occurs"), 1);
  // Keeps the header out of the key step in compile_field.
  put_uint(delem, E("key_kind"), kNotAKey);
  put_uint(delem, E("low_op"), 255);
  put_uint(delem, E("high_op"), 255);
  for (const char* flag : {"work_field", "option_char", "signed"}) delem[E(flag).offset] = '0';
  delem[E("order").offset] = ' ';
  delem[E("dups").offset] = ' ';
  delem[E("alpha_flag").offset] = '1';
  no_domain_values(delem);
}

// The identity, options and texts a redefinition takes from its own field.
void redefinition_identity(uint8_t* delem, const uint8_t* field) {
  // The element holds a copy of the redefined element at this point, so whatever is not
  // overwritten here or by the caller is inherited from it.
  for (const char* n : {"name", "elem_class", "ref_name", "label", "heading_1", "heading_2", "key_kind"})
    copy_from_field(delem, field, n);
  copy_range(delem, field, 64, 83);  // element number, identity, definition stamp
  copy_range(delem, field, 255, 287);  // lookup
  // The role stays with the redefined element, whose number the FILE slot holds.
  put_uint(delem, E("role"), 0);
}

void substring(uint8_t* delem, const uint8_t* field) {
  // The field's offset is a position counted from 1 within the redefined element: position 3 of an
  // element at offset 40 starts at 42. It is worked out before the copies below change the
  // element.
  const uint64_t start = get(delem, E("offset")) + get(field, F("offset")) - 1;
  redefinition_identity(delem, field);
  for (const char* n : {"length", "occurs"}) copy_from_field(delem, field, n);
  // Byte 93 is left as the redefined element has it, while a synonym takes all of 92 to 94.
  delem[92] = field[92];
  delem[94] = field[94];
  copy_range(delem, field, 191, 254);  // order, duplicates, field ranges
  put_uint(delem, E("offset"), start);
  blank_field(delem, "initial_value");
  // The domain's masks and ranges describe the whole element, not a part of it, so a substring
  // drops them.
  no_domain_values(delem);
  label_and_headings(delem);
}

// Offset, length, type and domain values stay those of the redefined element, so both names
// describe the same data.
void synonym(uint8_t* delem, const uint8_t* field) {
  redefinition_identity(delem, field);
  copy_from_field(delem, field, "work_field");
  copy_range(delem, field, 92, 94);
  copy_range(delem, field, 191, 192);
  label_and_headings(delem);
}

}  // namespace

// For classes 4 and 5 the element must already hold a copy of the redefined element, for class 3
// the field's bytes followed by zeros. Class 1 is compiled by cmpl_dom_fld and ends in the default
// branch.
bool cpy_elem(const uint8_t* field, uint8_t* delem) {
  switch (get(field, F("elem_class"))) {
    case 2: group_header(delem); return true;
    case 3: header_element(delem); return true;
    case 4: substring(delem, field); return true;
    case 5: synonym(delem, field); return true;
    default:
      sys_err("DD2", __LINE__, "dd2, cpy_elem entered default in switch");
      return false;
  }
}

bool dd_cmpl_syn(dd_ctx& ctx, uint8_t* field, uint8_t* delem) {
  dd_trace(ctx, 2, field + F("name").offset, 22, "syn. or substring");
  const uint8_t* name = field + F("name").offset;
  const uint8_t* ref = field + F("ref_name").offset;
  uint8_t redefined[kDelem.size];
  // Only elements already written to MELEM are found, so a field can redefine only one compiled
  // before it.
  const uint32_t status = dd_read(ctx.melem, 0, ref, 22, redefined, sizeof redefined, false);
  if (status == kFmKeyNotFound || status == kFmNotFound) {
    // Not compiled: failed earlier, comes later, or does not exist.
    uint8_t other[kField.size];
    const uint32_t s = dd_read(ctx.field, 0, ref, 22, other, sizeof other, false);
    if (s && s != kFmKeyNotFound && s != kFmNotFound) {
      err_report(s, "Bad fld read", "DD1", __LINE__);
      return false;
    }
    // The order tells why the element is missing: field 7 naming field 3 gets 100170, because 3
    // has been passed without success; naming field 9 gets 100180, because 9 is still to come.
    // Without a FIELD record it is 100710.
    const uint32_t message = s ? 100710 : get(field, F("elem_no")) >= get(other, F("elem_no")) ? 100170 : 100180;
    dd_msg(ctx, message, kMsgLevelField, name);
    return false;
  }
  if (status) {
    err_report(status, "Bad element read ", "DD1", __LINE__);
    return false;
  }
  const uint64_t redefined_class = get(redefined, E("elem_class"));
  if (get(field, F("elem_class")) == 5) {
    // A synonym must name a class 1 element directly, not a group, a header or another
    // redefinition.
    if (redefined_class >= 2 && redefined_class <= 5) {
      dd_msg(ctx, 100600, kMsgLevelField, name);
      return false;
    }
    if (get(field, F("occurs")) > get(redefined, E("occurs"))) {
      dd_msg(ctx, 100610, kMsgLevelField, name);
      return false;
    }
  } else {
    if (get(field, F("offset")) + get(field, F("length")) - 1 > get(redefined, E("length")))
      dd_msg(ctx, 100580, kMsgLevelField, name);
    if (get(redefined, E("occurs")) > 1) {
      dd_msg(ctx, 100590, kMsgLevelField, redefined + E("name").offset);
      return false;
    }
  }
  // The copy has to come first, because cpy_elem only lays the field's own values over it.
  std::memcpy(delem, redefined, kDelem.size);
  return cpy_elem(field, delem);
}

bool dd_chk_elem_role(dd_ctx& ctx, uint8_t* file, const uint8_t* delem, uint8_t category) {
  const RoleSlots* r = role_slots(category, static_cast<uint8_t>(get(delem, E("role"))));
  if (!r) return true;
  // All slots are tested before one is filled, so a refused role leaves the file unchanged. A
  // number with role 4 needs both 148 and 152 and so excludes roles 2 and 3; 0 means free, which
  // is why cmpl_fi clears the slots first.
  for (uint16_t slot : r->slots)
    if (slot && get_u32(file, slot) != 0) {
      dd_msg(ctx, r->message, kMsgLevelField, element_name(delem));
      return false;
    }
  for (uint16_t slot : r->slots)
    if (slot) put_u32(file, slot, static_cast<uint32_t>(get(delem, E("elem_no"))));
  return true;
}

bool cmpl_dom_fld(dd_ctx& ctx, const uint8_t* field, uint8_t* delem, uint8_t* file, uint32_t offset) {
  dd_trace(ctx, 2, field + F("name").offset, 22, "domain field");
  uint8_t domain[kDomain.size];
  if (!dd_get_dom(ctx, field, domain) || !dd_bld_delem(ctx, domain, field, delem)) return false;
  const uint64_t type = get(delem, E("data_type")), length = get(delem, E("length"));
  // Two slots go to an 8-byte binary date, to type 12 and to a packed day-of-year date with time
  // elements, whose lowest element code, held in decimals, is below 5.
  const bool two_slots = (get(domain, kDomain.field("category")) == 2 &&
                          get(domain, kDomain.field("storage_kind")) == 1 && length == 8) ||
                         type == 12 || (type == 9 && get(delem, E("decimals")) < 5);
  put_uint(delem, E("slots"), two_slots ? 2 : 1);
  if (type >= 5 && type <= 7 && length) {
    // An 8-byte element needs only a 4-byte boundary; lengths 1, 2 and 4 need their own.
    const uint64_t unit = length == 8 ? 4 : length;
    if (offset % unit) {
      // Bytes missing to the next multiple of the length: length 4 at offset 6 gives 2. For length
      // 8, d is never 4 or 8 here, since the offset is not a multiple of 4.
      const uint64_t d = length - offset % length;
      if (d >= 1 && d <= 7 && d != 4) dd_msg(ctx, misalign_message(static_cast<uint32_t>(d)), kMsgLevelField, element_name(delem));
      else sys_err("DD1", __LINE__, "dd1, cmpl_dom_fld entered default in switch");
    }
  }
  if (offset > kMaxElementOffset) {
    dd_msg(ctx, 100690, kMsgLevelFile, element_name(delem));
    return false;
  }
  put_uint(delem, E("offset"), offset);
  // cmpl_fi starts the flag at '1'; the first domain field with another role turns it off for the
  // whole file.
  if (get(field, F("role")) != 1) file[R("role1_flag").offset] = '0';
  return dd_chk_elem_role(ctx, file, delem, static_cast<uint8_t>(get(domain, kDomain.field("eff_category"))));
}

bool dd_add_key(dd_ctx& ctx, uint8_t* delem, uint8_t* file, uint8_t designed) {
  // The claimed table holds 0 to 16: a higher designed number is no claim,
  // the element gets the lowest free number when the keys are numbered.
  if (designed <= kMaxKeyNumber) {
    // A number can be claimed once per file. The claim for 0 works the same way, so two fields
    // designed with key number 0 collide here.
    if (ctx.claimed_keys[designed]) {
      dd_msg(ctx, 100240, kMsgLevelField, element_name(delem));
      return false;
    }
    ctx.claimed_keys[designed] = true;
    put_uint(delem, E("key_no"), designed);
  } else {
    put_uint(delem, E("key_no"), kNotAKey);
  }
  uint32_t index = 0;
  if (get(delem, E("key_kind")) != 0) {
    // An alternate key takes the next free index, while the primary key always uses index 0.
    index = static_cast<uint32_t>(get(file, R("key_count")));
    put_uint(file, R("key_count"), index + 1);
    // Allows a count of 17: the primary key and 16 alternates.
    if (index + 1 >= 18) {
      dd_msg(ctx, 100800, kMsgLevelFile, ctx.name_bytes());
      return false;
    }
  }
  if (get(delem, E("elem_class")) == 2) {
    // Its slot count and length follow when the group closes.
    put_uint(file, R("key_elements").at(index), get(delem, E("elem_no")));
    return dd_group_key(ctx, index);
  }
  const uint64_t count = get(delem, E("occurs"));
  // A key covers all occurrences of its element: 13 occurrences of 20 bytes make 260 and are
  // refused.
  const uint64_t length = get(delem, E("length")) * count;
  if (length > kMaxKeyLength) {
    dd_msg(ctx, 100660, kMsgLevelField, element_name(delem));
    return false;
  }
  put_uint(file, R("key_segs").at(index), get(delem, E("slots")) * count);
  put_uint(file, R("key_lengths").at(index), length);
  put_uint(file, R("key_elements").at(index), get(delem, E("elem_no")));
  // The test reads the lengths from the file record, so they have to be stored before it.
  if (!key_lengths_fit(file, index)) {
    dd_msg(ctx, 100810, kMsgLevelFile, ctx.name_bytes());
    return false;
  }
  return true;
}

// All work is done on a local copy, and the caller's record changes only at the end. Each early
// return therefore leaves the record as it came in, while errors found after the images are
// allocated still hand back the compiled copy.
bool cmpl_fi(dd_ctx& ctx, uint8_t* record) {
  dd_trace(ctx, 0, record, 8, "file");
  uint8_t file[kFile.size];
  std::memcpy(file, record, sizeof file);
  put_stamp_now(file, R("compile_stamp").offset);
  ctx.group_depth = 0;
  ctx.claimed_keys.fill(false);
  std::memset(file + R("stamp_roles").offset, 0, R("stamp_roles").span());
  clear_keys(file, file[R("org").offset]);
  // Holds until cmpl_dom_fld meets a field whose role is not 1.
  file[R("role1_flag").offset] = '1';

  bool error = false, read_any = false;
  uint32_t offset = 0, fld_no = 1;
  const uint32_t end = dd_scan(ctx.field, 3, file, 8, kField.size, true, "bad fld constraint",
                               [&](const ScannedRecord& r) {
                                 read_any = true;
                                 if (!compile_field(ctx, r, file, &offset, &fld_no)) {
                                   // A failed field is let go and the scan goes on, so one run
                                   // reports the errors of all fields.
                                   dd_release(r.through);
                                   error = true;
                                 }
                                 return true;
                               });
  if (!read_any && (end == kFmNotFound || end == kFmKeyNotFound)) {
    dd_msg(ctx, 100260, kMsgLevelFile, file);
    return false;
  }
  if (end != kFmNotFound) {
    if (!read_any) err_report(end, "Bad Read Next ", "DD1", __LINE__);
    return false;
  }
  if (ctx.group_depth > 0) {
    uint8_t header[22];
    if (dd_open_group_header(ctx, header)) dd_msg(ctx, 100630, kMsgLevelField, header);
    return false;
  }
  put_uint(file, R("rec_len"), offset);
  // A file with nothing but headers, for example, has no data and no record to describe.
  if (offset == 0) {
    dd_msg(ctx, 100700, kMsgLevelFile, file);
    return false;
  }
  // Reported only under trace. An offset of 10 gives 4 - 2 = 2 missing bytes; the argument stays
  // within 1 to 3.
  if (ctx.trace && offset % 4) dd_msg(ctx, misalign_message(4 - offset % 4), kMsgLevelFile, file);

  // The images are as long as the record, so they can be allocated only now that the length is
  // final, and must exist before number_keys has the elements' parts built.
  ctx.null_image = static_cast<uint8_t*>(mm_alloc(ctx.pool, offset));
  ctx.init_image = static_cast<uint8_t*>(mm_alloc(ctx.pool, offset));
  if (!ctx.null_image || !ctx.init_image) return false;
  std::memset(ctx.null_image, ' ', offset);
  std::memset(ctx.init_image, ' ', offset);

  bool primary_seen = false;
  // Runs even after a field error, so that key errors show up in the same run. It needs the final
  // key count and so cannot start during the scan.
  if (!number_keys(ctx, file, &primary_seen)) error = true;
  // number_keys sets primary_seen when it meets an element of key kind 0.
  if (file[R("org").offset] == kOrgKeyed && !primary_seen) {
    dd_msg(ctx, 100670, kMsgLevelFile, file);
    error = true;
  }
  // Area codes are handed out only when everything before has succeeded.
  if (!error && !give_area_codes(ctx, file)) error = true;
  std::memcpy(record, file, sizeof file);
  return !error;
}

}  // namespace vorn
