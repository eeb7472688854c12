// The editors open at once, found by the handle ie_blk carries. A handle
// is a slot number with a generation: a handle of an editor that has ended,
// or any number ILF data made up, finds nothing.
#pragma once

#include <cstdint>
#include <memory>

namespace vorn::image_editor {

class ImageSession;

// Registers an open editor; 0 when kMaxDepth editors are open already.
uint32_t open_editor(std::unique_ptr<ImageSession> session);
// The editor of a handle; null for a handle that names none.
ImageSession* find_editor(uint32_t handle);
// Ends the editor of a handle.
void close_editor(uint32_t handle);
// Ends every editor (a session that goes away with editors open).
void close_all_editors();
// How many editors are open (the nesting depth).
int32_t open_editors();

}  // namespace vorn::image_editor
