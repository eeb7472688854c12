// Where a field of a process lies: its ELEMENT record and the place of one
// occurrence's bytes in the process's data. The watch list and the
// debugger's field window find fields so.
//
// A place names the data-areas index of the field's area and the offset in
// it, never an address: the area is looked up again whenever the bytes are
// read, so an area that moves is followed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/design_records.h"
#include "files/driver_interface/access_block.h"
#include "runtime/process/process_control.h"

namespace vorn {

struct FieldPlace {
  std::array<uint8_t, kDelem.size> element{};  // the ELEMENT record (work bytes zero)
  uint32_t area_index = 0;
  uint32_t offset = 0;                          // of the occurrence in the area
  uint32_t length = 0;                          // of one occurrence

  uint8_t* bytes(const ProcessControl& p) const {
    uint8_t* area = p.area(area_index);
    return area ? area + offset : nullptr;
  }
};

// The 22-character blank-padded form of a field name.
std::array<char, 22> field_name_key(std::string_view name);

// Reads the element of a field name from an open ELEMENT file (key 0).
bool read_field_element(arb* elements, std::string_view name, std::array<uint8_t, kDelem.size>& element);

// Finds a field of the process: its element from elements when given, else
// from the application's ELEMENT file (of the process's version), then its
// occurrence (0 counts as 1) in the process's data. Nothing when the file,
// the element or the data is missing.
std::optional<FieldPlace> find_field_place(const ProcessControl& p, std::string_view application, std::string_view name,
                                           uint32_t occurrence, arb* elements = nullptr);

}  // namespace vorn
