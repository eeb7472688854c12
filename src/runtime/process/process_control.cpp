/*
 * Keeps the runtime's process blocks under two indexes, the PCB file by key and a table by serial.
 * pcb_new gives a block its handle and serial and pcb_free takes both back, while pcb_write and
 * pcb_remove decide whether it is filed. The key is recomputed from the block's fields at each
 * use, so pcb_remove must run before those fields change and before the block is freed.
 */
#include "runtime/process/process_control.h"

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

// Every block by its serial, and the next serial to give.
std::map<uint32_t, ProcessControl*>& serials() {
  static std::map<uint32_t, ProcessControl*> by_serial;
  return by_serial;
}
uint32_t next_serial = 1;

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
  // Counting starts at 1, so a 0 in an owners table finds no block.
  p->serial = next_serial++;
  serials()[p->serial] = p;
  return p;
}

void pcb_free(ProcessControl* p) {
  if (!p) return;
  if (p->handle) oh_release(p->handle);
  serials().erase(p->serial);
  if (p->em) pl_let_go(p->em);
  delete p;
}

ProcessControl* pcb_read(const PcbKey& key) {
  auto it = pcb_file().find(key);
  return it == pcb_file().end() ? nullptr : it->second;
}

// emplace does not replace: when the key is already filed, the result is false and the earlier
// block stays.
bool pcb_write(ProcessControl* p) { return pcb_file().emplace(key_of(*p), p).second; }

void pcb_remove(ProcessControl* p) {
  auto it = pcb_file().find(key_of(*p));
  // The pointer test keeps an unfiled block with the same key from removing the filed one.
  if (it != pcb_file().end() && it->second == p) pcb_file().erase(it);
}

std::vector<ProcessControl*> pcb_family(uint32_t family) {
  std::vector<ProcessControl*> out;
  // The family is the first member compared in the key, so its blocks lie together and the walk
  // can stop at the next family.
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

ProcessControl* pcb_of_serial(uint32_t serial) {
  auto it = serials().find(serial);
  return it == serials().end() ? nullptr : it->second;
}

ProcessControl* process_of_handle(uint32_t handle) {
  return handle ? oh_get<ProcessControl>(handle, HandleKind::process) : nullptr;
}

ProcessControl* as_process(pcb* p) {
  if (!p || !p->handle) return nullptr;
  ProcessControl* mine = process_of_handle(p->handle);
  // A pcb that carries the handle of a different block yields null.
  return mine == p ? mine : nullptr;
}

}  // namespace vorn
