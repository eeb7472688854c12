// The structure check of the dictionary compile: whether a file's stored
// structure (its FILE and ELEMENT records) equals the one just compiled (the
// new FILE record and the MELEM elements). A file whose structure is
// unchanged keeps its structure stamp, so that its data need no restructure.
#pragma once

#include <cstdint>

namespace vorn {

struct dd_ctx;

bool dd_chk_struct(dd_ctx& ctx, const uint8_t* file);

}  // namespace vorn
