#include "runtime/debugger/debugger_screen.h"

#include "core/control_block.h"
#include "runtime/debugger/watch_list.h"

namespace vorn {

bool dbg_field_commands_allowed() { return ctl.traps_off == 0; }

bool dbg_screen(ep_ctx&, ii_blk&, uint32_t& answer) {
  // Without a prepared debugger block there is no screen to show.
  answer = dbg_answer::kShowAgain;
  return false;
}

void dbg_cleanup(pcb* process) { dbg_drop_watches(process); }

}  // namespace vorn
