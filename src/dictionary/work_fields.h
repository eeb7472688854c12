// Work fields: fields of no file (FIELD byte 4 "1"), compiled by the
// request "*" into ELEMENT records of their own, each with an area code of
// kind 4 that it keeps across compiles.
#pragma once

#include <cstdint>

namespace vorn {

struct dd_ctx;

// Compiles every work field whose element is missing or older than its
// definition, then stores the elements when none failed.
void dd_cmpl_work_flds(dd_ctx& ctx);
// Compiles one work field into MELEM; area_code is the code it keeps.
bool dd_cmpl_work(dd_ctx& ctx, const uint8_t* field, uint32_t area_code);
// Replaces the ELEMENT record of each MELEM element: the one of the same
// name, else the one of the same identity (a renamed field).
bool dd_write_elems(dd_ctx& ctx);

}  // namespace vorn
