/*
 * Finds the process a scan works for and runs prompts on its behalf. The target is the caller's
 * grandparent, and its frame's item number picks the compiled item record. A prompt is a request
 * built in a local buffer, handed to the runtime's process runner and then read again for the
 * answer.
 */
#include "runtime/scan/scan_target.h"

#include <cstring>

#include "core/bytes.h"
#include "runtime/process/invocation.h"
#include "runtime/process/process_surfaces.h"
#include "runtime/process/runtime_environment.h"
#include "runtime/process/runtime_start.h"
#include "runtime/scan/scan_record.h"

namespace vorn {

const uint8_t* scan_current_item(const ProcessControl& p) {
  const uint32_t item = p.frame.item;
  // Item 0 means no item; an out-of-range number or an empty record also gives null.
  if (item == 0 || item >= p.tables.items.size() || p.tables.items[item].record.empty()) return nullptr;
  return p.tables.items[item].record.data();
}

ScanTarget scan_target_of(ProcessControl* caller) {
  ScanTarget t;
  t.process = caller && caller->parent ? caller->parent->parent : nullptr;
  if (t.process) t.item = scan_current_item(*t.process);
  return t;
}

uint32_t scan_run_prompt(ProcessControl& target, std::string_view name, bool editor_surfaces) {
  uint8_t request[kInvocReqSize];
  // The template fills the whole request, so it has to come before the fields set below.
  std::memcpy(request, pi_request_template(), sizeof request);
  request[req::kType] = kProcInput;
  std::memcpy(request + req::kApplication, "0LA", 3);
  std::memcpy(request + req::kVersion, "00", 2);
  std::memset(request + req::kName, ' ', 30);
  std::memcpy(request + req::kName, name.data(), std::min<size_t>(name.size(), 30));
  request[req::kInvocType] = kInvocSubprocess;
  request[req::kReturnMode] = kReturnToCaller;
  request[kInvocReq.field("first_frame_exit").offset] = 1;
  put_u32(request, req::kParent, target.handle);
  if (editor_surfaces) {
    const EditorScanRequest& editor = editor_scan_request();
    put_u32(request, req::kSurfaces, editor.surfaces[0]);
    put_u32(request, req::kSurfaces + 4, editor.surfaces[1]);
  } else {
    put_caller_surfaces(request, target);
  }
  if (!runtime_services_in_use().run_process(request)) return result::kStop;
  return get_u32(request, req::kResult);
}

// A single instance shared by all callers; its surfaces must be set before a prompt runs with
// editor_surfaces.
EditorScanRequest& editor_scan_request() {
  static EditorScanRequest request;
  return request;
}

}  // namespace vorn
