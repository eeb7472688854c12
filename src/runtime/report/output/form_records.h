// The FORM and PRINTER records as the report start reads them (their
// layouts: core/print_form_records.h).
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/print_form_records.h"

namespace vorn {

using FormRecord = std::array<uint8_t, kForm.size>;
using PrinterRecord = std::array<uint8_t, kPrinter.size>;

// The record of an id, read from the system file at the current family
// level; nothing when the id is blank, the file cannot be opened or holds
// no such record.
std::optional<FormRecord> read_form(std::string_view id);
std::optional<PrinterRecord> read_printer(std::string_view id);

}  // namespace vorn
