// Marks memory the engine has freed but still holds (the pool allocator's
// quarantine) as unusable for the address sanitizer, so that a use after
// free is reported in the sanitizer build instead of landing silently in a
// block nobody owns. Outside that build both calls do nothing.
#pragma once

#include <cstddef>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif

namespace vorn {

inline void poison_memory(const void* p, size_t bytes) {
#if defined(ASAN_POISON_MEMORY_REGION)
  ASAN_POISON_MEMORY_REGION(p, bytes);
#else
  (void)p, (void)bytes;
#endif
}

inline void unpoison_memory(const void* p, size_t bytes) {
#if defined(ASAN_UNPOISON_MEMORY_REGION)
  ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#else
  (void)p, (void)bytes;
#endif
}

}  // namespace vorn
