// The segments of a key element or of the group a key header spans.
#include "dictionary/key_segments.h"

#include <cstring>

#include "core/design_records.h"

namespace vorn {

namespace {

const FieldLayout& E(const char* name) { return kDelem.field(name); }
uint64_t get(const uint8_t* element, const char* name) { return get_uint(element, E(name)); }

constexpr uint8_t kSegChars = 1;
constexpr uint8_t kSegBinary = 8;

// Binary dates are split under both rule sets, while type 5, the other binary type, is split only
// by the description rules and only outside a group.
bool is_binary_date(uint64_t type) { return type == 6 || type == 7; }

// The segment type of a data type, 0 when it cannot be a segment.
uint8_t segment_type(uint64_t type, SegmentRules rules) {
  switch (type) {
    case 1: case 3: case 4: case 8: case 9: case 10: case 11: case 12: case 15:
      return kSegChars;
    case 2:
      return rules == SegmentRules::description ? kSegChars : 0;
    case 13:
      return rules == SegmentRules::summary ? kSegChars : 0;
    case 5: case 6: case 7:
      return kSegBinary;
    default:
      return 0;
  }
}

// One value of an element: a segment, or two 4-byte halves for an 8-byte
// binary value that the rules split.
SegmentFault add_value(const uint8_t* element, SegmentRules rules, bool split_binary, uint8_t order,
                       uint8_t second_order, uint16_t field_no, uint16_t second_field_no, uint16_t offset,
                       std::vector<DictionaryKeySegment>* out) {
  const uint64_t type = get(element, "data_type");
  const uint16_t length = static_cast<uint16_t>(get(element, "length"));
  const uint8_t seg_type = segment_type(type, rules);
  if (!seg_type) {
    // A rejected type still leaves a full-length character segment, so the list keeps a place for
    // the value while the fault goes back to the caller.
    out->push_back({element, order, field_no, offset, length, kSegChars});
    return SegmentFault::bad_type;
  }
  if (seg_type == kSegBinary && split_binary && (is_binary_date(type) || rules == SegmentRules::description)) {
    // An 8-byte value at offset 20, for example, becomes two 4-byte segments at offsets 20 and 24.
    if (length == 8) {
      out->push_back({element, order, field_no, offset, 4, kSegBinary});
      out->push_back({element, second_order, second_field_no, static_cast<uint16_t>(offset + 4), 4, kSegBinary});
      return SegmentFault::none;
    }
    // A date of any other length is entered as 4 bytes, whereas a type 5 value falls through and
    // keeps its stored length.
    if (is_binary_date(type)) {
      out->push_back({element, order, field_no, offset, 4, kSegBinary});
      return SegmentFault::none;
    }
  }
  out->push_back({element, order, field_no, offset, length, seg_type});
  return SegmentFault::none;
}

bool is_header(const uint8_t* element) {
  const uint64_t c = get(element, "elem_class");
  return c == 2 || c == 3;
}

}  // namespace

uint8_t key_flags(const uint8_t* element) {
  const uint8_t dups = element[E("dups").offset];
  // 17 already includes bit 1, and the 4 and 2 added below use other bits: a primary key of kind 2
  // with a blank duplicates character gives 17 + 4 + 2 = 23.
  uint8_t flags = dups == '1' ? 1 : dups == ' ' ? 17 : 0;
  if (get(element, "key_no") == 0) flags += 4;
  if (get(element, "key_kind") == 2) flags += 2;
  return flags;
}

// The segments point into the caller's element records, which must stay in place as long as out is
// used.
SegmentFault key_segments(const std::vector<const uint8_t*>& elements, SegmentRules rules,
                          std::vector<DictionaryKeySegment>* out) {
  if (elements.empty()) return SegmentFault::thru_missing;
  const uint8_t* key = elements.front();
  const uint16_t field_no = static_cast<uint16_t>(get(key, "fld_no"));
  if (!is_header(key)) {
    // A lone key's first segment is always '+'; the element's own order character reaches only the
    // second half of a split value, and only under the summary rules.
    const uint8_t second = rules == SegmentRules::summary ? key[E("order").offset] : '+';
    return add_value(key, rules, true, '+', second, field_no, static_cast<uint16_t>(field_no + 1),
                     static_cast<uint16_t>(get(key, "offset")), out);
  }
  // A group: every occurrence of every member up to and including the thru
  // element. Only 8-byte binary dates are split inside a group.
  SegmentFault fault = SegmentFault::none;
  const uint8_t* thru = key + E("ref_name").offset;
  for (size_t i = 1; i < elements.size(); ++i) {
    const uint8_t* member = elements[i];
    if (!is_header(member)) {
      const uint8_t order = member[E("order").offset];
      const uint64_t count = get(member, "occurs"), length = get(member, "length");
      const uint64_t first_field = get(member, "fld_no"), offset = get(member, "offset");
      // A member at offset 10 with length 3 that occurs twice gives segments at offsets 10 and 13;
      // an occurrence count of 0 gives none.
      for (uint64_t occ = 0; occ < count; ++occ) {
        const SegmentFault f = add_value(
            member, rules, is_binary_date(get(member, "data_type")), order, order,
            static_cast<uint16_t>(first_field + occ), static_cast<uint16_t>(first_field + 2 * occ + 1),
            static_cast<uint16_t>(offset + occ * length), out);
        // The fault is kept while the loop goes on, so a later good member does not clear it and
        // the remaining segments are still laid out.
        if (f != SegmentFault::none) fault = f;
      }
    }
    // Compared only after the member was added, because the thru element belongs to the key.
    if (std::memcmp(member + E("name").offset, thru, E("name").length) == 0) return fault;
  }
  return SegmentFault::thru_missing;
}

}  // namespace vorn
