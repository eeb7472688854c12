// The memory-file driver as the file manager sees it: the operations of its
// driver vector, the vector itself, and the saving and loading of a whole
// memory file through the record interface.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "files/driver_interface/driver_vector.h"

namespace vorn {

// The memory-file vector; mm_fill_vector (run by mm_init through
// core_hooks.mm_fill_vector) fills it. Slots 5, 8 and 12 stay empty.
extern fms_vector mm_vector;
void mm_fill_vector();

bool mm_bind(lfb* file, uint8_t* directory, uint8_t* settings);                 // 0
bool mm_alloc_fi(lfb* file, const txt_desc* path1, const txt_desc* path2,       // 1
                 uint8_t* directory, uint8_t* settings);
bool mm_attach(arb* access, STRM* stream);                                      // 2
bool mm_create(arb* access, STRM* stream);                                      // 3
bool mm_close(arb* access, STRM* stream);                                       // 4
bool mm_del(arb* access, STRM* stream);                                         // 6
bool mm_detach(arb* access, STRM* stream);                                      // 7
bool mm_unbind(lfb* file);                                                      // 9
bool mm_free_id(pfb* physical);                                                 // 10
bool mm_exists(arb* access, STRM* stream);                                      // 11
bool mm_phys_open(arb* access, STRM* stream);                                   // 13
bool mm_rdnxt(arb* access, STRM* stream);                                       // 14
bool mm_read(arb* access, STRM* stream);                                        // 15
bool mm_release(arb* access, STRM* stream);                                     // 16
bool mm_copy_path(lfb* file, uint8_t* directory);                               // 17
bool mm_rename(lfb* name_from, lfb* file, uint32_t unused);                     // 18
bool mm_rewrite(arb* access, STRM* stream);                                     // 19
bool mm_scratch(arb* access, STRM* stream);                                     // 20
bool mm_start(arb* access, STRM* stream);                                       // 21
bool mm_write(arb* access, STRM* stream);                                       // 22

// The records of the one memory file an access block reads, asked of the
// file without a read; nullopt when the block reads anything else (another
// driver's file, several logical files, no stream yet).
std::optional<uint32_t> mm_record_count(const arb* access);

// Sets an arb's record pointer and record length.
void mm_set_rec(arb* access, uint8_t* record, uint16_t length);

// Writes the memory file read through input (or, with input null, an empty
// one) to the open file of output. False with the output's status when a
// write fails, or when the memory file gives fewer records than it counts.
bool mm_save_fi(arb* output, arb* input);

// The creation step of a load, which the caller provides (the file manager
// creates the memory file its file description names, with the size hint
// given, open after create and no deferred open). It returns the new file's
// arb, or null with status and os_error set.
struct MemoryFileLoad {
  std::function<arb*(uint32_t size_hint, uint32_t& status, uint32_t& os_error)> create;
  arb* result = nullptr;   // out: the new file's arb (null when the saved file was empty)
  uint32_t status = 0;     // out: the status of a failure
  uint32_t os_error = 0;
};

// Creates a memory file and fills it from the open file of input.
bool mm_load_fi(MemoryFileLoad& load, arb* input);

}  // namespace vorn
