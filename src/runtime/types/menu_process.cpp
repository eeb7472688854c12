/*
 * Builds one message line for the whole session, then gives each menu process a window of it with
 * a status item over that process's keyboard mode text. The line must be built before a process
 * starts, since the start copies the stored text and places the item at the stored column. The run
 * then hands control to the frame processor for frame 1 and leaves only by a level jump. The
 * cleanup clears the process's window pointers, so a later status update finds no window and does
 * nothing.
 */
#include "runtime/types/menu_process.h"

#include <algorithm>
#include <string_view>

#include "compiled/compiled_records.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/recovery_levels.h"
#include "core/text_utils.h"
#include "platform/environment.h"
#include "runtime/process/current_application.h"
#include "runtime/frames/frame_processor.h"
#include "runtime/frames/frame_records.h"
#include "runtime/frames/image_execution.h"
#include "runtime/process/process_types.h"
#include "session/messages.h"
#include "terminal/window_manager/composition.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/window_manager_state.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

namespace {

constexpr uint32_t kMsgKeymapLabel = 300530;
constexpr int32_t kMessageLineRow = 3;
// Byte 156 of the first image: the menu starts at entry position 1.
constexpr size_t kImageStartsEntry = kCimg.field("priority").offset;

struct MessageLine {
  std::string text;
  int32_t status_column = 0;
};

// Constructed on first use and shared by every menu process; until mp_init fills it, the text is
// empty and the column 0.
MessageLine& message_line() {
  static MessageLine line;
  return line;
}

// At least 1, so that the widths made from it stay positive when they are converted to size_t.
int32_t screen_width() { return std::max<int32_t>(wm_state().cols, 1); }

// The status item over the process's keyboard mode text; false when the
// process has no screen area.
bool status_item(const ProcessControl& p, ItemImage* item) {
  uint8_t* screen = FrameAreas(p).screen;
  if (!screen) return false;
  *item = wm_alpha_item(message_line().status_column, screen + frame_area::kKeyboardMode,
                        static_cast<uint16_t>(frame_area::kKeyboardModeWidth));
  return true;
}

// The pointer is cleared even when the detach fails, so a second cleanup does not try the same
// window again.
void detach(wnd*& window) {
  if (!window) return;
  if (!wm_detach(window, true)) sys_err("MP", __LINE__, "mp_cleanup() - wm_detach failed");
  window = nullptr;
}

}  // namespace

std::string message_line_text(int32_t width, int32_t* status_column) {
  std::string line(size_t(width), ' ');
  if (const char* text = env_value(EnvVar::msg)) {
    // Cut before centring, so the text handed to ut_center is never longer than the line.
    const std::string_view cut = std::string_view(text).substr(0, size_t(width));
    ut_center(line.data(), width, cut.data(), static_cast<int>(cut.size()));
  }
  txt_desc label{};
  const uint32_t length = la_xlate(kMsgKeymapLabel, &label);
  std::string_view translated(label.text ? label.text : "", label.text ? length : 0);
  // For an all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an
  // empty text. A text of 10 characters after trimming puts the status item at column 12, an empty
  // one at 2.
  translated = translated.substr(0, translated.find_last_not_of(' ') + 1).substr(0, size_t(width));
  // Replaces as many characters as it writes, so the line keeps its width.
  line.replace(0, translated.size(), translated);
  *status_column = static_cast<int32_t>(translated.size()) + 2;
  return line;
}

void mp_init() {
  MessageLine& line = message_line();
  line.text = message_line_text(screen_width(), &line.status_column);
}

const std::string& mp_message_line() { return message_line().text; }
int32_t mp_status_column() { return message_line().status_column; }

bool attach_message_line(ProcessControl& p, std::string text, const char* module, const char* routine) {
  srf* status = wm_composition().status_surface;
  wm_attach_block block;
  block.row = kMessageLineRow, block.column = 1, block.rows = 1, block.columns = screen_width();
  if (!status || !wm_attach(&block, status, ctl.surface_level)) {
    sys_err(module, __LINE__, "%s() - wm_attach failed", routine);
    return false;
  }
  // Stored before the text is written: after a failed write the process still has its window,
  // though the routine returns false.
  p.frame.status_window = block.window;
  // Pads or cuts the text to the columns the window was just attached with, as the write is given
  // no length.
  text.resize(size_t(screen_width()), ' ');
  if (!wm_write_reg(block.window, text.data(), nullptr)) {
    sys_err(module, __LINE__, "%s() - wm_write_reg failed", routine);
    return false;
  }
  return true;
}

// The line is attached first because the item goes into the window that step stores; when it
// fails, the error is already reported.
void mp_setup(ProcessControl& p, uint32_t&) {
  if (!attach_message_line(p, message_line().text, "MP", "mp_setup")) return;
  ItemImage item;
  if (!status_item(p, &item)) return sys_err("MP", __LINE__, "mp_setup() - the process has no screen area");
  if (!wm_insert_itm(p.frame.status_window, &item, 0, 0xFFFFFFFF, 0)) sys_err("MP", __LINE__, "mp_setup() - wm_insert_itm failed");
}

void mp_exec(ProcessControl& p) {
  ProcessTables& t = p.tables;
  if (t.frames.size() > 1) {
    // The size checks come first, so the byte is read only from a complete image record; without
    // one the menu starts at entry position 0.
    const bool starts_entry =
        t.images.size() > 1 && t.images[1].record.size() >= kCimg.size && t.images[1].record[kImageStartsEntry] != 0;
    t.frames[1].saved_entry = starts_entry ? 1 : 0;
  }
  // Both ways out end in level_jump, as a function declared noreturn must not come back to its
  // caller.
  if (fp_exec(p, 1) == frame_status::kBackwards) level_jump(result::kBackwards);
  sys_err("MP", __LINE__, "mp_exec() - unexpected completion of frame");
  level_jump(result::kStop);
}

uint32_t mp_cleanup(ProcessControl& p, uint32_t&) {
  p.frame.status_window = nullptr;  // goes with the process's surface level
  if (p.tables.frames.size() < 2) return 0;
  FrameEntry& frame = p.tables.frames[1];
  // Image index 0 means that none is attached. The image's window is detached before the frame's,
  // and the index is reset even when it lies outside the table.
  if (frame.attached_image) {
    if (frame.attached_image < p.tables.images.size()) detach(p.tables.images[frame.attached_image].window);
    frame.attached_image = 0;
  }
  detach(frame.window);
  return 0;
}

void mp_upd_stat(ProcessControl& p) {
  if (!p.frame.status_window) return;
  ItemImage item;
  if (!status_item(p, &item) || !wm_upd_itm(p.frame.status_window, &item, 0, 0, 0))
    sys_err("MP", __LINE__, "mp_upd_stat() - wm_upd_itm failed");
}

void attach_wnd(ProcessControl& p, FrameEntry& frame) {
  const uint8_t* r = frame.record.data();
  // A frame that runs again keeps the window it has.
  if (!FrameView{r}.has_window() || frame.window) return;
  wm_attach_block block;
  block.row = get_i32(r, kCfrm.field("row").offset);
  block.column = get_i32(r, kCfrm.field("column").offset);
  block.rows = get_i32(r, kCfrm.field("rows").offset);
  block.columns = get_i32(r, kCfrm.field("columns").offset);
  if (!wm_attach(&block, p.show.back, ctl.family_level)) {
    // The frame's window stays null here, so the next run of the frame tries to attach it again.
    err_report(block.status, "attach_wnd() - wm_attach failed", "MP", __LINE__);
    return;
  }
  frame.window = block.window;
}

void install_menu_process() {
  // Assigns the whole entry, so a member not named here takes its default value.
  process_types[kProcMenu] = ProcessType{.start = mp_setup,
                                         .run = mp_exec,
                                         .end = mp_cleanup,
                                         .show_status = mp_upd_stat,
                                         .run_image = exec_frame_image,
                                         .before_frame = attach_wnd};
}

}  // namespace vorn
