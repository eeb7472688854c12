// The Input process's record around a child: before the child runs, an
// added record is written and a changed one rewritten (an unchanged one
// gives its hold back), so that the child sees it in the file; after the
// child, the record is read again by its position, which takes the hold
// again.
#include <cstring>

#include "core/event_points.h"
#include "files/front/record_operations.h"
#include "files/status/file_status.h"
#include "runtime/frames/child_invocation.h"
#include "runtime/frames/frame_records.h"
#include "runtime/types/input/input_modes.h"
#include "runtime/types/input/input_process.h"
#include "runtime/process/message_files.h"
#include "runtime/files/primary_records.h"

namespace vorn {

namespace {

constexpr uint16_t kPreInvocation = 61;

// A failed write or rewrite: the file's status is the user's message.
bool not_written(ProcessControl& p) {
  if (p.result() == pcf_result::kFileFailed) queue_message(p, p.pcf_access->status);
  return false;
}

bool unchanged(const ProcessControl& p) {
  const arb* a = p.pcf_access;
  return p.before_image() && a->record && std::memcmp(a->record, p.before_image(), a->buffer_size) == 0;
}

}  // namespace

bool ip_hold_rec(ProcessControl& p) {
  const uint8_t* child = current_child(p);
  if (child && get_u32(child, cchld_at::kImage) != 0 && child[cchld_at::kMinimumGroup] == 0) {
    // A hot key of an image that needs no entry group: the child works in
    // the mode the user selected.
    if (uint8_t* dflt = system_area(p, sysarea::kDefaultMode, 1)) dflt[0] = selected_mode(p);
    return true;
  }
  if (!p.pcf_access) return true;
  switch (current_mode(p)) {
    case input_mode::kAdd:
      if (!pi_write(p)) return not_written(p);
      set_current_mode(p, input_mode::kCurrentChange);
      return true;
    case input_mode::kCurrentChange:
      if (unchanged(p)) {
        if (!fm_release(p.pcf_access)) {
          queue_message(p, p.pcf_access->status);
          return false;
        }
        return true;
      }
      if (!pi_rewrite(p)) return not_written(p);
      if (child) {
        ep_ctx ctx;
        mc_exec_ep_arr(&p, child, kPreInvocation, &ctx);
      }
      return true;
    default: return true;
  }
}

void ip_flush_rec(ProcessControl& p) {
  if (!p.pcf_access || current_mode(p) != input_mode::kCurrentChange) return;
  if (pi_read(p, arb_mode::kByAddress)) return;
  set_current_mode(p, input_mode::kInquire);
  const uint32_t status = p.pcf_access->status;
  if (p.result() == pcf_result::kFileFailed && status != kFmHeldByOther && status != kFmLocked)
    queue_message(p, status);
}

}  // namespace vorn
