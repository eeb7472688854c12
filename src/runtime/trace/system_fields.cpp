/*
 * Ties named system fields to bytes in a process's live data areas and turns their values into the
 * text of a kind-9 trace record. A single constant table gives each field's area, offset, width
 * and display form, and the other functions work from its rows. The event trace compares the
 * tracked fields with its saved copies and passes on the address of a changed one; system_field_at
 * turns that address back into a row, and show_system_field writes the name and value. No value is
 * kept here, so what is shown is what the area holds at that moment.
 */
#include "runtime/trace/system_fields.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "conversions/token_lookup.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "runtime/process/system_areas.h"
#include "session/option_tokens.h"
#include "runtime/trace/trace_record.h"

namespace vorn {

namespace {

// The fields of the system areas (the "0LA" dictionary's PDF0 to PDF6 and
// DEFAULT MODE) a kind-9 record can name. The last four are fields the
// frame processor traces besides the control fields.
constexpr SystemField kFields[] = {
    {"NEXT CHILD ID", sysarea::kProcess, 72, 4, FieldShow::copy},
    {"NEXT DATABASE", sysarea::kProcess, 76, 3, FieldShow::copy},
    {"NEXT APPLICATION", sysarea::kProcess, 79, 3, FieldShow::copy},
    {"NEXT VERSION", sysarea::kProcess, 82, 2, FieldShow::copy},
    {"NEXT PROCESS NAME", sysarea::kProcess, 84, 30, FieldShow::copy},
    {"CANCEL OK", sysarea::kProcess, 114, 1, FieldShow::logic},
    {"NEW PAGE AFTER", sysarea::kScreen, 55, 1, FieldShow::logic},
    {"NEW PAGE BEFORE", sysarea::kScreen, 56, 1, FieldShow::logic},
    {"INCLUDE RECORD", sysarea::kProcess, 115, 1, FieldShow::logic},
    {"INCLUDE CHILDREN", sysarea::kProcess, 116, 1, FieldShow::logic},
    {"AUTO READNEXT", sysarea::kProcess, 117, 1, FieldShow::logic},
    {"EXACT KEY REQUIRED", sysarea::kProcess, 118, 1, FieldShow::logic},
    {"BUFFER SCROLLING IMG", sysarea::kScreen, 57, 1, FieldShow::logic},
    {"SUBMIT PROCESS", sysarea::kProcess, 119, 1, FieldShow::logic},
    {"ERRORS", sysarea::kProcess, 56, 4, FieldShow::number32},
    {"WARNINGS", sysarea::kProcess, 60, 4, FieldShow::number32},
    {"ALTERNATE IMAGE NUMBER", sysarea::kScreen, 28, 1, FieldShow::number8},
    {"ENTRY LEVEL", sysarea::kProcess, sysarea::kEntryPosition, 1, FieldShow::number8},
    {"OPERATIONAL PHASE", sysarea::kDatabase, sysarea::kControlByte, 1, FieldShow::token8, "OPERATIONAL PHASE"},
    {"MODE", sysarea::kProcess, sysarea::kCurrentMode, 1, FieldShow::token8, "MODE"},
    {"DEFAULT MODE", sysarea::kDefaultMode, 0, 1, FieldShow::token8, "MODE"},
    {"INTERACTIVE PHASE", sysarea::kProcess, 55, 1, FieldShow::token8, "ACTV PHASE"},
    {"OPTION", sysarea::kScreen, sysarea::kScreenOption, 2, FieldShow::option},
    {"IMAGE SWITCH", sysarea::kScreen, sysarea::kScreenImageSwitch, 1, FieldShow::number8},
    {"OPTION FLAG", sysarea::kScreen, sysarea::kScreenOptionFlag, 1, FieldShow::copy},
    {"OPTION MARKER", sysarea::kScreen, sysarea::kScreenOptionMarker, 4, FieldShow::copy},
    {"SEPARATE SESSION", sysarea::kPrintRequest, sysarea::kSeparateSession, 1, FieldShow::logic},
};

// The rows have static storage, so the pointers tracked_fields keeps to them stay valid for the
// whole run. The name must match a row exactly, blanks included.
const SystemField& field_named(std::string_view name) {
  for (const SystemField& f : kFields)
    if (f.name == name) return f;
  return kFields[0];  // not reached: every caller names a row of the table
}

// The token text of value in a "0LA" domain, blank when there is none.
std::string_view token_text(std::string_view domain, int32_t value) {
  // The domain is passed as a blank-padded text of fixed width without a NUL: "MODE" becomes four
  // letters and 18 blanks.
  char name[22];
  std::memset(name, ' ', sizeof name);
  std::memcpy(name, domain.data(), std::min(domain.size(), sizeof name));
  const uint16_t group = find_token_group("0LA", "00", 0, name);
  const token_entry* t = find_token(group, nullptr, value, true);
  if (!t) return {};
  return {t->text, kTokenTextLen};
}

// A number's decimal digits followed by a NUL, as the record keeps them.
void put_number(uint8_t* at, size_t width, unsigned long value) {
  // Room for the 20 digits of the largest 64-bit value and the NUL.
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%lu", value);
  // The extra 1 takes the NUL along: 120 copies four bytes. The limit keeps the copy inside the
  // field.
  std::memcpy(at, digits, std::min<size_t>(static_cast<size_t>(n) + 1, width));
}

}  // namespace

uint8_t* system_field_address(const ProcessControl& p, const SystemField& field) {
  // The extent asked for reaches the field's last byte, not just its first: CANCEL OK at 114 with
  // width 1 asks for 115.
  uint8_t* area = system_area(p, field.area, field.offset + field.width);
  return area ? area + field.offset : nullptr;
}

const SystemField* system_field_at(const ProcessControl& p, const void* address) {
  // A field without an area also has a null address, so without this test a null argument would
  // match the first such row.
  if (!address) return nullptr;
  for (const SystemField& f : kFields)
    if (system_field_address(p, f) == address) return &f;
  return nullptr;
}

// Writes only the bytes it has, so the record must already hold blanks in both texts, as
// blank_record leaves them.
void show_system_field(const SystemField& field, const uint8_t* value, uint8_t* record) {
  const FieldLayout name = kTraceRecord.field("field_name");
  const FieldLayout shown = kTraceRecord.field("field_value");
  // The copy has no limit of its own: a name in the table may have at most 22 characters.
  // ALTERNATE IMAGE NUMBER fills the field exactly and so gets no NUL.
  std::memcpy(record + name.offset, field.name.data(), field.name.size());
  if (field.name.size() < name.length) record[name.offset + field.name.size()] = 0;
  uint8_t* out = record + shown.offset;
  switch (field.show) {
    // The width must fit the 34 bytes of the value field; the widest copied row has 30.
    case FieldShow::copy: std::memcpy(out, value, field.width); break;
    case FieldShow::logic:
      // The byte is tested as a character, so a binary 0 or 1 leaves the value blank.
      if (value[0] == '1') out[0] = static_cast<uint8_t>(ctl.yes_no[1]);
      if (value[0] == '0') out[0] = static_cast<uint8_t>(ctl.yes_no[3]);
      break;
    case FieldShow::number32: put_number(out, shown.length, get_u32(value, 0)); break;
    case FieldShow::number8: put_number(out, shown.length, value[0]); break;
    case FieldShow::token8: {
      // A value without a token gives an empty text, and the field stays blank.
      const std::string_view text = token_text(field.domain, value[0]);
      std::copy_n(text.begin(), std::min<size_t>(text.size(), shown.length), out);
      break;
    }
    case FieldShow::option: {
      const std::string_view text = ut_get_token(get_u16(value, 0));
      std::copy_n(text.begin(), std::min<size_t>(text.size(), shown.length), out);
      break;
    }
  }
}

const std::array<TrackedField, kTrackedFields>& tracked_fields() {
  // Built on the first call and shared from then on. A row's position is also its index in a stack
  // entry's tracked array, which keeps one byte per field, so a field listed here must be one byte
  // wide.
  static const std::array<TrackedField, kTrackedFields> fields = {{
      {&field_named("CANCEL OK"), TrackedWhen::always},
      {&field_named("OPERATIONAL PHASE"), TrackedWhen::always},
      {&field_named("SUBMIT PROCESS"), TrackedWhen::always},
      {&field_named("BUFFER SCROLLING IMG"), TrackedWhen::input},
      {&field_named("INTERACTIVE PHASE"), TrackedWhen::input},
      {&field_named("MODE"), TrackedWhen::input},
      {&field_named("AUTO READNEXT"), TrackedWhen::input_or_inquiry},
      {&field_named("EXACT KEY REQUIRED"), TrackedWhen::input_or_inquiry},
  }};
  return fields;
}

}  // namespace vorn
