// The new definition of a file under restructure: memory design files of
// the pseudo-application "0DN", version "00" (FILE, ELEMENT, INITIAL,
// TOKEN), copied from the dictionary, and a TOKEN copy for "0DO", which the
// generated process compiles against.
#pragma once

#include <cstdint>

namespace vorn {

class RestructureContext;

// Builds the memory files. A file number of a class above 0 (above
// 1000000) becomes a fresh number of class 0 in the copy (the dictionary's
// FILE record keeps its own). False after an internal error (reported).
bool db_mem_files(RestructureContext& ctx);

// A fresh number of class 0 from the dictionary's BITMAP file into *number.
bool db_bitmap_number(RestructureContext& ctx, uint32_t* number);

}  // namespace vorn
