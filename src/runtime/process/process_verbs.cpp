/*
 * Builds a request block on the stack from the runtime's template, overlays what an instruction
 * names and what its caller passes on, and runs it through pi_exec.
 */
#include "runtime/process/process_verbs.h"

#include <cstring>

#include "runtime/process/invocation.h"
#include "runtime/process/process_surfaces.h"
#include "runtime/process/runtime_start.h"

namespace vorn {

bool invoke_from_code(pcb* caller, const InvocationRequest& r) {
  uint8_t request[kInvocReqSize];
  std::memcpy(request, pi_request_template(), sizeof request);
  request[req::kType] = r.proc_type;
  std::memcpy(request + req::kApplication, r.application.data(), 3);
  std::memcpy(request + req::kName, r.name.data(), 30);
  // Without a caller the template's version "00" stands.
  if (caller) std::memcpy(request + req::kVersion, caller->request + req::kVersion, 2);
  request[req::kInvocType] = r.invoc_type;
  request[req::kReturnMode] = r.return_mode;
  const ProcessControl* parent = as_process(caller);
  put_u32(request, req::kParent, parent ? parent->handle : 0);
  if (parent && r.invoc_type == kInvocSubprocess) put_caller_surfaces(request, *parent);
  const bool ran = pi_exec(request);
  // The result is read back from the same block pi_exec ran; a result other than abort counts as
  // success.
  return ran && get_u32(request, req::kResult) != result::kAbort;
}

}  // namespace vorn
