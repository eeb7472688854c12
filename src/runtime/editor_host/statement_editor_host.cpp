// Connects the statement editor to the run time above it: the system
// processes it runs (help, toolbox, SCAN, XCOPY) through pi_exec at a level of
// their own, the calling process's default mode and user id, and the stamp
// text of the edited process.
#include "runtime/editor_host/statement_editor_host.h"

#include <cstring>

#include "compiler/statements/statement_compiler.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/recovery_levels.h"
#include "core/system_files.h"
#include "editors/statement/statement_editor.h"
#include "editors/statement_dictionary.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "runtime/process/invocation.h"
#include "runtime/process/process_control.h"
#include "runtime/frames/service_requests.h"
#include "runtime/process/system_areas.h"

namespace vorn {

namespace {

constexpr uint32_t kDefaultModeArea = 15, kUserIdArea = 16;

// A SUBPROCESS starts with its caller's database area, whose work
// application names the application its "0AD" design files describe. A
// process run on another application's behalf finds it there while it runs;
// the caller's own comes back after.
class WorkApplication {
 public:
  WorkApplication(pcb* caller, const EditorProcessCall& call) {
    const ProcessControl* p = as_process(caller);
    if (!p || call.work_appl.size() != 3 || call.work_ver.size() != 2) return;
    area_ = system_area(*p, sysarea::kDatabase, sysarea::kWorkVer + 2);
    if (!area_) return;
    std::memcpy(saved_, area_ + sysarea::kWorkAppl, sizeof saved_);
    std::memcpy(area_ + sysarea::kWorkAppl, call.work_appl.data(), 3);
    std::memcpy(area_ + sysarea::kWorkVer, call.work_ver.data(), 2);
  }
  ~WorkApplication() {
    if (area_) std::memcpy(area_ + sysarea::kWorkAppl, saved_, sizeof saved_);
  }
  WorkApplication(const WorkApplication&) = delete;
  WorkApplication& operator=(const WorkApplication&) = delete;

 private:
  uint8_t* area_ = nullptr;
  uint8_t saved_[sysarea::kWorkVer + 2 - sysarea::kWorkAppl] = {};
};

uint32_t run_editor_process(pcb* caller, const EditorProcessCall& call) {
  Request r = request_from_template(call.appl, call.ver, call.proc_type, call.name, call.invoc_type);
  put_u32(r.data(), req::kSurfaces, call.front ? call.front->id : 0);
  put_u32(r.data(), req::kSurfaces + 4, call.back ? call.back->id : 0);
  put_u32(r.data(), req::kParent, caller ? caller->handle : 0);
  put_uint(r.data(), kInvocReq.field("first_frame_exit"), call.first_frame_exit ? 1 : 0);
  const uint32_t family = ctl.family_level, surface = ctl.surface_level;
  const WorkApplication work(caller, call);
  const uint32_t result = protected_call([&] { pi_exec(r.data()); });
  ctl.family_level = family;
  ctl.surface_level = surface;
  return result;
}

uint8_t caller_default_mode(pcb* caller) {
  const ProcessControl* p = as_process(caller);
  const uint8_t* area = p ? system_area(*p, kDefaultModeArea, 1) : nullptr;
  return area ? static_cast<uint8_t>(area[0] >= '0' && area[0] <= '9' ? area[0] - '0' : area[0]) : 0;
}

void caller_user_id(pcb* caller, char out[3]) {
  const ProcessControl* p = as_process(caller);
  const uint8_t* area = p ? system_area(*p, kUserIdArea, 3) : nullptr;
  std::memcpy(out, area ? reinterpret_cast<const char*>(area) : ctl.user_id, 3);
}

// The stamp text from the edited process's PROCESS record.
bool process_stamp_text(const uint8_t* parm, char out[50]) {
  const std::string_view appl = field_text(parm, kSeParm.field("appl"));
  const std::string_view ver = field_text(parm, kSeParm.field("ver"));
  SysFileDesc d{};
  if (!appl_id_is_safe(appl) || !fd_process(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, ver)) return false;
  if (!fm_open(d.fd, ctl.cur_level, fm_option::kSystemOwn, 1, 15)) return false;
  std::array<uint8_t, kProcess.size> record{};
  put_uint(record.data(), kProcess.field("proc_type"), get_uint(parm, kSeParm.field("proc_type")));
  put_text(record.data(), kProcess.field("proc_name"), field_text(parm, kSeParm.field("proc_name")));
  const bool found = read_by_record_key(d.fd.arb, 0, record.data(), kProcess.size);
  fm_close_or_report(d.fd.arb, 0, "SE1", __LINE__);
  if (!found) return false;
  const size_t stamp = kProcess.field("name_stamp").offset;
  const std::string text = sc_stamp(get_u32(record.data(), stamp), get_u32(record.data(), stamp + 4),
                                    static_cast<uint8_t>(get_uint(parm, kSeParm.field("event_point"))));
  std::memcpy(out, text.data(), std::min<size_t>(text.size(), 50));
  return true;
}

}  // namespace

void wire_statement_editor() {
  statement_editor_seams.run_process = run_editor_process;
  statement_editor_seams.default_mode = caller_default_mode;
  statement_editor_seams.user_id = caller_user_id;
  statement_editor_seams.stamp_text = process_stamp_text;
  register_statement_editor();
}

}  // namespace vorn
