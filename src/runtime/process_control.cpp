/*
 * Makes process blocks, gives them handles and files them in one ordered map. The map holds plain
 * pointers and owns nothing: pcb_new does not file a block and pcb_free does not take it out, so
 * callers pair them with pcb_write and pcb_remove.
 */
#include "runtime/process_control.h"

#include <cstring>
#include <map>

#include "compiler/loader/process_loader.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/object_handles.h"

namespace vorn {

namespace {

std::map<PcbKey, ProcessControl*>& pcb_file() {
  static std::map<PcbKey, ProcessControl*> file;
  return file;
}

}  // namespace

std::array<char, req::kIdentitySize> identity_of(const uint8_t* request) {
  std::array<char, req::kIdentitySize> id{};
  std::memcpy(id.data(), request, id.size());
  return id;
}

PcbKey key_of(const ProcessControl& p) {
  return PcbKey{p.family, identity_of(p.request), p.instance, p.alternate};
}

ProcessControl* pcb_new() {
  auto* p = new ProcessControl;
  // Registered at the system level: a block lives as long as its family,
  // not as long as the level that made it, and its handle goes with it.
  p->handle = oh_register(HandleKind::process, p, ctl.sys_level);
  return p;
}

// A filed block must leave the map first, or its entry is left dangling.
void pcb_free(ProcessControl* p) {
  if (!p) return;
  if (p->handle) oh_release(p->handle);
  if (p->em) pl_let_go(p->em);
  delete p;
}

ProcessControl* pcb_read(const PcbKey& key) {
  auto it = pcb_file().find(key);
  return it == pcb_file().end() ? nullptr : it->second;
}

// On a duplicate key the block filed first stays and the answer is false.
bool pcb_write(ProcessControl* p) { return pcb_file().emplace(key_of(*p), p).second; }

void pcb_remove(ProcessControl* p) {
  // The key is rebuilt from the block's present fields, so these must not change while it is
  // filed; the pointer check spares another block under an equal key.
  auto it = pcb_file().find(key_of(*p));
  if (it != pcb_file().end() && it->second == p) pcb_file().erase(it);
}

std::vector<ProcessControl*> pcb_family(uint32_t family) {
  std::vector<ProcessControl*> out;
  // Family leads the key order, so one family's blocks lie side by side.
  for (auto it = pcb_file().lower_bound(PcbKey{family}); it != pcb_file().end() && it->first.family == family; ++it)
    out.push_back(it->second);
  return out;
}

std::vector<ProcessControl*> pcb_all() {
  std::vector<ProcessControl*> out;
  for (const auto& [key, p] : pcb_file()) out.push_back(p);
  return out;
}

size_t pcb_count() { return pcb_file().size(); }

ProcessControl* process_of_handle(uint32_t handle) {
  return handle ? oh_get<ProcessControl>(handle, HandleKind::process) : nullptr;
}

ProcessControl* as_process(pcb* p) {
  if (!p || !p->handle) return nullptr;
  ProcessControl* mine = process_of_handle(p->handle);
  return mine == p ? mine : nullptr;
}

}  // namespace vorn
