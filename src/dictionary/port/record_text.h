// A whole record to its portable text and back through a translation map,
// and the statement record whose operand area is mapped by its own code.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "dictionary/port/translation_map.h"

namespace vorn {

// What converting one record met: fields whose value did not fit their
// column (written cut), and entries or values that did not convert.
struct record_faults {
  uint32_t overflows = 0;
  uint32_t bad = 0;
  bool any() const { return overflows || bad; }
};

// The record's text, blanks where no field lies. An entry past the end of
// the record converts nothing and counts as bad.
record_faults record_to_text(const TranslationMap& map, std::span<const uint8_t> record, std::string& text);
// The text's fields into the record (bytes no entry covers stay as they are).
record_faults text_to_record(const TranslationMap& map, std::string_view text, std::span<uint8_t> record);

// A STMT design record: the common part, then the operand map of the
// record's own statement code.
record_faults stmt_to_text(const TranslationMap& common, std::span<const uint8_t> record, std::string& text);
record_faults text_to_stmt(const TranslationMap& common, std::string_view text, std::span<uint8_t> record);

}  // namespace vorn
