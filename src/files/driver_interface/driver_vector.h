// The driver vector: the 23 operations of one file management system, in the
// slot order the front layer calls them. Slots 5 and 8 are empty in every
// driver; a driver leaves empty any other slot it does not serve.
#pragma once

#include <cstdint>

#include "core/control_block.h"
#include "files/driver_interface/access_block.h"
#include "files/driver_interface/file_blocks.h"

namespace vorn {

using StreamOperation = bool (*)(arb* access, STRM* stream);

// A table of function pointers; a stream's vector member points at the one that serves it, and
// record_calls.cpp selects the operation by pointer to member. A slot left out stays null, so
// whoever calls through the table has to test it first, as call() does there. The order matters
// wherever a table is filled as a positional list: many neighbouring slots share the type
// StreamOperation, so two exchanged entries would still compile.
struct fms_vector {
  bool (*fms_bind)(lfb* file, uint8_t* directory, uint8_t* settings) = nullptr;                     // 0
  bool (*fms_alloc_fi)(lfb* file, const txt_desc* path1, const txt_desc* path2, uint8_t* directory,
                       uint8_t* settings) = nullptr;                                                // 1
  StreamOperation fms_attach = nullptr;                                                             // 2
  StreamOperation fms_create = nullptr;                                                             // 3
  // The mode bits have their close meaning here: 0x0400 is kCloseAll, but kByPosition to a read,
  // so a mode word left over from a read must not reach this slot.
  StreamOperation fms_close = nullptr;                                                              // 4
  StreamOperation slot5 = nullptr;                                                                  // 5
  StreamOperation fms_del = nullptr;                                                                // 6
  StreamOperation fms_detach = nullptr;                                                             // 7
  StreamOperation slot8 = nullptr;                                                                  // 8
  bool (*fms_unbind)(lfb* file) = nullptr;                                                          // 9
  // Takes the pfb, which every lfb of the same physical file shares, where fms_unbind is given a
  // single lfb.
  bool (*fms_free_id)(pfb* physical) = nullptr;                                                     // 10
  StreamOperation fms_exists = nullptr;                                                             // 11
  StreamOperation fms_get_path = nullptr;                                                           // 12
  StreamOperation fms_open = nullptr;                                                               // 13
  StreamOperation fms_rdnxt = nullptr;                                                              // 14
  StreamOperation fms_read = nullptr;                                                               // 15
  StreamOperation fms_release = nullptr;                                                            // 16
  bool (*fms_copy_path)(lfb* file, uint8_t* directory) = nullptr;                                   // 17
  bool (*fms_rename)(lfb* name_from, lfb* file, uint32_t unused) = nullptr;                         // 18
  StreamOperation fms_rewrite = nullptr;                                                            // 19
  StreamOperation fms_scratch = nullptr;                                                            // 20
  StreamOperation fms_start = nullptr;                                                              // 21
  StreamOperation fms_write = nullptr;                                                              // 22
};
// Catches a slot added or dropped, but not two exchanged; with 8-byte pointers the size must be 23
// * 8 = 184.
static_assert(sizeof(fms_vector) == 23 * sizeof(void*), "the driver vector has 23 slots");

}  // namespace vorn
