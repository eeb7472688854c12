// Whether a data file's records still fit its dictionary: the structure the
// file was created with (its STRUCT file, loaded into the memory files of
// "0DO") against the file's compiled definition.
//
// Outcomes of db_cmp_struct:
//   200860  the dictionary's FILE record cannot be read
//   200300  the file is not compiled (no compile stamp, or its first
//           element does not carry it)
//   104230  the structure stamps are equal: nothing is compared further
//   104240  the structure changed without touching the stored records (a
//           rename that kept a field's identity, a group header added,
//           organisation 1 to 2)
//   200630  the records must be converted
#pragma once

#include <cstdint>

namespace vorn {

class RestructureContext;

// The context's dictionary FILE, ELEMENT and INITIAL files and its STRUCT
// file must be open. Leaves the dictionary's FILE record and the old copy in
// the context.
uint32_t db_cmp_struct(RestructureContext& ctx);

// Loads the STRUCT file into the memory FILE, ELEMENT and INITIAL files of
// "0DO". False after an internal error (reported).
bool db_load_struct(RestructureContext& ctx);

// The length of INITIAL copy `index` (from 0) of a STRUCT file, for a file
// whose records are record_length bytes: each image is cut into pieces of
// 1000 bytes, the last one shorter.
uint16_t struct_initial_length(uint16_t record_length, uint32_t index);

}  // namespace vorn
