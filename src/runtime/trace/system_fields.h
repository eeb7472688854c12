// The process's system fields as the event trace sees them: the "0LA"
// control fields a kind-9 record names and shows, found by their address in
// the process's system data areas, and the eight tracked fields whose
// changes the trace reports on its own.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/process/process_control.h"

namespace vorn {

// How a field's value is shown in a kind-9 record.
enum class FieldShow : uint8_t {
  copy,      // its bytes as they are
  logic,     // "1" the language's yes character, "0" its no, else blank
  number32,  // u32 in decimal digits
  number8,   // u8 in decimal digits
  token8,    // the token text of the u8 value in the domain
  option,    // the name of the u16 option code: the option tokens' (domain
             // "OPT"), where a code with several names shows its first
};

struct SystemField {
  std::string_view name;
  uint32_t area;    // data-areas index of the system area
  uint32_t offset;  // within it
  uint8_t width;
  FieldShow show;
  std::string_view domain = {};  // token domain of "0LA" "00"
};

// The field at address among the process's system areas; null when the
// address is none of them.
const SystemField* system_field_at(const ProcessControl& p, const void* address);

// Writes the field's name and value into a trace record (kind 9 layout).
void show_system_field(const SystemField& field, const uint8_t* value, uint8_t* record);

// The tracked fields, in the order of a trace stack entry's bytes 5-12.
constexpr size_t kTrackedFields = 8;
enum class TrackedWhen : uint8_t { always, input, input_or_inquiry };
struct TrackedField {
  const SystemField* field;
  TrackedWhen when;
};
const std::array<TrackedField, kTrackedFields>& tracked_fields();

// The address of a field in the process's system areas, or null when the
// process has no such area.
uint8_t* system_field_address(const ProcessControl& p, const SystemField& field);

}  // namespace vorn
