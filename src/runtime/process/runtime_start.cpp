/*
 * Sets up and tears down what process invocations share: the pool, the request template, the
 * sharing table, the SAA files and the environment switches. pi_init fills one static state
 * object, which the accessors at the end read, and pi_end frees the process blocks and puts that
 * object back to empty. Between pi_end and the next pi_init the template is all zeros and the pool
 * and file pointers are null, so a request must not be built then.
 */
#include "runtime/process/runtime_start.h"

#include <cstdlib>
#include <cstring>

#include "core/control_block.h"
#include "core/pool_memory.h"
#include "core/record_layout.h"
#include "files/front/file_manager.h"
#include "platform/environment.h"
#include "runtime/process/process_control.h"
#include "runtime/process/process_data.h"
#include "runtime/process/shared_areas.h"
#include "runtime/process/system_lookups.h"
#include "runtime/process/window_cache.h"

namespace vorn {

namespace {

constexpr char kProcessPool[] = " PIPOOL    ";
constexpr uint16_t kSaaRecordSize = 32;
constexpr uint32_t kSaaSizeHint = 20;
constexpr uint8_t kFullAccess = 15;

struct RuntimeState {
  uint8_t request_template[kInvocReqSize] = {};
  RuntimeSwitches switches;
  Pool* pool = nullptr;
  arb* saa_files[kSaaClasses] = {};
  arb* saa_views[kSaaClasses] = {};
};

RuntimeState& state() {
  static RuntimeState s;
  return s;
}

void fill_template(uint8_t* r) {
  // Clearing first matters because the fields not set below must read as zero.
  std::memset(r, 0, kInvocReqSize);
  const auto text = [r](const char* field, std::string_view value) { put_text(r, kInvocReq.field(field), value); };
  const auto number = [r](const char* field, uint64_t value) { put_uint(r, kInvocReq.field(field), value); };
  text("application", "");
  text("version", "00");
  number("proc_type", kProcMenu);
  text("name", "");
  number("invoc_type", kInvocDetached);
  number("return_mode", kReturnToCaller);
  number("stop_disposition", 1);
  text("argument", "");
  number("mode", 0xFF);
  number("pcf_key", 0xFF);
  text("sort_appl", "");
  text("sort_name", "");
  text("source_appl", "");
}

void create_saa_files() {
  for (uint32_t c = 0; c < kSaaClasses; ++c) {
    fdb fd;
    kdb key;
    std::array<key_seg, 3> segs{};
    fd_saa(fd, key, segs);
    const bool made = fm_create(fd, ctl.sys_level, kSaaSizeHint, fm_option::kKeepOpen, kFullAccess, kFullAccess);
    fm_dump_fi(made, fd, "pi_init() - bad SAA create");
    // A class whose file could not be made keeps two null pointers, and the loop goes on with the
    // next class.
    if (!made) continue;
    state().saa_files[c] = fd.arb;
    AttachRequest attach;
    state().saa_views[c] = fm_attach(fd.arb, &attach, ctl.sys_level);
  }
}

}  // namespace

bool fd_saa(fdb& fd, kdb& key, std::array<key_seg, 3>& segs) {
  // The offsets 0, 8 and 11 must match where the SAA records are encoded (owner, application,
  // version), or key reads would miss them.
  kd_set_seg(segs[0], 1, 0, 4, kSegBinary, '+');
  kd_set_seg(segs[1], 2, 8, 3, kSegChars, '+');
  kd_set_seg(segs[2], 3, 11, 2, kSegChars, '+');
  kd_init(key, 0, '+', 0, segs.data(), static_cast<uint8_t>(segs.size()));
  fd_init(fd, kMemoryFile, kSaaRecordSize, 0, &key, 1);
  fd_name_work(fd, "PI", "SA", kDirData);
  return true;
}

namespace {
// Kept outside RuntimeState, so the reset in pi_end does not take the count back and a later start
// is told apart from an earlier one.
uint32_t start_count = 0;
}  // namespace

uint32_t pi_start_count() { return start_count; }

void pi_init() {
  ++start_count;
  RuntimeState& s = state();
  s.pool = mm_get_pool(kProcessPool, ctl.sys_level);
  fill_template(s.request_template);
  pi_init_shr_tbl();
  create_saa_files();
  s.switches.ipc_184 = env_is_set(EnvVar::ipc_184);
  s.switches.access_all_files = env_is_set(EnvVar::access_all_files);
}

void pi_end() {
  for (ProcessControl* p : pcb_all()) {
    pcb_remove(p);
    pcb_free(p);
  }
  pi_forget_lookups();
  // Slot blocks live in memory apart from the files, so they are dropped here as well.
  saa_forget_all();
  ip_forget_windows();
  state() = RuntimeState{};
}

const uint8_t* pi_request_template() { return state().request_template; }
const RuntimeSwitches& runtime_switches() { return state().switches; }
Pool* pi_pool() { return state().pool; }
arb* saa_file(uint32_t c) { return c < kSaaClasses ? state().saa_files[c] : nullptr; }
arb* saa_view(uint32_t c) { return c < kSaaClasses ? state().saa_views[c] : nullptr; }

}  // namespace vorn
