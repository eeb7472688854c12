// Fresh memory made present in one call. A large block the engine is about
// to fill (a memory file's chunk of record images) would otherwise take a
// page fault on the first touch of each of its pages, each a trip into the
// kernel; asking for all its pages at once costs about half as much.
#pragma once

#include <cstddef>

namespace vorn {

// Makes the whole pages inside [p, p + bytes) present and writable. Only an
// advice: where the system cannot (an older kernel), the pages come on first
// touch as before, so nothing is reported.
void populate_memory(void* p, size_t bytes);

}  // namespace vorn
