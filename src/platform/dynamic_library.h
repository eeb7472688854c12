// Routines of shared libraries: loading by name, finding a routine, and
// calling it with 64-bit integer arguments through libffi.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn {

// A library already loaded is used as it is; otherwise it is loaded with its
// symbols resolved now, so that a missing dependency fails here and not in
// the middle of a call. Null when it cannot be loaded.
void* load_library(const std::string& name);

// The address of the named routine in a loaded library; null when absent.
void* library_routine(void* library, const std::string& name);

// Calls routine with count 64-bit integer arguments and answers its 64-bit
// result. False when the call cannot be prepared (nothing is called then).
bool call_with_words(void* routine, const intptr_t* words, size_t count, uint64_t* result);

}  // namespace vorn
