// db_cmp_struct and db_load_struct (the STRUCT layout is described in
// files/front/structure_files.cpp).
#include "dictionary/restructure/structure_compare.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "core/bytes.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "dictionary/dictionary_context.h"
#include "dictionary/restructure/restructure_context.h"
#include "dictionary/restructure/restructure_elements.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

// Decides whether the stored records of a data file can stay as they are under its dictionary
// definition. db_load_struct unpacks the file's STRUCT records into three memory files, and
// db_cmp_struct sets those against the dictionary's records. The comparison runs from the whole to
// the detail: compile stamp, structure stamp, file attributes, null images, single elements, group
// keys. Once the structure stamps differ, the first detail that does not fit ends it with the
// answer to convert. All state passes through the RestructureContext, whose file_record has to be
// read before the helpers run, because they take the dictionary's stamps from it.
constexpr const char* kModule = "DB";
constexpr uint16_t kStructRecordLength = 1016;
constexpr uint8_t kNullImage = 2;
constexpr uint8_t kOrgOneRecord = 1, kOrgKeyless = 2;
// Number of key slots compared in a FILE record; key_count is limited to it before it serves as a
// bound for slot numbers.
constexpr uint32_t kKeySlots = 17;
constexpr size_t kImageBytes = 13;  // an INITIAL record's image starts here

const FieldLayout& R(const char* name) { return kFile.field(name); }
uint64_t file_value(const uint8_t* f, const char* name) { return get_uint(f, R(name)); }

// The compile stamp of FILE against that of the file's first element.
bool compiled(RestructureContext& ctx) {
  const uint8_t* file = ctx.file_record.data();
  const size_t stamp = R("compile_stamp").offset;
  // The stamp is eight bytes in two halves, and one half equal to kNoStamp is enough to count as
  // not compiled.
  if (get_u32(file, stamp) == kNoStamp || get_u32(file, stamp + 4) == kNoStamp) return false;
  std::optional<std::vector<uint8_t>> first;
  // The eight name bytes are the prefix on index 2, so only this file's elements are visited. The
  // callback returns false to stop after the first one; with no element at all, first stays empty
  // and the file counts as not compiled.
  dd_scan(ctx.at(Slot::element), 2, ctx.ident.name_bytes(), 8, kElement.size, false, "Bad elem attach",
          [&](const ScannedRecord& r) {
            first.emplace(r.bytes, r.bytes + r.length);
            return false;
          });
  if (!first || first->size() < kElement.size) return false;
  return std::memcmp(first->data() + E("compile_stamp").offset, file + stamp, 8) == 0;
}

// Whether the records keep their layout under the dictionary's file
// attributes (organisation 1 may become 2, nothing else may change).
bool attributes_fit(const uint8_t* old_file, const uint8_t* file) {
  const uint64_t old_org = file_value(old_file, "org"), org = file_value(file, "org");
  // The exception works in one direction: old 1 with new 2 passes, old 2 with new 1 means
  // conversion.
  if (old_org != org && !(old_org == kOrgOneRecord && org == kOrgKeyless)) return false;
  for (size_t b = 18; b <= 21; ++b)
    if (old_file[b] != file[b]) return false;
  if (file_value(old_file, "rec_len") != file_value(file, "rec_len")) return false;
  if (file_value(old_file, "key_count") != file_value(file, "key_count")) return false;
  // All 17 slots are compared, also those beyond key_count, so a difference in a slot that no key
  // uses still leads to conversion.
  for (uint32_t k = 0; k < kKeySlots; ++k) {
    if (get_uint(old_file, R("key_segs").at(k)) != get_uint(file, R("key_segs").at(k))) return false;
    if (get_uint(old_file, R("key_lengths").at(k)) != get_uint(file, R("key_lengths").at(k))) return false;
  }
  return true;
}

// The null images of the file, dictionary against the old definition,
// piece by piece in key order.
bool null_images_fit(RestructureContext& ctx) {
  // The search prefix is the eight-byte file name followed by the kind byte, which limits both
  // reads to the null image pieces of this one file.
  uint8_t prefix[9];
  std::memcpy(prefix, ctx.ident.name_bytes(), 8);
  prefix[8] = kNullImage;
  const auto now = read_all(ctx.at(Slot::initial), 0, prefix, sizeof prefix, kInitial.size);
  const auto old = read_all(ctx.at(Slot::old_initial), 0, prefix, sizeof prefix, kInitial.size);
  for (size_t i = 0; i < now.size(); ++i) {
    // A piece the old copy lacks, or one of another length, is a mismatch. The size test also has
    // to come before the byte comparison, which reads as many bytes from the old piece as the new
    // one holds.
    if (i >= old.size() || old[i].size() != now[i].size()) return false;
    // The 13 bytes ahead of the image are left out, so a difference there alone does not force a
    // conversion.
    if (now[i].size() > kImageBytes && !std::equal(now[i].begin() + kImageBytes, now[i].end(), old[i].begin() + kImageBytes))
      return false;
  }
  return true;
}

// The bytes of a field's domain that decide its stored form.
bool field_form_fits(const uint8_t* old_e, const uint8_t* e, uint32_t& outcome) {
  if (elem_value(old_e, "occurs") != elem_value(e, "occurs") || elem_value(old_e, "data_type") != elem_value(e, "data_type"))
    return false;
  const FieldLayout& mask = E("edit_mask");
  // The mask is compared as raw bytes over its whole length, so from here on both elements have
  // the same mask and testing one of them for blanks answers for both.
  if (std::memcmp(old_e + mask.offset, e + mask.offset, mask.length) != 0) return false;
  const bool domain_blank = is_blank(e + mask.offset, mask.length);
  if (elem_value(e, "data_type") == 1) {
    // For data type 1 the justification counts only when there is an edit mask; with a blank mask
    // it may change freely.
    if (!domain_blank && elem_value(old_e, "justification") != elem_value(e, "justification")) return false;
    const uint8_t old_flag = old_e[E("alpha_flag").offset], flag = e[E("alpha_flag").offset];
    if (old_flag != flag) {
      if (flag == '1') return false;
      outcome = kMsgStructRenewed;
    }
    // Just one of the two bytes is compared: blank_handling under a blank mask, pad_char under a
    // filled one. A change in the other does not count.
    const char* pad_or_blanks = domain_blank ? "blank_handling" : "pad_char";
    if (old_e[E(pad_or_blanks).offset] != e[E(pad_or_blanks).offset]) return false;
  }
  // These three are checked for every data type, type 1 included, since the block above falls
  // through to here.
  for (const char* name : {"signed", "digits", "decimals"})
    if (old_e[E(name).offset] != e[E(name).offset]) return false;
  return true;
}

// One dictionary element against its old self. False: the records must be
// converted.
bool element_fits(const OldElements& old, const uint8_t* e, uint32_t& outcome, bool& class_changed) {
  bool by_identity = false;
  // A match by identity instead of by name is a rename. It does not end the comparison: the old
  // self found this way goes through the same checks as one found by name.
  const uint8_t* o = old.find(e, &by_identity);
  if (by_identity) outcome = kMsgStructRenewed;
  if (!o) {
    // A field without an old self has no stored value to keep, so the records must be converted.
    // Any other new element, such as a group header, adds nothing to the record.
    if (elem_value(e, "elem_class") == kClassField) return false;
    outcome = kMsgStructRenewed;
    return true;
  }
  const bool fields = elem_value(e, "elem_class") == kClassField || elem_value(o, "elem_class") == kClassField;
  // When neither side is a field or a key, the element has no bearing on the stored data, and even
  // a changed offset or length is accepted.
  if (!fields && elem_value(e, "key_kind") == kNotAKey && elem_value(o, "key_kind") == kNotAKey) return true;
  // A change of class is only noted here, and the remaining checks still run. db_cmp_struct turns
  // the note into a conversion once everything else has fitted.
  if (elem_value(e, "elem_class") != elem_value(o, "elem_class")) class_changed = true;
  for (const char* name : {"offset", "length", "key_kind", "key_no", "dups"})
    if (elem_value(e, name) != elem_value(o, name)) return false;
  if (elem_value(e, "elem_class") == kClassField && elem_value(o, "elem_class") == kClassField)
    return field_form_fits(o, e, outcome);
  return true;
}

// The elements inside each group key keep their place.
bool group_keys_fit(const std::vector<std::vector<uint8_t>>& elements, const OldElements& old,
                    const uint8_t* file, uint32_t& outcome) {
  const uint32_t keys = static_cast<uint32_t>(std::min<uint64_t>(file_value(file, "key_count"), kKeySlots));
  for (uint32_t k = 0; k < keys; ++k) {
    const uint64_t number = get_uint(file, R("key_elements").at(k));
    // The key's element is looked up by number, but its members are then taken by position. The
    // vector must therefore keep the index 2 order in which it was read.
    auto key = std::find_if(elements.begin(), elements.end(),
                            [&](const std::vector<uint8_t>& e) { return elem_value(e.data(), "elem_no") == number; });
    if (key == elements.end() || elem_value(key->data(), "elem_class") != kClassGroup) continue;
    const std::string_view thru = elem_text(key->data(), "ref_name");
    // The walk starts behind the header and stops at the element named in ref_name, which is not
    // itself looked at, or at the end of the list.
    for (auto it = key + 1; it != elements.end() && elem_text(it->data(), "name") != thru; ++it) {
      // Fields were already held to the same offset and length by element_fits, which
      // db_cmp_struct runs first.
      if (elem_value(it->data(), "elem_class") == kClassField) continue;
      bool by_identity = false;
      const uint8_t* o = old.find(it->data(), &by_identity);
      if (by_identity) outcome = kMsgStructRenewed;
      if (!o || elem_value(o, "offset") != elem_value(it->data(), "offset") ||
          elem_value(o, "length") != elem_value(it->data(), "length"))
        return false;
    }
  }
  return true;
}

// A design file's STRUCT copy of FILE takes the dictionary's structure
// stamp: the design files' structure is fixed by the program.
void renew_design_stamp(RestructureContext& ctx) {
  arb* st = ctx.at(Slot::structure);
  uint8_t record[kStructRecordLength];
  uint16_t length = 0;
  if (!start_at(st, 0, nullptr, 0)) return err_report(st->status, "STRUCT file start ", kModule, __LINE__);
  // The first read passes over the header record. The second fetches the FILE copy with a hold, as
  // it is the record rewritten below; only its eight stamp bytes change.
  if (!read_next_into(st, record, sizeof record, &length) ||
      !read_next_into(st, record, sizeof record, &length, arb_mode::kHold))
    return err_report(st->status, "STRUCT file read ", kModule, __LINE__);
  const FieldLayout& stamp = R("struct_stamp");
  std::memcpy(record + stamp.offset, ctx.file_record.data() + stamp.offset, 8);
  if (!rewrite_from(st, record, kStructRecordLength)) err_report(st->status, "Bad STRUCT rewrite ", kModule, __LINE__);
}

}  // namespace

// Works out how many bytes of a copy are real, since the STRUCT record itself is read into a
// buffer of fixed size. With 2500 bytes there are 3 pieces: index 0 and 1 give 13 + 1000 = 1013,
// index 2 gives 13 + 500 = 513, and index 3 begins the next image with 1013 again. With exactly
// 2000 bytes the last piece is a full one, 1013, because the division uses 2000 - 1.
uint16_t struct_initial_length(uint16_t record_length, uint32_t index) {
  if (record_length <= kInitialPiece) return static_cast<uint16_t>(kImageBytes + record_length);
  const uint32_t pieces = (record_length + kInitialPiece - 1) / kInitialPiece;
  if (index % pieces != pieces - 1) return static_cast<uint16_t>(kImageBytes + kInitialPiece);
  return static_cast<uint16_t>(kImageBytes + record_length - kInitialPiece * ((record_length - 1u) / kInitialPiece));
}

bool db_load_struct(RestructureContext& ctx) {
  if (uint32_t s = ctx.create_memory(Slot::old_file, fd_file, "0DO"); s)
    return err_report(s, "Memory element file create", kModule, __LINE__), false;
  if (uint32_t s = ctx.create_memory(Slot::old_element, fd_element, "0DO"); s)
    return err_report(s, "Memory element file create", kModule, __LINE__), false;
  if (uint32_t s = ctx.create_memory(Slot::old_initial, fd_initial, "0DO"); s)
    return err_report(s, "Memory Initial File Create", kModule, __LINE__), false;
  arb* st = ctx.at(Slot::structure);
  uint8_t header[kStructRecordLength], record[kStructRecordLength];
  uint16_t length = 0;
  if (!start_at(st, 0, nullptr, 0)) return err_report(st->status, "STRUCT file start", kModule, __LINE__), false;
  // The order of the STRUCT records is fixed: header, FILE copy, INITIAL copies, ELEMENT copies.
  // The reads below depend on it, as nothing in a record is tested to tell its kind.
  if (!read_next_into(st, header, sizeof header, &length) || !read_next_into(st, record, sizeof record, &length))
    return err_report(st->status, "STRUCT file read", kModule, __LINE__), false;
  // Cleared before the record is copied, so the context's old FILE record and the one in the
  // memory file both carry the zero.
  put_u32(record, 172, 0);
  std::memcpy(ctx.old_file_record.data(), record, kFile.size);
  if (uint32_t s = dd_write(ctx.at(Slot::old_file), record, kFile.size)) err_report(s, "FILE write ", kModule, __LINE__);
  const uint16_t record_length = static_cast<uint16_t>(file_value(record, "rec_len"));
  // The header's first two numbers say how many INITIAL and ELEMENT copies follow. A file that
  // ends before those counts are reached makes the load fail.
  const uint32_t initial_copies = get_u32(header, 0), element_copies = get_u32(header, 4);
  for (uint32_t i = 0; i < initial_copies; ++i) {
    if (!read_next_into(st, record, sizeof record, &length))
      return err_report(st->status, "STRUCT file read", kModule, __LINE__), false;
    if (uint32_t s = dd_write(ctx.at(Slot::old_initial), record, struct_initial_length(record_length, i)))
      err_report(s, "INIT file write ", kModule, __LINE__);
  }
  for (uint32_t i = 0; i < element_copies; ++i) {
    if (!read_next_into(st, record, sizeof record, &length))
      return err_report(st->status, "STRUCT file read", kModule, __LINE__), false;
    if (uint32_t s = dd_write(ctx.at(Slot::old_element), record, kElement.size))
      err_report(s, "ELEMENT file write ", kModule, __LINE__);
  }
  return true;
}

uint32_t db_cmp_struct(RestructureContext& ctx) {
  if (uint32_t s = dd_read(ctx.at(Slot::file), 0, ctx.ident.name_bytes(), 8, ctx.file_record.data(), kFile.size, false); s) {
    err_report(s, "FILE read failed", kModule, __LINE__);
    return kMsgRestructFailed;
  }
  if (!compiled(ctx)) return kMsgNotCompiled;
  if (!db_load_struct(ctx)) return kMsgRestructFailed;
  const uint8_t* file = ctx.file_record.data();
  const size_t stamp = R("struct_stamp").offset;
  // Equal stamps end the work here, before any element is read. The old copy is already loaded by
  // then, so the caller finds it in the context in this case too.
  if (std::memcmp(ctx.old_file_record.data() + stamp, file + stamp, 8) == 0) return kMsgStructUnchanged;
  // The stamps differ from here on, so a renewal is the mildest answer left, and the checks below
  // can only replace it by a conversion.
  uint32_t outcome = kMsgStructRenewed;
  if (ctx.ident.design_file()) renew_design_stamp(ctx);
  if (!attributes_fit(ctx.old_file_record.data(), file) || !null_images_fit(ctx)) return kMsgMustConvert;
  const auto elements = read_all(ctx.at(Slot::element), 2, ctx.ident.name_bytes(), 8, kElement.size);
  // Without a prefix the read takes in the whole memory file, which holds the elements of this one
  // old definition.
  const OldElements old(read_all(ctx.at(Slot::old_element), 0, nullptr, 0, kElement.size));
  bool class_changed = false;
  for (const auto& e : elements)
    if (!element_fits(old, e.data(), outcome, class_changed)) return kMsgMustConvert;
  if (!group_keys_fit(elements, old, file, outcome)) return kMsgMustConvert;
  return class_changed ? kMsgMustConvert : outcome;
}

}  // namespace vorn
