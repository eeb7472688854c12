// The segments of a compiled key, from its elements: the key element alone,
// or, for a group header or header element, the elements that follow it up
// to its "thru" element. The SUMMARY writer and the file description both
// lay keys out this way; they differ only in the data types each accepts
// as a segment and in how an 8-byte binary value is split, which Rules
// names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

struct DictionaryKeySegment {
  const uint8_t* element;  // the ELEMENT record that supplies it
  uint8_t order;
  uint16_t field_no;
  uint16_t offset;
  uint16_t length;
  uint8_t type;  // 1 characters, 8 binary integer
};

enum class SegmentRules {
  summary,      // the SUMMARY file's: types 2 and 14 are no segment
  description,  // the file manager's: types 13 and 14 are no segment
};

// What went wrong while laying a key out; the segments found so far stay.
enum class SegmentFault { none, bad_type, thru_missing };

// The flags of a key by its element: 1 duplicates allowed ("1"), 17 when
// the duplicates character is blank, plus 4 for the primary key (number 0)
// and 2 for key kind 2.
uint8_t key_flags(const uint8_t* element);

// elements: the key element first, then every element that follows it in
// the file's element order (the caller may pass them all). Appends the
// key's segments to out.
SegmentFault key_segments(const std::vector<const uint8_t*>& elements, SegmentRules rules,
                          std::vector<DictionaryKeySegment>* out);

}  // namespace vorn
