// The memory work files a report hands to the standard processes of "0LA"
// (STD, STDHITM, STDHSUB, STDTSUM): files of application "0LA", version
// "00", without keys, made at the report's work-file level and read by
// those processes through their own file definitions, so their records are
// fixed byte for byte by the code that owns each file, and each file's
// organisation is the one its definition names (opening a file of another
// organisation fails): STD is the one record (organisation 1), the others
// records in write order (organisation 2).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/file_description.h"
#include "files/driver_interface/access_block.h"

namespace vorn {

// Closes and removes the file access names (when it names one) and makes
// it anew, empty, at level; access then names the new file. False after a
// reported failure (message text `failure`), access then null.
bool recreate_report_file(arb*& access, std::string_view name, uint16_t record_length, uint32_t level,
                          uint32_t size_hint, const char* failure, uint8_t organisation = kOrgPlain);

// Closes and removes the file access names, if any; access becomes null.
void remove_report_file(arb*& access);

}  // namespace vorn
