// Fresh memory made present in one call. A large block the engine is about
// to fill (a memory file's chunk of record images) would otherwise take a
// page fault on the first touch of each of its pages, each a trip into the
// kernel; asking for all its pages at once costs about half as much.
// Huge pages inside such a block cost less again: see populate_memory.
#pragma once

#include <cstddef>

namespace vorn {

// The size of a transparent huge page (one entry of the level above the
// page tables: 2 MB wherever pages are 4 KB), and the alignment a block
// needs for its pages to be huge ones.
constexpr size_t kHugePageBytes = size_t{2} << 20;

// Makes the whole pages inside [p, p + bytes) present and writable, in huge
// pages where whole ones fit. Only an advice: where the system cannot (an
// older kernel, huge pages turned off), the pages come on first touch as
// before, so nothing is reported.
void populate_memory(void* p, size_t bytes);

}  // namespace vorn
