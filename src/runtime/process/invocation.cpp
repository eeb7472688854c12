#include "runtime/process/invocation.h"

#include <algorithm>
#include <cstring>

#include "compiler/loader/compiled_process.h"
#include "compiler/loader/process_loader.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "session/messages.h"
#include "core/recovery_levels.h"
#include "core/system_services.h"
#include "files/front/record_access.h"
#include "interpreter/error_display.h"
#include "runtime/process/file_error.h"
#include "runtime/process/process_data.h"
#include "runtime/process/process_phases.h"
#include "runtime/process/process_types.h"
#include "runtime/process/request_resolution.h"
#include "runtime/process/runtime_start.h"

namespace vorn {

namespace {

constexpr uint32_t kMsgNotAllowed = 200460;

uint32_t next_family = 1;

// The first instance of the key's identity whose block is free for a new
// run: none yet, or one that is not running.
uint16_t free_instance(PcbKey key) {
  for (key.instance = 1; key.instance != 0; ++key.instance) {
    const ProcessControl* b = pcb_read(key);
    if (!b || !b->running) return key.instance;
  }
  return 0;
}

// A block of the parent's family for a SUBPROCESS request, or null. A
// running block (the invoker, a running ancestor) is never handed out: the
// request gets another instance of the identity.
ProcessControl* find_block(PcbKey& key, const uint8_t* request, const ProcessControl& parent, bool chain) {
  key.family = parent.family;
  ProcessControl* found = pcb_read(key);
  if (found && (chain || found->next_instance)) {
    key.instance = found->next_instance;
    if (chain && std::memcmp(request, found->request, req::kIdentitySize) == 0)
      key.alternate = parent.alternate == 0 ? 1 : 0;
    found = pcb_read(key);
  }
  if (found && found->running) {
    key.instance = free_instance(key);
    found = pcb_read(key);
  }
  return found;
}

void tell_not_allowed(ProcessControl* parent) {
  if (!parent) return;
  if (!parent->message_file) {
    sys_err("PIEXEC", __LINE__, "pi_exec() - the invoking process has no message list for message %u",
            kMsgNotAllowed);
    return;
  }
  if (!la_add_msg(parent->message_file, kMsgNotAllowed, la_next_key(parent->message_file)))
    err_report(parent->message_file->status, "pi_exec() - can't add message", "PIEXEC", __LINE__);
}

// A process of a type this build cannot run does not start.
bool refuse_type(const ProcessControl& p) {
  if (proc_type_runs(p.proc_type(), p.subtype())) return false;
  if (rt_err_dspl_running()) return true;  // the error display goes to the core error window itself
  std::string_view name = p.proc_name();
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  if (known_proc_type(p.proc_type()))
    sys_err("PIEXEC", __LINE__, "pi_exec() - %.3s %.*s: the run of process type %u (%.*s) is not part of this build",
            p.request + req::kApplication, static_cast<int>(name.size()), name.data(), p.proc_type(),
            static_cast<int>(proc_type_name(p.proc_type()).size()), proc_type_name(p.proc_type()).data());
  else
    sys_err("PIEXEC", __LINE__, "pi_exec() - %.3s %.*s: bad proc type %u", p.request + req::kApplication,
            static_cast<int>(name.size()), name.data(), p.proc_type());
  return true;
}

// A run of the program started for a suspended process: its first block is
// that process, which takes itself back from the suspend file of the key.
void take_session_key(ProcessControl& p) {
  if (std::all_of(session_key, session_key + sizeof session_key, [](char c) { return c == ' '; })) return;
  std::memcpy(p.pending_session, session_key, sizeof session_key);
  std::memset(session_key, ' ', sizeof session_key);
}

// A new block for the request: its compiled process, the access check and
// its record in the PCB file. Null with the request's result set when the
// process cannot start.
ProcessControl* make_block(const PcbKey& key, const uint8_t* working, ProcessControl* parent, bool reusable,
                           uint8_t* request) {
  ProcessControl* p = pcb_new();
  std::memcpy(p->request, working, kInvocReqSize);
  std::memcpy(p->request, key.identity.data(), req::kIdentitySize);
  p->family = key.family;
  p->instance = key.instance;
  p->alternate = key.alternate;
  p->parent = parent;
  take_session_key(*p);
  p->family_owner = !reusable || (p->return_mode() == kReturnChain && parent->family_owner);
  uint32_t failure = 0;
  if (refuse_type(*p)) {
    failure = result::kStop;
  } else if (!pl_get(p, true)) {
    show_start_failure(*p);
    failure = result::kStop;
  } else if (security_class(p->em) != -1 && !pi_chk_access(*p, parent)) {
    failure = result::kNotAllowed;
    tell_not_allowed(parent);
  } else if (!pcb_write(p)) {
    err_report(kFmDuplicateKey, "pi_exec() - bad pcb_arb write", "PIEXEC", __LINE__);
    failure = result::kStop;
  }
  if (!failure) return p;
  put_u32(request, req::kResult, failure);
  pcb_free(p);
  return nullptr;
}

// The family and surface levels of the level pi_exec opens.
void set_levels(const ProcessControl& p) {
  const uint32_t level = ctl.cur_level;
  if (p.suspended()) {
    ctl.family_level = ctl.surface_level = level;
    return;
  }
  switch (p.invoc_type()) {
    case kInvocSubprocess: ctl.surface_level = level; break;
    case kInvocRelated:
      if (!runtime_switches().ipc_184) ctl.family_level = level;
      ctl.surface_level = level;
      break;
    case kInvocDetached: ctl.family_level = ctl.surface_level = level; break;
    default: sys_err("PIEXEC", __LINE__, "pi_exec() - bad invoc type %u", p.invoc_type());
  }
}

// The caller's compiled process gets its own data-area addresses back when
// a process running the same compiled process pointed it elsewhere.
void restore_parent_areas(ProcessControl* parent) {
  if (!parent || !parent->em || !parent->data_areas || parent->em->owner == parent) return;
  EM& em = *parent->em;
  if (em.tables.slots && em.tables.slot_count == parent->data_area_count)
    std::memcpy(em.tables.slots, parent->data_areas, (size_t{parent->data_area_count} + 1) * sizeof(uint8_t*));
  em.owner = parent;
}

// What pi_exec puts back whatever way its level is left.
class CallerState {
 public:
  CallerState() : counter_(next_family) { std::memcpy(cur_proc_, cur_proc, sizeof cur_proc_); }
  ~CallerState() {
    os_set_cur_proc(cur_proc_);
    next_family = counter_;
  }

 private:
  uint8_t cur_proc_[kInvocReqSize];
  uint32_t counter_;
};

}  // namespace

uint32_t family_counter() { return next_family; }



bool pi_exec(uint8_t* request) {
  ProcessControl* parent = process_of_handle(get_u32(request, req::kParent));
  uint8_t working[kInvocReqSize];
  std::memcpy(working, request, sizeof working);
  if (working[req::kReturnMode] == kReturnChain && !parent) {
    working[req::kReturnMode] = kReturnToCaller;
    working[req::kInvocType] = kInvocDetached;
  }
  uint8_t identity[req::kIdentitySize];
  std::memcpy(identity, working, sizeof identity);
  if (!pi_resolve(identity, working, parent)) {
    put_u32(request, req::kResult, result::kNotResolved);
    return false;
  }
  PcbKey key;
  std::memcpy(key.identity.data(), identity, sizeof identity);
  const bool chain = working[req::kReturnMode] == kReturnChain;
  const bool reusable = working[req::kInvocType] == kInvocSubprocess && working[req::kSuspend] == 0 && parent;
  ProcessControl* p = nullptr;
  if (reusable) {
    p = find_block(key, working, *parent, chain);
  } else {
    key.family = next_family++;
  }
  if (p) {
    std::memcpy(p->request, working, kInvocReqSize);
    std::memcpy(p->request, identity, sizeof identity);
    p->parent = parent;
  } else if (!(p = make_block(key, working, parent, reusable, request))) {
    return false;
  }
  if (chain) {
    parent->chained = p;
    level_jump(result::kChained);
  }

  uint32_t code = 0;
  {
    CallerState caller;
    os_set_cur_proc(request);
    code = protected_call([p] { invoc_proc(*p); }, [p] { set_levels(*p); });
  }
  put_u32(request, req::kResult, code);
  restore_parent_areas(parent);
  if (code == result::kLogout || code == result::kLogoutEnd) level_jump(code);
  return true;
}

void pi_del_pcbs(uint32_t family, uint8_t mode) {
  for (ProcessControl* p : pcb_family(family)) {
    pcb_remove(p);
    pi_free_data(*p, mode);
    if (p->running) p->retired = true;
    else pcb_free(p);
  }
}

}  // namespace vorn
