// The initial and null record images of a compiled file. The file compile
// allocates both (the record length, blank) and has each class-1 element
// written into them; dd_store_file stores them as INITIAL records.
#pragma once

#include <cstdint>

namespace vorn {

struct dd_ctx;

// The element's null value into the null image at its offset; false (the
// element fails) when the value cannot be stored.
bool null_etoi(dd_ctx& ctx, const uint8_t* delem);
// The element's initial value into the initial image; a blank value copies
// the element's null bytes. Messages about the value leave the element
// compiled, except for a type-12 value.
bool init_etoi(dd_ctx& ctx, const uint8_t* delem);
// Both, then the first occurrence copied to every further one.
bool dd_build_images(dd_ctx& ctx, uint8_t* delem);

}  // namespace vorn
