// The option the user chose on an image (the last step of a pass): a frame
// status that ends the visit, a jump out of the level (END, CANCEL), or
// nothing, and the screen is shown again.
#include <cstring>
#include <string>

#include "core/error_report.h"
#include "core/event_points.h"
#include "core/event_trace.h"
#include "core/option_codes.h"
#include "core/recovery_levels.h"
#include "runtime/frames/child_invocation.h"
#include "runtime/frames/image_run.h"
#include "runtime/frames/service_processes.h"
#include "runtime/process/process_types.h"
#include "runtime/process/message_files.h"
#include "runtime/frames/compiled_item.h"
#include "session/messages.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

namespace {

constexpr const char* kModule = "FP.C";
constexpr uint16_t kSetExtendedValues = 11;
constexpr uint32_t kMsgRefused = 300590;
constexpr size_t kFirstFrameExit = kInvocReq.field("first_frame_exit").offset;
constexpr size_t kStopDisposition = kInvocReq.field("stop_disposition").offset;

// The child of an image that a hot key names: the compiled child record, or
// null.
uint8_t* hot_key_child(ProcessControl& p, uint32_t image_id, uint8_t character) {
  for (ChildEntry& child : p.tables.children) {
    if (child.record.size() < kCchld.size) continue;
    uint8_t* r = child.record.data();
    if (get_u32(r, cchld_at::kImage) == image_id && r[cchld_at::kHotKey] == character) return r;
  }
  return nullptr;
}

// The status a mode key asks for.
uint32_t mode_status(uint16_t code) {
  switch (code) {
    case kOptAddMode: return frame_status::kAdd;
    case kOptDeleteMode: return frame_status::kDelete;
    case kOptInquireMode: return frame_status::kInquire;
    default: return frame_status::kChange;
  }
}


}  // namespace

void ImageRun::deactivate() {
  if (!window_) {
    sys_err(kModule, __LINE__, "exec_img() - wm_deactv failed");
    return;
  }
  wm_deactv(window_);
}

// The window's region is inactive while a service process runs, and
// active again after it.
bool ImageRun::call_service(ServiceProcess service) {
  if (window_) wm_deactv(window_);
  const bool answer = run_service_process(p_, service);
  if (window_) wm_actv(window_);
  return answer;
}

// END and CANCEL: the region goes inactive, an Input process that owns its
// modification log prints it, and the level is left.
void ImageRun::leave(uint32_t code) {
  deactivate();
  type_of(p_).print_mod_log(p_);
  done(0);
  level_jump(code);
}

std::optional<uint32_t> ImageRun::act_on(uint16_t code) {
  if (code < option_code::kFirstNonCharacter) return hot_key(static_cast<uint8_t>(code));
  switch (code) {
    case kOptScan: return scan();
    case kOptSelectKey: return select_key();
    case kOptPrevImage: return previous_image();
    case kOptNextRecord: return frame_status::kNextRecord;
    case kOptAddMode:
    case kOptDeleteMode:
    case kOptInquireMode:
    case kOptChangeMode: return mode_status(code);
    case kOptSetAttribs: call_service(ServiceProcess::set_attributes); return std::nullopt;
    case kOptDirectProc1: call_service(ServiceProcess::direct_first); return std::nullopt;
    case kOptDirectProc2: call_service(ServiceProcess::direct_second); return std::nullopt;
    case kOptEnd: leave(result::kEnd);
    case kOptHelpOnItem:
      if (p_.frame.item != 0) call_service(ServiceProcess::help_item);
      return std::nullopt;
    case kOptCancel:
      if (areas_.flags && areas_.flags[frame_area::kInterruptSwitch] == '1' && p_.request[kStopDisposition] != 0)
        leave(result::kStop);
      return std::nullopt;
    case kOptHelpOnOption: call_service(ServiceProcess::help_option); return std::nullopt;
    case kOptEnter: return enter();
    case kOptAckDelete: return frame_status::kDeleteAcknowledged;
    default:
      if (is_scroll_option(code)) return frame_status::kScroll;
      sys_err(kModule, __LINE__, "exec_img() - option not yet implemented");
      return std::nullopt;
  }
}

// A character names a child of the image; one that names none is ignored
// and the screen comes back as it was.
std::optional<uint32_t> ImageRun::hot_key(uint8_t character) {
  uint8_t* child = hot_key_child(p_, view_.id(), character);
  if (!child) return std::nullopt;
  deactivate();
  ep_ctx ctx;
  mc_exec_ep_t56(&p_, kSetExtendedValues, &ctx);
  invoc_chld(p_, child);
  if (window_) wm_actv(window_);
  p_.frame.cursor_request = cursor_request::kAfterChild;
  return std::nullopt;
}

std::optional<uint32_t> ImageRun::scan() {
  const bool select = mode() == input_mode::kSelect;
  const uint8_t selected = areas_.selected_mode();
  const bool refused = p_.frame.item == 0 ? !(selected == input_mode::kAdd || select)
                                          : !select && (selected == input_mode::kInquire ||
                                                        selected == input_mode::kDelete);
  if (refused) {
    queue_message(p_, kMsgRefused);
    return std::nullopt;
  }
  if (!call_service(ServiceProcess::scan)) return std::nullopt;
  rt_trace_if(image_trace::kPlain, 0, image_trace::kScanDone, &p_, 0);
  areas_.set_option_marker(kMarkerForwards);
  deactivate();
  return select ? frame_status::kScanDone : frame_status::kDone;
}

std::optional<uint32_t> ImageRun::select_key() {
  if (!call_service(ServiceProcess::select_key)) return std::nullopt;
  switch (areas_.selected_mode()) {
    case input_mode::kDelete: return frame_status::kDelete;
    case input_mode::kInquire: return frame_status::kInquire;
    case input_mode::kChange: return frame_status::kChange;
    default: return std::nullopt;
  }
}

// PREV IMAGE leaves the frame backwards, except on the first frame of a
// process that may not be left that way.
std::optional<uint32_t> ImageRun::previous_image() {
  if (frame_number() == 1 && p_.request[kFirstFrameExit] == 0) return std::nullopt;
  detach_window(*image_, "exec_img() - wm_detach failed");
  window_ = nullptr;
  areas_.set_option_marker(kMarkerBackwards);
  return frame_status::kBackwards;
}

// The values of the duplicate items go to their save areas, to be offered
// again on the next record added.
void ImageRun::keep_duplicates() {
  const ItemRange items = image_items(p_, image_number_);
  for (uint32_t i = items.last; i && i >= items.first; --i) {
    ItemEntry& entry = p_.tables.items[i];
    if (!entry.duplicate) continue;
    const CompiledItem item(entry);
    const uint8_t* value = item_value(p_, item);
    uint8_t* save = item_save_area(entry);
    if (value && save) std::memcpy(save, value, item.value_length());
  }
}

// ENTER: the next entry group in add mode, else the image is done.
uint32_t ImageRun::enter() {
  areas_.set_option_marker(kMarkerForwards);
  deactivate();
  const uint8_t position = areas_.entry_position();
  if (mode() == input_mode::kAdd && position > 0 && position < view_.last_group()) {
    rt_trace_if(image_trace::kFlag, 0, image_trace::kEntryGroup, &p_, areas_.process + frame_area::kEntryPosition);
    areas_.set_entry_position(static_cast<uint8_t>(position + 1));
    return frame_status::kAgain;
  }
  if (areas_.selected_mode() == input_mode::kAdd) keep_duplicates();
  if (menu()) {
    if (areas_.process)
      rt_trace_if(image_trace::kValue, 0, image_trace::kEntryGroup, &p_, areas_.process + frame_area::kEntryPosition);
    areas_.set_entry_position(0);
    frame_entry_->saved_entry = 0;
    return frame_status::kAgain;
  }
  if (frame_.run_mode() == 3 && mode() != input_mode::kDelete && mode() != input_mode::kSelect)
    return frame_status::kAgain;
  if (view_.detached_when_done()) {
    detach_window(*image_, "wm_detach failed");
    window_ = nullptr;
  }
  return frame_status::kDone;
}

}  // namespace vorn
