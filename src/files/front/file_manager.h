// The file manager's front: how every component opens, creates, attaches,
// closes and scratches a file, and the start-up and level clean-up of the
// file manager.
//
// A caller describes a file with an fdb (core/file_description.h) and gets
// an access block (arb) back in it; every later call takes the arb. A
// failure answers false and leaves a six-digit status
// (files/status/file_status.h) in the fdb or the arb. Which blocks stand
// behind an arb is described in files/front/front_blocks.h.
#pragma once

#include <cstdint>

#include "core/file_description.h"
#include "files/driver_interface/access_block.h"
#include "files/driver_interface/file_blocks.h"
#include "files/front/file_event_processes.h"
#include "files/memory/memory_file_driver.h"

namespace vorn {

struct scb;

// The bits of the open option word, fm_option, are defined with fdb in
// core/file_description.h.

// What fm__attach takes and gives: the record scope of the new arb (a chain
// of scb descriptors, or null for the whole file) and, out, the new arb.
struct AttachRequest {
  scb* scopes = nullptr;
  arb* result = nullptr;
};

// ---- file event processes: by default the file manager's own, run in
// file-process levels (files/front/file_event_processes.h), whose seams the
// process runtime fills.
struct FileEventHooks {
  // Loads the file's event process and runs its open event point; false
  // when the file has none.
  bool (*run_open)(arb* access, lfb* file) = run_file_proc_level;
  // Runs the close event point and unloads the process.
  void (*run_close)(arb* access, pfb* physical) = run_close_proc_level;
};
extern FileEventHooks file_event_hooks;

// ---- start-up and levels
// Starts the drivers, the registries and the system files. False when a
// driver or a required system file cannot start.
bool fm_init();
// Closes and frees everything opened at level and above; scratches the
// files whose names belong to those levels.
void fm_clr_scope(uint32_t level);
// Closes every file of every level, unless the pools its blocks lived in
// were started afresh since the front started (they are gone then) or this
// is a forked copy of the process that started it: for a program that
// starts its engine again in the same process.
void fm_close_all();

// ---- the front's own side of the calls
bool fm__open(fdb& fd, uint32_t level);
bool fm__create(fdb& fd, uint32_t level);
bool fm__close(arb* access);
bool fm__attach(arb* access, AttachRequest* request, uint32_t level);
bool fm__scratch(fdb& fd);
[[nodiscard]] bool fm_detach(arb* access);
[[nodiscard]] bool fm_del_all(arb* access);
// The physical open of a stream whose open was deferred.
bool fm_activate(arb* access, STRM* stream);

// ---- the call wrappers every component uses
[[nodiscard]] bool fm_open(fdb& fd, uint32_t level, uint32_t options, uint8_t access, uint8_t share);
[[nodiscard]] bool fm_create(fdb& fd, uint32_t level, uint32_t size_hint, uint32_t options, uint8_t access, uint8_t share);
[[nodiscard]] bool fm_close(arb* access, uint16_t mode);
[[nodiscard]] arb* fm_attach(arb* access, AttachRequest* request, uint32_t level);
// An access block attached to the records whose key key_number begins with
// prefix (the whole file when length is 0); the scope copies the prefix.
[[nodiscard]] arb* fm_attach_prefix(arb* access, uint8_t key_number, const uint8_t* prefix, uint16_t length,
                                     uint32_t level);
[[nodiscard]] bool fm_scratch(fdb& fd, uint32_t options);

// The creation step of a memory file's load (mm_load_fi): creates the file
// fd describes at level, open after create and not deferred, with the saved
// record count as its size hint. fd must outlive the load.
MemoryFileLoad fm_memory_load(fdb& fd, uint32_t level);

// ---- record images (shared INITIAL and NULL images of a file's record)
constexpr uint8_t kImageInitial = 1;
constexpr uint8_t kImageNull = 2;
// The shared image of the file fd names, or null with fd's status set.
const uint8_t* fm_cache(fdb& fd, uint8_t kind);
// Gives back one use of an image fm_cache returned.
bool fm_uncache(const uint8_t* image);

}  // namespace vorn
