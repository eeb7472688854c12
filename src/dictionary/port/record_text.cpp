/*
 * Converts a record by running each entry of a translation map over it, tallying faults instead of
 * stopping at the first. A statement record takes two passes over the same text and record: the
 * common map, then the operand map picked by the two-byte code in the record itself.
 */
#include "dictionary/port/record_text.h"

#include "core/bytes.h"
#include "dictionary/port/field_conversion.h"
#include "dictionary/port/fixed_maps.h"

namespace vorn {

namespace {

void count(record_faults& f, port_outcome o) {
  // Kept apart from bad because an import leaves a record out for bad values but not for overflows
  // alone.
  if (o == port_outcome::overflow) ++f.overflows;
  else if (o != port_outcome::ok) ++f.bad;
}

void add_to_text(const TranslationMap& map, std::span<const uint8_t> record, std::string& text, record_faults& f) {
  for (const tme& e : map.entries) count(f, native_to_port(e, map, record, text));
}

void add_to_record(const TranslationMap& map, std::string_view text, std::span<uint8_t> record, record_faults& f) {
  for (const tme& e : map.entries) count(f, port_to_native(e, map, record, text));
}

}  // namespace

record_faults record_to_text(const TranslationMap& map, std::span<const uint8_t> record, std::string& text) {
  record_faults f;
  text.assign(map.text_len, ' ');
  add_to_text(map, record, text, f);
  return f;
}

record_faults text_to_record(const TranslationMap& map, std::string_view text, std::span<uint8_t> record) {
  record_faults f;
  add_to_record(map, text, record, f);
  return f;
}

record_faults stmt_to_text(const TranslationMap& common, std::span<const uint8_t> record, std::string& text) {
  record_faults f;
  text.assign(common.text_len, ' ');
  add_to_text(common, record, text, f);
  // A record that ends before its code has nothing to pick an operand map by, so just the common
  // part is converted.
  if (record.size() < kStmtVerbOffset + 2u) return f;
  add_to_text(stmt_operand_map(get_u16(record.data(), kStmtVerbOffset)), record, text, f);
  return f;
}

record_faults text_to_stmt(const TranslationMap& common, std::string_view text, std::span<uint8_t> record) {
  record_faults f;
  add_to_record(common, text, record, f);
  if (record.size() < kStmtVerbOffset + 2u) return f;
  // The code comes from the record, where the common pass must already have put it; the two passes
  // cannot change places.
  add_to_record(stmt_operand_map(get_u16(record.data(), kStmtVerbOffset)), text, record, f);
  return f;
}

}  // namespace vorn
