// The Input process's start-up and its status line.
//
// The status line is row 3 of the status surface, as wide as the screen:
// the Menu's message line (VORN_MSG centred, the text of message 300530
// from column 0, the keyboard mode two columns after it) and the text of message 300520
// ending 10 columns before the end (the mode text follows it at the width
// less 8). The mode names come from messages 300510 (the four selected
// modes) and 300500 (the seven current modes), three characters each.
#include <algorithm>
#include <array>
#include <string_view>

#include "core/control_block.h"
#include "core/error_report.h"
#include "runtime/frames/frame_records.h"
#include "runtime/types/input/input_modes.h"
#include "runtime/types/input/input_process.h"
#include "runtime/types/menu_process.h"
#include "session/messages.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/composition.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/window_manager_state.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

namespace {

constexpr uint32_t kMsgCurrentModeNames = 300500, kMsgSelectedModeNames = 300510, kMsgModeLabel = 300520;
constexpr int32_t kModeTextWidth = 7;
constexpr size_t kModeNameWidth = 3;

struct StatusLine {
  std::string text;
  int32_t record_column = 0;
  int32_t mode_column = 0;
  std::string selected_names;  // 4 x 3 characters
  std::string current_names;   // 7 x 3 characters
};

StatusLine& status_line() {
  static StatusLine line;
  return line;
}

int32_t screen_width() { return std::max<int32_t>(wm_state().cols, 1); }

// A message's text with its trailing blanks cut; empty when there is none.
std::string message_text(uint32_t number) {
  txt_desc text{};
  const uint32_t length = la_xlate(number, &text);
  std::string_view s(text.text ? text.text : "", text.text ? length : 0);
  const size_t end = s.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1));
}

// A list of mode names as long as `count` names; missing names are blank.
std::string mode_names(uint32_t number, size_t count) {
  std::string names = message_text(number);
  names.resize(count * kModeNameWidth, ' ');
  return names;
}

std::string_view mode_name(const std::string& names, uint8_t mode) {
  const size_t count = names.size() / kModeNameWidth;
  if (mode < 1 || mode > count) return "???";
  return std::string_view(names).substr((mode - 1u) * kModeNameWidth, kModeNameWidth);
}

}  // namespace

void ip_init() {
  StatusLine& line = status_line();
  const int32_t width = screen_width();
  line.text = message_line_text(width, &line.record_column);
  const std::string mode = message_text(kMsgModeLabel);
  const int32_t mode_end = width - 10;
  if (mode_end >= static_cast<int32_t>(mode.size()))
    line.text.replace(size_t(mode_end) - mode.size(), mode.size(), mode);
  line.mode_column = std::max<int32_t>(width - 8, 0);
  line.selected_names = mode_names(kMsgSelectedModeNames, 4);
  line.current_names = mode_names(kMsgCurrentModeNames, 7);
}

const std::string& ip_status_line() { return status_line().text; }
int32_t ip_record_item_column() { return status_line().record_column; }
int32_t ip_mode_item_column() { return status_line().mode_column; }

std::string ip_mode_text(const ProcessControl& p) {
  const StatusLine& line = status_line();
  const uint8_t selected = selected_mode(p), current = current_mode(p);
  std::string text(mode_name(line.selected_names, selected));
  if (current != current_of_selected(selected)) {
    text += '/';
    text += mode_name(line.current_names, current);
  }
  text.resize(size_t(kModeTextWidth), ' ');
  return text;
}

namespace {

// The two items of the status line over their values: the keyboard mode of
// the screen area and the process's mode text.
bool status_items(ProcessControl& p, ItemImage* record_item, ItemImage* mode_item) {
  uint8_t* screen = FrameAreas(p).screen;
  if (!screen) return false;
  *record_item = wm_alpha_item(ip_record_item_column(), screen + frame_area::kKeyboardMode,
                               static_cast<uint16_t>(frame_area::kKeyboardModeWidth));
  *mode_item = wm_alpha_item(ip_mode_item_column(), p.input_mode_text.data(), uint16_t(kModeTextWidth));
  return true;
}

}  // namespace

void ip_attach_status(ProcessControl& p) {
  if (!attach_message_line(p, ip_status_line(), "IP", "ip_setup")) return;
  p.input_mode_text.fill(' ');
  ItemImage record_item, mode_item;
  if (!status_items(p, &record_item, &mode_item)) {
    sys_err("IP", __LINE__, "ip_setup() - the process has no screen area");
    return;
  }
  if (!wm_insert_itm(p.frame.status_window, &mode_item, 0, 0xFFFFFFFF, 0) ||
      !wm_insert_itm(p.frame.status_window, &record_item, 0, 0xFFFFFFFF, 0))
    sys_err("IP", __LINE__, "ip_setup() - wm_insert_itm failed");
}

void ip_upd_stat(ProcessControl& p) {
  const std::string text = ip_mode_text(p);
  std::copy_n(text.begin(), p.input_mode_text.size(), p.input_mode_text.begin());
  if (!p.frame.status_window) return;
  ItemImage record_item, mode_item;
  if (!status_items(p, &record_item, &mode_item) ||
      !wm_upd_itm(p.frame.status_window, &mode_item, 0, 0, 0) ||
      !wm_upd_itm(p.frame.status_window, &record_item, 0, 0, 0))
    sys_err("IP", __LINE__, "ip_upd_stat() - wm_upd_itm failed");
}

}  // namespace vorn
