/*
 * Reads and writes the print parameters and report fields by offset. Print parameters are checked
 * byte by byte against the area the process has, while the report fields are fetched as one block
 * of full size or not at all. Reads outside an area give a default, and writes there are dropped.
 */
#include "runtime/report/output/report_settings.h"

#include <string>

#include "runtime/process/system_areas.h"

namespace vorn {

char print_param_char(const ProcessControl& p, size_t offset, char absent) {
  const std::span<uint8_t> area = print_request_area(p);
  return offset < area.size() ? static_cast<char>(area[offset]) : absent;
}

std::string print_param_text(const ProcessControl& p, size_t offset, size_t length) {
  const std::span<uint8_t> area = print_request_area(p);
  // Starts blank and is overwritten as far as the area goes: with 20 bytes, offset 19 and length
  // 10 give one character and nine blanks.
  std::string text(length, ' ');
  for (size_t i = 0; i < length && offset + i < area.size(); ++i) text[i] = static_cast<char>(area[offset + i]);
  return text;
}

void set_print_param_char(const ProcessControl& p, size_t offset, char value) {
  const std::span<uint8_t> area = print_request_area(p);
  if (offset < area.size()) area[offset] = static_cast<uint8_t>(value);
}

uint8_t* report_fields(const ProcessControl& p) { return system_area(p, sysarea::kScreen, report_field::kAreaSize); }

void set_report_u32(const ProcessControl& p, size_t offset, uint32_t value) {
  if (uint8_t* f = report_fields(p)) put_u32(f, offset, value);
}

uint32_t report_u32(const ProcessControl& p, size_t offset) {
  const uint8_t* f = report_fields(p);
  return f ? get_u32(f, offset) : 0;
}

void set_report_u16(const ProcessControl& p, size_t offset, uint16_t value) {
  if (uint8_t* f = report_fields(p)) put_u16(f, offset, value);
}

}  // namespace vorn
