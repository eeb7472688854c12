#include "runtime/process/message_files.h"
#include "runtime/frames/child_invocation.h"

#include <cstring>

#include "core/control_block.h"
#include "core/error_report.h"
#include "core/event_points.h"
#include "core/event_trace.h"
#include "core/recovery_levels.h"
#include "runtime/frames/frame_records.h"
#include "runtime/process/invocation.h"
#include "runtime/process/process_surfaces.h"
#include "runtime/process/process_types.h"
#include "runtime/frames/service_processes.h"

namespace vorn {

namespace {

constexpr uint16_t kPreInvocation = 61, kPostInvocation = 62;
constexpr uint32_t kMsgRecordLocked = 200860;

// Trace classes and messages of a child.
constexpr uint16_t kTraceHotKey = 0x0404, kTraceOption = 0x0405, kTraceEvent = 0x0100, kTraceClose = 0x0200;
constexpr uint32_t kMsgTraceChild = 600600, kMsgTraceCalledOff = 601600, kMsgTraceEnds = 601700,
                   kMsgTraceStops = 601800, kMsgTraceCancel = 601900, kMsgTraceLogout = 602000,
                   kMsgTraceReturnEnds = 602100;

constexpr uint8_t kStopGoOn = 1, kStopEnds = 2, kStopStops = 3;
constexpr uint8_t kReturnCallerEnds = 3;

size_t request_at(std::string_view field) { return cchld_at::kRequest + kInvocReq.field(field).offset; }

// The current child of the process for as long as invoc_chld runs it, also
// when a jump leaves it; the trace entry of the child closes with it.
class CurrentChild {
 public:
  CurrentChild(ProcessControl& p, const uint8_t* child, bool hot_key) : p_(p) {
    p_.frame.child = child;
    depth_ = rt_trace_if(hot_key ? kTraceHotKey : kTraceOption, 0, kMsgTraceChild, &p_, 0);
  }
  ~CurrentChild() {
    p_.frame.child = nullptr;
    if (depth_) rt_trace_if(kTraceClose, depth_, 0, &p_, 0);
  }
  CurrentChild(const CurrentChild&) = delete;
  CurrentChild& operator=(const CurrentChild&) = delete;
  void trace(uint32_t message) const { rt_trace_if(kTraceEvent, 0, message, &p_, 0); }

 private:
  ProcessControl& p_;
  uint32_t depth_ = 0;
};

// A hot-key child that the entry position or the mode does not allow yet.
bool refused(const FrameAreas& areas, const uint8_t* child) {
  if (get_u32(child, cchld_at::kImage) == 0) return false;
  const uint8_t minimum = child[cchld_at::kMinimumGroup];
  return areas.entry_position() < minimum || (minimum != 0 && areas.current_mode() == input_mode::kSelect);
}

// The "Pre-invocation" event point called the child off.
bool called_off(const FrameAreas& areas, const CurrentChild& current) {
  if (areas.option_flag() != '0') return false;
  current.trace(kMsgTraceCalledOff);
  areas.set_option_flag('1');
  return true;
}

bool names_no_process(const uint8_t* child) {
  auto blank = [&](std::string_view field) {
    const FieldLayout& f = kInvocReq.field(field);
    for (size_t i = 0; i < f.length; ++i)
      if (child[request_at(field) + i] != ' ') return false;
    return true;
  };
  return child[request_at("proc_type")] == 0xFF && blank("application") && blank("name");
}

// The request as the child is given it: the caller's surfaces for a
// SUBPROCESS that is not suspended, the caller as parent, subtype 0.
void prepare_request(ProcessControl& p, uint8_t* request) {
  const bool subprocess = request[req::kInvocType] == kInvocSubprocess && request[req::kSuspend] == 0;
  std::memset(request + req::kSurfaces, 0, 8);
  if (subprocess) put_caller_surfaces(request, p);
  put_u32(request, req::kParent, p.handle);
  request[req::kSubtype] = 0;
}

// Step 9: what the child's result makes of the invoking frame. Returns when
// the frame goes on.
void act_on_result(ProcessControl& p, const uint8_t* request, uint32_t result, const CurrentChild& current) {
  switch (result) {
    case 0:
    case result::kNormal:
    case result::kEnd:
    case result::kBackwards:
    case result::kChained:
    case result::kNotAllowed: return;
    case result::kCancel:
      current.trace(kMsgTraceCancel);
      level_jump(p.invoc_type() == kInvocSubprocess ? result::kCancel : result::kEnd);
    case result::kStop:
      switch (request[kInvocReq.field("stop_disposition").offset]) {
        case 0:
        case kStopGoOn: return;
        case kStopEnds: current.trace(kMsgTraceEnds); level_jump(result::kEnd);
        case kStopStops: current.trace(kMsgTraceStops); level_jump(result::kStop);
        default:
          sys_err("FP.C", __LINE__, "fp.c, invoc_chld entered default in switch");
          level_jump(result::kStop);
      }
    case result::kLogout:
    case result::kLogoutEnd: current.trace(kMsgTraceLogout); level_jump(result);
    case result::kAbort: fp_chk_lockfail(request, p); return;
    default: queue_message(p, result); return;
  }
}

void after_child(ProcessControl& p) {
  const ProcessType& type = type_of(p);
  type.flush_record(p);
  type.restore_position(p);
  if (!ctl.keaterm || !p.frame_record || !FrameView{p.frame_record}.input_frame() || !p.frame.image) return;
  keaterm_after_child(p);
}

}  // namespace

bool invoc_chld(ProcessControl& p, uint8_t* child) {
  const FrameAreas areas(p);
  if (refused(areas, child)) return false;
  const CurrentChild current(p, child, get_u32(child, cchld_at::kImage) != 0);
  uint8_t* request = child + cchld_at::kRequest;
  if (areas.default_mode) {
    const uint8_t mode = request[kInvocReq.field("mode").offset];
    areas.default_mode[0] = mode != 0xFF && mode != 0 ? mode : areas.selected_mode();
  }
  ep_ctx ctx;
  mc_exec_ep_arr(&p, child, kPreInvocation, &ctx);
  if (called_off(areas, current)) return true;
  // The child may be called off while the record is held.
  if (!type_of(p).hold_record(p)) return false;
  if (called_off(areas, current)) return true;
  prepare_request(p, request);
  areas.set_option_marker(kMarkerNone);
  if (names_no_process(child)) {
    put_u32(request, req::kResult, result::kEnd);
  } else {
    pi_exec(request);
  }
  const uint32_t result = get_u32(request, req::kResult);
  act_on_result(p, request, result, current);
  if (areas.option_marker() == kMarkerNone)
    areas.set_option_marker(result == result::kBackwards ? kMarkerBackwards : kMarkerForwards);
  after_child(p);
  mc_exec_ep_arr(&p, child, kPostInvocation, &ctx);
  if (request[req::kReturnMode] == kReturnCallerEnds) {
    current.trace(kMsgTraceReturnEnds);
    level_jump(result::kEnd);
  }
  return true;
}

bool fp_chk_lockfail(const uint8_t* request, ProcessControl& p) {
  if (get_u32(request, req::kResult) != result::kAbort) return false;
  if (p.proc_type() != kProcInput && p.proc_type() != kProcMenu && p.proc_type() != kProcInquiry)
    level_jump(result::kAbort);
  queue_message(p, kMsgRecordLocked);
  // The lock-failure hook of the system services does nothing on this
  // platform: the message is all the user gets.
  return true;
}

const uint8_t* current_child(const ProcessControl& p) { return p.frame.child; }

}  // namespace vorn
