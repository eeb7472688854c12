#include "runtime/scan/scan_blocks.h"

#include <list>
#include <map>
#include <memory>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/object_handles.h"
#include "runtime/scan/scan_record.h"

namespace vorn {

namespace {

// The run-time blocks by handle. A block whose handle went with its level
// (the caller's level ended without a clean-up) is freed by the next
// set-up's sweep; nothing else can reach it any more.
std::map<uint32_t, std::unique_ptr<ScanRuntime>>& runtimes() {
  static std::map<uint32_t, std::unique_ptr<ScanRuntime>> blocks;
  return blocks;
}

void sweep_orphans() {
  auto& blocks = runtimes();
  for (auto it = blocks.begin(); it != blocks.end();) {
    if (oh_get<ScanRuntime>(it->first, HandleKind::scan_block) == it->second.get()) ++it;
    else it = blocks.erase(it);
  }
}

// The field memory of each family head, by the head's serial.
std::map<uint32_t, std::list<ScanFieldMemory>>& field_lists() {
  static std::map<uint32_t, std::list<ScanFieldMemory>> lists;
  return lists;
}

// Lists whose family head has ended go with it.
void drop_ended_families() {
  auto& lists = field_lists();
  for (auto it = lists.begin(); it != lists.end();) {
    if (pcb_of_serial(it->first)) ++it;
    else it = lists.erase(it);
  }
}

ScanFieldMemory& shared_block() {
  static ScanFieldMemory block;
  return block;
}

}  // namespace

ScanRuntime* scan_runtime_new(const ProcessControl& caller) {
  sweep_orphans();
  auto block = std::make_unique<ScanRuntime>();
  const uint32_t level = caller.pool_level ? caller.pool_level : ctl.cur_level;
  block->handle = oh_register(HandleKind::scan_block, block.get(), level);
  if (!block->handle) return nullptr;
  ScanRuntime* made = block.get();
  runtimes()[made->handle] = std::move(block);
  return made;
}

ScanRuntime* scan_runtime_of(const uint8_t* scan_record) {
  if (!scan_record) return nullptr;
  const uint32_t handle = get_u32(scan_record, scan_at::kRuntime);
  auto* block = oh_get<ScanRuntime>(handle, HandleKind::scan_block);
  const auto it = runtimes().find(handle);
  return block && it != runtimes().end() && it->second.get() == block ? block : nullptr;
}

void scan_runtime_free(uint8_t* scan_record) {
  if (!scan_record) return;
  const uint32_t handle = get_u32(scan_record, scan_at::kRuntime);
  put_u32(scan_record, scan_at::kRuntime, 0);
  // The map's key is the handle with its generation: an entry under it is
  // this record's block even when the handle itself already went with its
  // level.
  if (runtimes().erase(handle)) oh_release(handle);
}

size_t scan_runtime_count() {
  sweep_orphans();
  return runtimes().size();
}

ProcessControl* rt_scan_root(ProcessControl* process) {
  ProcessControl* last = process;
  for (ProcessControl* p = process; p; p = p->parent) {
    if (p->family_owner) return p;
    last = p;
  }
  return last;
}

ScanFieldMemory* rt_scan_alloc(ProcessControl* process, const uint8_t* item) {
  if (!item) {
    shared_block() = ScanFieldMemory{};
    return &shared_block();
  }
  ProcessControl* head = rt_scan_root(process);
  if (!head) return nullptr;
  drop_ended_families();
  const uint32_t item_no = get_u16(item, kCitm.field("item_no").offset);
  auto& list = field_lists()[head->serial];
  for (ScanFieldMemory& block : list)
    if (block.target == process->serial && block.item == item_no) return &block;
  ScanFieldMemory block;
  block.target = process->serial;
  block.item = item_no;
  list.push_back(block);
  return &list.back();
}

size_t scan_field_memory_count(ProcessControl* process) {
  ProcessControl* head = rt_scan_root(process);
  if (!head) return 0;
  const auto it = field_lists().find(head->serial);
  return it == field_lists().end() ? 0 : it->second.size();
}

}  // namespace vorn
