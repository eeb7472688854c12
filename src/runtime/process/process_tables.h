// The run-time tables of a process control block (pi_bld_pcb_tbls), made
// once, the first time the process starts, and given back with its block
// (pi_free_tables):
//
//   message lists   five message work files: the current list (the block's
//                   message_file) and four earlier ones
//   data-areas table  one address per data-list entry and one, zeroed
//   frame table     by frame number (0 to the frame count): its compiled
//                   frame record
//   image table     by image number: its compiled image record
//   item table      by item number: its compiled item record; items
//                   numbered above the count are left out
//   child table     by child number (0 to the child count + 1): its
//                   compiled child record and its save area
//   scroll block    for an Input process whose compiled frame has its
//                   scroll flag (byte 13, the FRAME record's byte 67): the
//                   frame-table index of that frame
//
// Message records are those of the message layer (session/messages.h):
// u32 message number, u16 class, u16 parameter length, the parameters.
#pragma once

#include "compiled/compiled_records.h"
#include "runtime/process/process_control.h"

namespace vorn {

// False after an internal error ("no err file", "no prev err file",
// "pcb_iscroll already set", a compiled sub-file that cannot be read).
bool pi_bld_pcb_tbls(ProcessControl& p);
// Closes and removes the message files and empties the tables.
void pi_free_tables(ProcessControl& p);

// The compiled child record (kCchld) by name: its number (key 0), frame id,
// image id (0: an option of the frame), hot-key character, the child's
// request, and its minimum entry group (byte 164).
namespace cchld_at {
constexpr size_t kNumber = kCchld.field("child_no").offset;
constexpr size_t kFrame = kCchld.field("frame_id").offset;
constexpr size_t kImage = kCchld.field("image_id").offset;
constexpr size_t kHotKey = kCchld.field("option").offset;
constexpr size_t kRequest = kCchld.field("request").offset;
constexpr size_t kMinimumGroup = kCchld.field("priority").offset;
}  // namespace cchld_at

// Makes frame n the current frame (its record the one frame event points
// run from) and clears the cursor request; null when the frame table has
// no such frame.
FrameEntry* fp_set_frame(ProcessControl& p, uint32_t n);

}  // namespace vorn
