/*
 * Reduces wm_attach to a window pointer; a null block also gives null.
 */
#include "terminal/window_manager/call_wrappers.h"

namespace vorn {

wnd* wm_attach_p(wm_attach_block* block, srf* surface, uint32_t level) {
  if (!block || !wm_attach(block, surface, level)) return nullptr;
  return block->window;
}

}  // namespace vorn
