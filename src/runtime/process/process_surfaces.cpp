/*
 * Gives a process its front and back surfaces at the start of a pass, taking a SUBPROCESS caller's
 * by id and otherwise creating a pair.
 */
#include "runtime/process/process_surfaces.h"

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "terminal/window_manager/surface.h"

namespace vorn {

namespace {

srf* surface_of(uint32_t id) {
  if (id == 0) return nullptr;
  for (srf* s : wm_all_surfaces())
    if (s->id == id) return s;
  return nullptr;
}

srf* new_surface() { return wm_create_srf(0, 0, ctl.surface_level); }

}  // namespace

void prepare_surfaces(ProcessControl& p) {
  p.show = ShowBlock{};
  if (p.invoc_type() == kInvocSubprocess) {
    p.show.front = surface_of(get_u32(p.request, req::kSurfaces));
    p.show.back = surface_of(get_u32(p.request, req::kSurfaces + 4));
  }
  // The front alone decides: when its id is 0 or no longer listed, a new pair is made, even if the
  // back was found.
  if (p.show.front) return;
  p.show.front = new_surface();
  // No back is tried once the front failed, so the one test below catches either failure.
  p.show.back = p.show.front ? new_surface() : nullptr;
  if (!p.show.back) sys_err("PIEXEC", __LINE__, "invoc_proc() - unable to create surface");
}

void put_caller_surfaces(uint8_t* request, const ProcessControl& caller) {
  put_u32(request, req::kSurfaces, caller.show.front ? caller.show.front->id : 0);
  put_u32(request, req::kSurfaces + 4, caller.show.back ? caller.show.back->id : 0);
}

}  // namespace vorn
