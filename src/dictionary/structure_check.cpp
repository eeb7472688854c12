// dd_chk_struct: what of a file's definition its stored data depend on.
#include "dictionary/structure_check.h"

#include <cstring>
#include <vector>

#include "core/design_records.h"
#include "core/error_report.h"
#include "dictionary/dictionary_context.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

// Answers one question for the dictionary compile: do the stored FILE and ELEMENT records describe
// the same stored data as the newly compiled ones. dd_chk_struct compares the two FILE records,
// then each stored element with its MELEM counterpart, then the members of group keys, and gives
// up with false at the first difference. The stored side is read into memory once, while the new
// side is fetched record by record through find_new. The order matters: the group check skips
// class 1 members because the element pass has already compared them.
const FieldLayout& E(const char* name) { return kDelem.field(name); }
const FieldLayout& R(const char* name) { return kFile.field(name); }
uint64_t get(const uint8_t* rec, const FieldLayout& f) { return get_uint(rec, f); }

constexpr uint8_t kNotAKey = 255;
using Record = std::vector<uint8_t>;

// Compares raw bytes rather than decoded values, so two different spellings of the same value
// count as a difference.
bool same(const uint8_t* a, const uint8_t* b, const char* name) {
  const FieldLayout& f = E(name);
  return std::memcmp(a + f.offset, b + f.offset, f.span()) == 0;
}
bool same_all(const uint8_t* a, const uint8_t* b, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (!same(a, b, n)) return false;
  return true;
}

bool file_attributes_equal(const uint8_t* stored, const uint8_t* now) {
  const uint8_t org_stored = stored[R("org").offset], org_now = now[R("org").offset];
  // Organisation 1 may become 2, but not the other way round.
  if (org_stored != org_now && !(org_stored == 1 && org_now == 2)) return false;
  if (std::memcmp(stored + 18, now + 18, 4) != 0) return false;
  if (get(stored, R("rec_len")) != get(now, R("rec_len"))) return false;
  const uint64_t count = get(stored, R("key_count"));
  if (count != get(now, R("key_count"))) return false;
  // Only the slots in use are compared, and never more than 17 of them, whatever key_count says.
  for (uint32_t k = 0; k < count && k < 17; ++k)
    if (get(stored, R("key_segs").at(k)) != get(now, R("key_segs").at(k)) ||
        get(stored, R("key_lengths").at(k)) != get(now, R("key_lengths").at(k)))
      return false;
  return true;
}

bool is_key(const uint8_t* e) { return get(e, E("key_kind")) < kNotAKey; }
bool is_class1(const uint8_t* e) { return get(e, E("elem_class")) == 1; }

// Two class-1 elements store their values alike.
bool values_stored_alike(const uint8_t* old, const uint8_t* now) {
  if (!same_all(old, now, {"occurs", "key_kind", "data_type", "null_value", "edit_mask", "signed", "digits", "decimals"}))
    return false;
  // key_kind was found equal above, so asking the old element whether it is a key answers for
  // both.
  if (is_key(old) && !same_all(old, now, {"key_no", "dups"})) return false;
  if (get(now, E("data_type")) != 1) return true;
  if (!same_all(old, now, {"justification", "pad_char"})) return false;
  if (old[E("alpha_flag").offset] == '1' && now[E("alpha_flag").offset] == '0') return false;
  // blank_handling matters only when the edit mask is blank. Testing the new mask is enough,
  // because the two masks are equal by now.
  return !is_blank(now + E("edit_mask").offset, E("edit_mask").length) || same(old, now, "blank_handling");
}

bool element_unchanged(const uint8_t* old, const uint8_t* now) {
  // An element that is neither class 1 nor a key on either side has no effect on stored data, so
  // it may move or change its length.
  if (!is_class1(old) && !is_class1(now) && !is_key(old) && !is_key(now)) return true;
  if (!same_all(old, now, {"offset", "length"})) return false;
  if (is_class1(old) && is_class1(now)) return values_stored_alike(old, now);
  // Reached when at least one side is not of class 1. If neither is a key, the equal offset and
  // length are enough; otherwise all the key attributes must agree.
  if (get(now, E("key_kind")) >= kNotAKey && get(old, E("key_kind")) == kNotAKey) return true;
  return same_all(old, now, {"key_kind", "key_no", "order", "dups"});
}

// The MELEM element of the name, else of the identity.
bool find_new(dd_ctx& ctx, const uint8_t* old, uint8_t* now, bool by_identity) {
  // Index 0 is searched with the 22-byte name and index 1 with the 8-byte identity. The second
  // search runs only if the caller accepts a renamed element; a result of 0 means now has been
  // filled.
  if (dd_read(ctx.melem, 0, old + E("name").offset, 22, now, kDelem.size, false) == 0) return true;
  return by_identity && dd_read(ctx.melem, 1, old + E("identity").offset, 8, now, kDelem.size, false) == 0;
}

// The members of a stored group key are where they were.
bool group_members_unchanged(dd_ctx& ctx, const std::vector<Record>& stored, size_t header) {
  const uint8_t* thru = stored[header].data() + E("ref_name").offset;
  // Members are the records that follow the header, so stored must keep its index 2 order. The
  // element named by ref_name ends the walk and is not compared.
  for (size_t i = header + 1; i < stored.size(); ++i) {
    const uint8_t* old = stored[i].data();
    if (std::memcmp(old + E("name").offset, thru, 22) == 0) break;
    if (is_class1(old)) continue;
    uint8_t now[kDelem.size];
    if (!find_new(ctx, old, now, true) || !same_all(old, now, {"offset", "length"})) return false;
  }
  return true;
}

}  // namespace

bool dd_chk_struct(dd_ctx& ctx, const uint8_t* file) {
  uint8_t stored_file[kFile.size];
  const uint32_t status = dd_read(ctx.file, 0, file, 8, stored_file, sizeof stored_file, false);
  if (status) {
    // A file that is not in the dictionary yet has no stored structure to compare, which is no
    // error. Any other status is reported, and the answer is false in both cases.
    if (status != kFmKeyNotFound && status != kFmNotFound) err_report(status, "Bad FILE read", "DD1", __LINE__);
    return false;
  }
  if (!file_attributes_equal(stored_file, file)) return false;

  std::vector<Record> stored;
  dd_scan(ctx.element, 2, file, 8, kElement.size, false, "bad elem constraint", [&](const ScannedRecord& r) {
    stored.emplace_back(r.bytes, r.bytes + kElement.size);
    return true;
  });
  for (const Record& old : stored) {
    uint8_t now[kDelem.size];
    // The search is by name alone, so a stored element that was renamed makes the structure count
    // as changed, even if its identity is still there.
    if (!find_new(ctx, old.data(), now, false) || !element_unchanged(old.data(), now)) return false;
  }
  for (uint32_t k = 0; k < get(stored_file, R("key_count")) && k < 17; ++k) {
    const uint64_t number = get(stored_file, R("key_elements").at(k));
    size_t at = 0;
    while (at < stored.size() && get(stored[at].data(), E("elem_no")) != number) ++at;
    // A key whose element number is not among the stored elements cannot be checked, and the
    // structure then counts as changed.
    if (at == stored.size()) return false;
    if (get(stored[at].data(), E("elem_class")) == 2 && !group_members_unchanged(ctx, stored, at)) return false;
  }
  return true;
}

}  // namespace vorn
