// Start-up parameters as ILF code sees them.
#pragma once

#include <cstdint>

namespace vorn {

// Looks through the start-up arguments (after the program name) for one
// whose name part (before "=", or the whole argument) equals the name in
// buf (its characters up to the trailing blanks, at most 22), ignoring case.
// Found: buf is blanked and, when the argument has "=" and the value fits in
// *len bytes, the value is copied and *len becomes its length; result 1.
// Not found: 0, buf untouched.
int RT_GETPARAM(void* unused, char* buf, uint16_t* len);

}  // namespace vorn
