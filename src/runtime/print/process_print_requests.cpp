/*
 * Keeps one map from process serial to print request, shared by attaching, detaching and both
 * lookups. Attaching first drops the request from its earlier holder, so a request stands under
 * one serial at a time.
 */
#include "runtime/print/process_print_requests.h"

#include <map>

#include "runtime/process_control.h"

namespace vorn {

namespace {

std::map<uint32_t, pm_req*>& attached() {
  static std::map<uint32_t, pm_req*> requests;
  return requests;
}

}  // namespace

void pm_attach_process_request(pcb* owner, pm_req* req) {
  const ProcessControl* process = as_process(owner);
  if (!process || !req) return;
  pm_detach_process_request(req);
  attached()[process->serial] = req;
}

void pm_detach_process_request(const pm_req* req) {
  std::erase_if(attached(), [req](const auto& entry) { return entry.second == req; });
}

pm_req* pm_request_of_serial(uint32_t serial) {
  // An entry can still be in the map after its process ended, so the serial is checked first.
  if (!pcb_of_serial(serial)) return nullptr;
  const auto it = attached().find(serial);
  return it == attached().end() ? nullptr : it->second;
}

pm_req* pm_process_request(pcb* owner) {
  const ProcessControl* process = as_process(owner);
  return process ? pm_request_of_serial(process->serial) : nullptr;
}

}  // namespace vorn
