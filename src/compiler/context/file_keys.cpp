// The key and segment arrays of a file record: one "KD" record of 12-byte
// key images and one "SD" record of the 8-byte segment images of all keys
// in order, each key pointing at the segment array by its number.
//
// A key is one element of the file, or a group whose members are the
// elements that follow it (by element number) up to its through-name; each
// occurrence of a member is a segment, and an 8-byte date or time is two
// 4-byte binary segments.
#include "compiler/context/file_keys.h"

#include <cstring>

#include "core/bytes.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "dictionary/dictionary_context.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

constexpr uint8_t kGroupClass = 2;
constexpr uint8_t kHeaderClass = 3;

uint32_t at(std::string_view f) { return kElement.field(f).offset; }
using Element = std::array<uint8_t, kElement.size>;

bool is_group(const Element& e) { return e[at("elem_class")] == kGroupClass || e[at("elem_class")] == kHeaderClass; }

// The segments of occurrence k of an element; false for a data type that
// cannot be part of a key.
bool add_occurrence(const Element& e, uint16_t k, uint8_t order, std::vector<key_seg>& segs) {
  const uint16_t fld = get_u16(e.data(), at("fld_no"));
  const uint16_t length = get_u16(e.data(), at("length"));
  const uint16_t offset = static_cast<uint16_t>(get_u16(e.data(), at("offset")) + k * length);
  key_seg s;
  switch (e[at("data_type")]) {
    case 1: case 3: case 4: case 8: case 9: case 10: case 11: case 12: case 13: case 15:
      kd_set_seg(s, static_cast<uint16_t>(fld + k), offset, length, kSegChars, order);
      break;
    case 5: kd_set_seg(s, static_cast<uint16_t>(fld + k), offset, length, kSegBinary, order); break;
    case 6:
    case 7:
      kd_set_seg(s, static_cast<uint16_t>(fld + k), offset, 4, kSegBinary, order);
      if (length == 8) {
        segs.push_back(s);
        kd_set_seg(s, static_cast<uint16_t>(fld + 2 * k + 1), static_cast<uint16_t>(offset + 4), 4, kSegBinary, order);
      }
      break;
    default: sys_err("PC", __LINE__, "pc_fi() inv key segment"); return false;
  }
  segs.push_back(s);
  return true;
}

// The members of a group key: the elements after the group in the file's
// element-number order (a range scan on ELEMENT key 2), up to and
// including its through-name.
bool add_group(arb* elements, const Element& group, std::vector<key_seg>& segs) {
  const uint32_t group_no = get_u32(group.data(), at("elem_no"));
  const std::string_view thru(reinterpret_cast<const char*>(group.data()) + at("ref_name"), 22);
  bool found = false;
  bool failed = false;
  dd_scan(elements, 2, group.data() + at("file_name"), 8, kElement.size, false, "bad read - delem file",
          [&](const ScannedRecord& r) {
            if (get_u32(r.bytes, at("elem_no")) <= group_no) return true;
            Element m{};
            std::memcpy(m.data(), r.bytes, kElement.size);
            const uint16_t count = std::max<uint16_t>(get_u16(m.data(), at("occurs")), 1);
            for (uint16_t k = 0; !is_group(m) && k < count && !failed; ++k)
              failed = !add_occurrence(m, k, m[at("order")], segs);
            found = std::string_view(reinterpret_cast<const char*>(m.data()) + at("name"), 22) == thru;
            return !failed && !found;
          });
  if (failed) return false;
  if (!found) sys_err("PC", __LINE__, "pc_fi() group thru not found");
  return found;
}

// The key flags: duplicates '1' 1, blank 17; the primary key 4; key kind 2
// adds 2.
uint8_t key_flags(const Element& e) {
  const char dups = static_cast<char>(e[at("dups")]);
  uint8_t flags = dups == '1' ? 1 : dups == ' ' ? 17 : 0;
  if (e[at("key_no")] == 0) flags |= 4;
  if (e[at("key_kind")] == 2) flags |= 2;
  return flags;
}

bool read_key_element(arb* elements, const uint8_t* file, uint32_t elem_no, Element& e) {
  uint8_t key[12];
  std::memcpy(key, file + kFile.field("name").offset, 8);
  put_u32(key, 8, elem_no);
  if (read_by_key(elements, 2, key, sizeof key, e.data(), kElement.size)) return true;
  err_report(elements->status, "bad read - delem file", "PC", __LINE__);
  return false;
}

}  // namespace

bool build_file_keys(arb* elements, const uint8_t* file, FileKeys& out) {
  const uint8_t count = file[kFile.field("key_count").offset];
  for (uint8_t i = 0; i < count; ++i) {
    Element e{};
    if (!read_key_element(elements, file, get_u32(file, kFile.field("key_elements").at(i).offset), e)) return false;
    const size_t first = out.segs.size();
    const bool ok = is_group(e) ? add_group(elements, e, out.segs)
                                : add_occurrence(e, 0, '+', out.segs);
    if (!ok) return false;
    // The dictionary counts each key's segments; an array sized by that
    // count must hold what the elements give.
    const size_t made = out.segs.size() - first;
    if (made != file[kFile.field("key_segs").at(i).offset]) {
      sys_err("PC", __LINE__, "pc_fi() key %u has %zu segments, the file says %u", i, made,
              file[kFile.field("key_segs").at(i).offset]);
      return false;
    }
    kdb kd;
    kd_init(kd, e[at("key_no")], e[at("order")], key_flags(e), nullptr, static_cast<uint8_t>(made));
    out.keys.push_back(kd);
  }
  return true;
}

}  // namespace vorn
