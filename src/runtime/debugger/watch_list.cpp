#include "runtime/debugger/watch_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/error_report.h"
#include "files/front/record_access.h"
#include "interpreter/internal_functions.h"
#include "interpreter/interpreter_seams.h"
#include "runtime/process/process_control.h"
#include "runtime/debugger/debugger_control.h"
#include "runtime/debugger/field_places.h"
#include "runtime/frames/service_records.h"
#include "runtime/frames/service_requests.h"
#include "runtime/frames/service_work_files.h"
#include "runtime/process/call_arguments.h"

namespace vorn {

namespace {

constexpr uint8_t kProcInput = 2;

std::list<WatchEntry>& watch_list() {
  static std::list<WatchEntry> list;
  return list;
}
// Counts the additions and removals, so that a walk of the list can tell
// whether a trigger display changed it under its feet.
uint64_t list_changes = 0;


template <size_t N>
std::array<char, N> padded(std::string_view text) {
  std::array<char, N> out;
  out.fill(' ');
  std::memcpy(out.data(), text.data(), std::min(N, text.size()));
  return out;
}

// The current bytes of a watched field; null when the owner's area is gone.
const uint8_t* live_value(const WatchEntry& w) {
  const ProcessControl* p = as_process(w.owner);
  const uint8_t* area = p ? p->area(w.area_index) : nullptr;
  return area ? area + w.offset : nullptr;
}

// Hands the changed field to "WATCH TRIGGER" in the first ENTRY record; the
// other bytes keep what the record held. The work file's calls report their
// own failures with the file's status; the check goes on.
void write_trigger_record(const WatchEntry& w) {
  std::array<uint8_t, kEntryRecord.size> record;
  if (!read_single_record(WorkFile::entry, record.data())) record.fill(' ');
  record[watch_trigger::kOccurrence] = static_cast<uint8_t>(w.occurrence);
  std::memcpy(record.data() + watch_trigger::kApplication, w.application.data(), w.application.size());
  std::memcpy(record.data() + watch_trigger::kField, w.field.data(), w.field.size());
  write_single_record(WorkFile::entry, record.data());
}

// Runs "WATCH TRIGGER" for the running process with the watch bit clear, so
// that its own code never triggers a watch.
void run_trigger_display(pcb* running) {
  ProcessControl* p = as_process(running);
  if (!p) return;
  Request request = request_from_template("0LA", "00", kProcInput, "WATCH TRIGGER", kInvocSubprocess);
  dbg_ctl(DbgOp::watches_off);
  run_service_request(*p, request, false);
  dbg_ctl(DbgOp::watches_on);
}

// The watched process of a "WATCH FIELD" caller: its parent.
pcb* watched_process(pcb* caller) {
  const ProcessControl* p = as_process(caller);
  return p ? p->parent : nullptr;
}

std::string_view text_arg(const CallArg& a, size_t max) {
  return {reinterpret_cast<const char*>(a.address), std::min<size_t>(a.length, max)};
}

uint32_t DBG_WATCH(pcb* process, std::span<const CallArg> args) {
  if (args.size() < 3) return 0;
  for (const CallArg& a : args.first(3))
    if (!a.address) return 0;
  if (args[2].length < 4) return 0;
  pcb* owner = watched_process(process);
  if (!owner) return 0;
  return dbg_add_watch(owner, text_arg(args[0], 3), text_arg(args[1], 22), get_u32(args[2].address, 0)) ? 1 : 0;
}

uint32_t DBG_POPULATE_WATCH(pcb* process, std::span<const CallArg> args) {
  if (args.empty()) return 1;
  // "WATCH FIELD" passes its WATCHES file with PASS ... FILE: the argument
  // is the file's control area, which names the open access block. An
  // installed file-access seam answers instead.
  arb* file = process_seams.file_access ? process_seams.file_access(process, args[0].address)
                                        : services::arg_file(args[0]);
  if (!file) return 1;
  for (const WatchEntry& w : watch_list()) {
    std::array<uint8_t, kWatchListRecord.size> record{};
    std::memcpy(record.data(), w.application.data(), 3);
    std::memcpy(record.data() + 3, w.field.data(), 22);
    put_u16(record.data(), 26, static_cast<uint16_t>(w.occurrence));
    if (!write_from(file, record.data(), static_cast<uint16_t>(record.size())))
      err_report(file->status, "bad watch list write", "DBG", __LINE__);
  }
  return 1;
}

uint32_t DBG_CLEANUP_WATCHES(pcb* process, std::span<const CallArg>) {
  if (pcb* owner = watched_process(process)) dbg_drop_watches(owner);
  return 1;
}

}  // namespace

const std::list<WatchEntry>& dbg_watches() { return watch_list(); }

bool dbg_add_watch(pcb* owner, std::string_view application, std::string_view field, uint32_t occurrence) {
  const ProcessControl* p = as_process(owner);
  if (!p) return false;
  const std::optional<FieldPlace> place = find_field_place(*p, application, field, occurrence);
  const uint8_t* value = place ? place->bytes(*p) : nullptr;
  if (!value) return false;
  WatchEntry w;
  w.owner = owner;
  w.application = padded<3>(application);
  w.field = field_name_key(field);
  w.occurrence = occurrence == 0 ? 1 : occurrence;
  w.area_index = place->area_index;
  w.offset = place->offset;
  w.length = place->length;
  w.saved.assign(value, value + w.length);
  watch_list().push_back(std::move(w));
  ++list_changes;
  dbg_ctl(DbgOp::watches_on);
  return true;
}

void dbg_drop_watches(pcb* owner) {
  if (watch_list().remove_if([owner](const WatchEntry& w) { return w.owner == owner; }) > 0) ++list_changes;
  if (watch_list().empty()) dbg_ctl(DbgOp::watches_off);
}

bool dbg_chk_watch(pcb* running) {
  if (!(dbg_state & dbg_bit::kWatches) || watch_list().empty()) return false;
  bool changed = false;
  // The trigger display runs code that may add or drop watches (its own
  // "WATCH FIELD", a process that ends): when it changed the list the walk
  // stops there; the changes not yet shown keep their old saved copies and
  // trigger at the next check.
  auto& list = watch_list();
  for (auto it = list.begin(); it != list.end(); ++it) {
    WatchEntry& w = *it;
    const uint8_t* live = live_value(w);
    if (!live || std::memcmp(live, w.saved.data(), w.length) == 0) continue;
    write_trigger_record(w);
    std::memcpy(w.saved.data(), live, w.length);
    changed = true;
    const uint64_t before = list_changes;
    run_trigger_display(running);
    if (list_changes != before) break;
  }
  return changed;
}

void register_debugger_watch_functions() {
  ii_set_internal_function("DBG_WATCH", DBG_WATCH);
  ii_set_internal_function("DBG_POPULATE_WATCH", DBG_POPULATE_WATCH);
  ii_set_internal_function("DBG_CLEANUP_WATCHES", DBG_CLEANUP_WATCHES);
}

}  // namespace vorn
