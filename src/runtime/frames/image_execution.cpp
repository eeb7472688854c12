// The passes of an image visit (image_execution.h): choosing the image,
// preparing it, the display pass, the show with input and the verification
// of what the user entered. The window is image_window.cpp's, the option
// the user chose image_options.cpp's.
#include "runtime/frames/image_execution.h"

#include <cstring>
#include <utility>

#include "core/control_block.h"
#include "core/error_report.h"
#include "core/event_points.h"
#include "core/event_trace.h"
#include "core/option_codes.h"
#include "core/recovery_levels.h"
#include "runtime/frames/compiled_item.h"
#include "runtime/frames/current_image.h"
#include "runtime/frames/field_lookups.h"
#include "runtime/frames/frame_processor.h"
#include "runtime/frames/field_checks.h"
#include "runtime/frames/image_run.h"
#include "runtime/frames/image_writing.h"
#include "runtime/frames/item_states.h"
#include "runtime/process/message_files.h"
#include "runtime/frames/screen_show.h"
#include "runtime/frames/service_processes.h"
#include "terminal/editing/edit_block.h"
#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

namespace {

constexpr const char* kModule = "FP.C";
constexpr uint16_t kSelectImage = 22, kDisplay = 23;
constexpr uint32_t kMsgDeleteAsk = 300650, kMsgInquireOnly = 300700;
// System area 13, byte 2: "1" makes a row-fill run show its messages.
constexpr uint32_t kOptionArea = 13;
constexpr size_t kRowFillMessages = 2;
// Row fill: the bits cleared over the image and the cursor bits of its
// first cell.
constexpr uint32_t kRowFillCleared = 0x1245, kRowFillCursor = 0xC;

// Runs an event point of the current image (41-44), from its own record
// (the item checks run other code in between): false when it has no code.
bool image_event_point(ProcessControl& p, uint16_t ep) {
  const uint8_t* cimg = p.tables.images[p.frame.image].record.data();
  const uint32_t code = get_u32(cimg, cimg_at::kEventPoints + 4u * (ep - image_ep::kPreDisplayVerify));
  if (code_ref_record(code) == kNoCode) return false;
  ep_ctx ctx;
  return mc_exec_ep_at(&p, ep, &ctx, code);
}

bool frame_event_point(ProcessControl& p, uint16_t ep) {
  ep_ctx ctx;
  return mc_exec_ep_t88(&p, ep, &ctx);
}

// Runs a verification event point: true when it ran and left a result.
bool event_point_failed(ProcessControl& p, uint16_t ep) {
  p.call_result = 0;
  return image_event_point(p, ep) && p.call_result != 0;
}

}  // namespace

uint32_t exec_img(ProcessControl& p) {
  ImageRun run(p);
  return run.run();
}

uint32_t exec_frame_image(ProcessControl& p, const uint8_t*) { return exec_img(p); }

void fp_init() { fp_init_services(); }

ImageRun::ImageRun(ProcessControl& p) : p_(p), areas_(p) {}

uint16_t ImageRun::option_field() const {
  return areas_.screen ? get_u16(areas_.screen, frame_area::kOptionField) : option_code::kNone;
}

void ImageRun::set_option_field(uint16_t code) const {
  if (areas_.screen) put_u16(areas_.screen, frame_area::kOptionField, code);
}

uint32_t ImageRun::done(uint32_t status) {
  if (traced_) rt_trace_if(image_trace::kClose, trace_depth_, 0, &p_, 0);
  traced_ = false;
  return status;
}

uint32_t ImageRun::run() {
  if (p_.frame.frame == 0 || p_.frame.frame >= p_.tables.frames.size()) {
    sys_err(kModule, __LINE__, "exec_img() - no current frame");
    level_jump(result::kStop);
  }
  frame_entry_ = &p_.tables.frames[p_.frame.frame];
  frame_ = FrameView{frame_entry_->record.data()};
  if (std::optional<uint32_t> skipped = choose_image()) return *skipped;
  attach_window();
  start_image();
  carry_messages_over();
  for (;;) {
    display_pass();
    if (!frame_.input_frame()) {
      p_.frame.cursor_request = cursor_request::kNone;
      rt_trace_if(image_trace::kPlain, 0, image_trace::kDisplayOnly, &p_, 0);
      return done(frame_status::kDone);
    }
    if (mode() == input_mode::kRowFill) return done(row_fill());
    show_with_input();
    frame_entry_->saved_entry = static_cast<uint8_t>(areas_.entry_position() + 1);
    const uint16_t code = option_field();
    if (verification_pass()) continue;
    restore_messages();
    if (std::optional<uint32_t> status = act_on(code)) return done(*status);
  }
}

// Steps 1 to 3: "Select Image" and the image it chose, or the status of a
// skipped image.
std::optional<uint32_t> ImageRun::choose_image() {
  set_option_field(option_code::kNone);
  if (areas_.screen)
    std::memcpy(areas_.screen + frame_area::kKeyboardMode, areas_.entry_position() == 0 ? "MENU ENTRY" : "DATA ENTRY",
                frame_area::kKeyboardModeWidth);
  frame_event_point(p_, kSelectImage);
  const uint8_t image_switch = areas_.screen ? areas_.screen[frame_area::kImageSwitch] : 0;
  if (image_switch == 0 && frame_.run_mode() != 1) {
    rt_trace_if(image_trace::kPlain, 0, image_trace::kSkipped, &p_, 0);
    return frame_status::kImageSkipped;
  }
  if (!fp_get_cimg(p_) || p_.frame.image == 0 || p_.frame.image >= p_.tables.images.size()) level_jump(result::kStop);
  image_number_ = p_.frame.image;
  image_ = &p_.tables.images[image_number_];
  view_ = ImageView{image_->record.data()};
  p_.item_record = image_->record.data();
  if (view_.skip() && areas_.control_byte() == 2) {
    rt_trace_if(image_trace::kPlain, 0, image_trace::kSkipped, &p_, 0);
    rt_trace_if(image_trace::kPlain, 0, image_trace::kSkippedByControl, &p_, 0);
    return frame_status::kImageSkipped;
  }
  if (!menu()) {
    if (image_switch != 0 && image_switch != view_.r[kCimg.field("image_no").offset])
      rt_trace_if(image_trace::kValue, 0, 0, &p_, areas_.screen + frame_area::kImageSwitch);
    trace_depth_ = rt_trace_if(image_trace::kOpen, 0, image_trace::kVisit, &p_, 0);
    traced_ = true;
  }
  return std::nullopt;
}

// Step 5: the items' states and the image written into its window.
void ImageRun::start_image() {
  p_.frame.image = image_number_;
  if (image_->reset_mask) {
    fp_reset_occ(p_, image_number_);
    image_->reset_mask = false;
  }
  if (view_.has_items()) fp_prep_itms(p_, image_number_);
  fp_write_img(p_, window_, reattached_);
  fp_reset_occ(p_, image_number_);
}

// Step 6: what the current file holds is also what the user saw last, so
// that the first show does not repeat it.
void ImageRun::carry_messages_over() {
  auto& lists = p_.tables.message_lists;
  held_current_ = lists[msgfile::kCur];
  held_previous_ = lists[msgfile::kPrev];
  append_messages(lists[msgfile::kCur], lists[msgfile::kPrev], nullptr, "can't start msg_cur", "can't add msg_prev");
  p_.message_file = lists[msgfile::kCur];
  first_pass_ = true;
}

// Step 7: every show starts here.
void ImageRun::display_pass() {
  p_.message_file = p_.tables.message_lists[msgfile::kCur];
  if (frame_.input_frame()) {
    if (mode() == input_mode::kDelete) queue_message(p_, kMsgDeleteAsk);
    const uint8_t selected = areas_.selected_mode();
    if (mode() == input_mode::kInquire && (selected == input_mode::kDelete || selected == input_mode::kChange))
      queue_message(p_, kMsgInquireOnly);
  }
  bool found = true;
  fp_redo_lookups(p_, true, &found);
  if (first_pass_)
    first_pass_event_points();
  else
    set_option_field(option_code::kNone);
  if (view_.has_items()) dspl_itm(p_, image_number_);
}

void ImageRun::first_pass_event_points() {
  if (mode() != input_mode::kAdd && mode() != input_mode::kSelect)
    image_event_point(p_, image_ep::kPreDisplayVerify);
  if (ctl.keaterm && frame_.input_frame() && mode() != input_mode::kRowFill) call_service(ServiceProcess::keaterm_start);
  image_event_point(p_, image_ep::kPreDisplay);
  frame_event_point(p_, kDisplay);
}

// Step 9: a row of a scrolling frame, shown without input.
uint32_t ImageRun::row_fill() {
  Chr clear;
  clear.row = 1, clear.column = 1, clear.rows = view_.rows(), clear.columns = view_.columns();
  Chr cursor;
  cursor.row = 1, cursor.column = 1, cursor.rows = 1, cursor.columns = 1, cursor.attribute = kRowFillCursor;
  if (!wm_upd_chr(window_, &clear, kRowFillCleared) || !wm_upd_chr(window_, &cursor, kRowFillCursor))
    sys_err(kModule, __LINE__, "exec_img() - wm_upd_chr failed");
  uint8_t* options = p_.area(kOptionArea);
  if (options && options[kRowFillMessages] == '1') {
    fp_show_msgs(p_, image_number_, false, p_.tables.message_lists[msgfile::kCur]);
    options[kRowFillMessages] = '1';
  }
  auto& lists = p_.tables.message_lists;
  lists[msgfile::kCur] = held_current_;
  lists[msgfile::kPrev] = held_previous_;
  p_.message_file = held_current_;
  empty_messages(held_current_, "can't clear cur msg");
  empty_messages(held_previous_, "can't clear prv msg");
  rt_trace_if(image_trace::kPlain, 0, image_trace::kRowFill, &p_, 0);
  return frame_status::kNextRecord;
}

// Step 10.
void ImageRun::show_with_input() {
  fp_show_msgs(p_, image_number_, true, p_.tables.message_lists[msgfile::kCur]);
  region_word_ = window_ ? window_->current_number : 0;
  // The first show, and the show of a failed check's messages, end their
  // message pass: what they showed becomes the previous messages, against
  // which the next pass decides what is new.
  if (!first_pass_ && !failed_messages_) return;
  auto& lists = p_.tables.message_lists;
  fp_clr_msgs(&lists[msgfile::kCur], &lists[msgfile::kPrev], nullptr);
  p_.message_file = lists[msgfile::kCur];
  first_pass_ = false;
  failed_messages_ = false;
}

// Step 12: the entered items checked, the lookups after entry, "Verify".
// True when the screen must be shown again before the option is acted on.
bool ImageRun::verification_pass() {
  kept_messages_ = false;
  const uint16_t code = option_field();
  const uint8_t position = areas_.entry_position();
  const bool entry_mode = mode() == input_mode::kAdd || mode() == input_mode::kCurrentChange ||
                          frame_.type() == kFrameTypeSelection;
  if (!view_.has_items() || position == 0 || !(code == kOptEnter || code < option_code::kFirstNonCharacter) ||
      !entry_mode)
    return false;
  const ItemRange items = image_items(p_, image_number_);
  const bool entered = note_entered_items();
  if (!entered && !redisplay_) return false;
  redisplay_ = false;
  bool failed = !fp_vfy_itms(p_);
  bool lookups_changed = false;
  // A looked-up text that changed brings the screen back below; so does an
  // entered item marked for redisplay (note_entered_items set the images'
  // items changed), the others the check showed again in their own format.
  if (!failed) {
    bool found = true;
    lookups_changed = fp_redo_lookups(p_, false, &found);
  }
  for (uint32_t i = items.first; i && i <= items.last; ++i) {
    p_.tables.items[i].refresh_pending = 0;
    p_.tables.items[i].input_state = 0;
  }
  if (!failed) {
    failed = event_point_failed(p_, image_ep::kVerify);
    failed = event_point_failed(p_, image_ep::kPreDisplayVerify) || failed;
  }
  auto& lists = p_.tables.message_lists;
  uint8_t kind = 0;
  if (fp_clr_msgs(&lists[msgfile::kCur], &lists[msgfile::kPrev], &kind)) {
    if (mode() == input_mode::kAdd && position < view_.last_group() && kind <= 1)
      kept_messages_ = true;
    else
      failed = true;
  }
  // A failed pass shows its messages when the screen comes back: the end
  // of the pass left them in the previous file, and the show takes the
  // current one.
  if (failed) {
    std::swap(lists[msgfile::kCur], lists[msgfile::kPrev]);
    failed_messages_ = true;
  }
  p_.message_file = lists[msgfile::kCur];
  if (failed) redisplay_ = true;
  if ((lookups_changed || p_.frame.items_changed) &&
      (mode() != input_mode::kAdd || position == view_.last_group())) {
    const uint8_t flags = p_.show.flags;
    p_.show.flags = kEditShowOnly;
    const bool shown = wm_show(&p_.show, nullptr) != 0;
    p_.show.flags = flags;
    if (shown) return true;
  }
  return redisplay_;
}

// Whether any item of the image counts as entered (it was open for
// entry). An item the user typed into that is to be shown again after
// entry is converted for display at once, in its own format, and the
// screen is shown again before the key is acted on. Only a typed item:
// one merely open has nothing new to show, and would cost the user a
// second ENTER on every visit.
bool ImageRun::note_entered_items() {
  const ItemRange items = image_items(p_, image_number_);
  bool entered = false;
  for (uint32_t i = items.last; items.first != 0 && i >= items.first; --i) {
    ItemEntry& e = p_.tables.items[i];
    if (e.input_state == 0) continue;
    entered = true;
    if (e.input_state != kItemEntered || !CompiledItem(e).redisplay_after_entry()) continue;
    p_.frame.items_changed = true;
    e.refresh = true;
    ItemImage image;
    if (!window_ || !item_image(p_, e, image) || !wm_upd_itm(window_, &image, 0, 0, 0))
      err_report(window_ ? window_->status : 0, "exec_img() - wm_upd_itm failed", kModule, __LINE__);
  }
  return entered;
}

// Step 13: the message files as the image found them, unless warnings
// wait for the next entry group: the pass that ended moved them into the
// previous file, which becomes the current one, so that the next visit
// shows them; the other is emptied and becomes the previous.
void ImageRun::restore_messages() {
  auto& lists = p_.tables.message_lists;
  if (kept_messages_) {
    std::swap(lists[msgfile::kCur], lists[msgfile::kPrev]);
    empty_messages(lists[msgfile::kPrev], "can't clear prev. msg");
  } else {
    empty_messages(lists[msgfile::kPrev], "can't clear prev. msg");
    empty_messages(lists[msgfile::kCur], "can't clear cur. msg");
    lists[msgfile::kCur] = held_current_;
    lists[msgfile::kPrev] = held_previous_;
  }
  p_.message_file = lists[msgfile::kCur];
  if (window_) window_->current_number = region_word_;
}

}  // namespace vorn
