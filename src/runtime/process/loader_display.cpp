/*
 * Shows one-row notices without input and reports the errors of a failed build. A notice is
 * formatted into a line as wide as the screen and passed to show_line_once, which makes a surface,
 * shows it and destroys it before returning. Build errors take another route: the error display
 * process is tried first, and only when it reports failure are the process's error records read
 * and sent to sys_err one by one.
 */
#include "runtime/process/loader_display.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "compiled/compile_error_file.h"
#include "compiler/context/compile_context.h"
#include "compiler/context/compile_errors.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "session/messages.h"
#include "files/front/record_access.h"
#include "interpreter/error_display.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/surface.h"
#include "terminal/window_manager/window_manager.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

namespace {

constexpr int32_t kDefaultColumns = 80;

// Text of nothing but blanks becomes an empty string, which report_compile_error tests to drop a
// part of its line.
std::string trimmed(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// One compile error as a line of the core's error window.
void report_compile_error(const uint8_t* rec) {
  txt_desc text{};
  const uint32_t length = la_xlate(static_cast<uint32_t>(get_uint(rec, kCmplErr.field("message"))), &text);
  // A length of 0 means the message gave no text; the error still gets its line, with a
  // placeholder.
  const std::string message = length ? std::string(text.text, length) : std::string("(no text)");
  const std::string name = trimmed(field_text(rec, kCmplErr.field("name")));
  const std::string line = trimmed(field_text(rec, kCmplErr.field("line")));
  const std::string process = trimmed(field_text(rec, kCmplErr.field("proc_name")));
  sys_err("PCBLD", __LINE__, "%.3s %s: %s%s%s%s%s", reinterpret_cast<const char*>(rec), process.c_str(),
          trimmed(message).c_str(), name.empty() ? "" : " (", name.c_str(), name.empty() ? "" : ")",
          line.empty() ? "" : (" - " + line).c_str());
}

}  // namespace

void show_loader_message(uint32_t message, std::string_view title, uint8_t proc_type) {
  if (!wm_started()) return;
  const int32_t columns = ctl.screen_cols ? ctl.screen_cols : kDefaultColumns;
  std::string line(static_cast<size_t>(columns), ' ');
  const std::string shown_title = trimmed(title);
  const txt_desc title_parm{static_cast<uint16_t>(shown_title.size()), shown_title.data()};
  // The bound check keeps an unknown type number from reading past the name table; such a type
  // gets an empty parameter.
  const txt_desc type_parm = proc_type < kProcessTypeCount ? ctl.process_type_names[proc_type] : txt_desc{};
  const txt_desc* parms[] = {&title_parm, &type_parm};
  // dest points into line itself, so la_center writes the text in place and line must not be
  // resized before it returns.
  txt_desc dest{static_cast<uint16_t>(line.size()), line.data()};
  if (!la_center(&dest, message, nullptr, parms)) return;

  show_line_once(line, 1, 1);
}

void show_line_once(std::string_view line, int32_t row, int32_t column) {
  // The surface reaches down to the line's row only.
  const int32_t columns = ctl.screen_cols ? ctl.screen_cols : kDefaultColumns;
  srf* surface = wm_create_srf(row, columns, ctl.surface_level);
  if (!surface) return;
  // A string_view need not end in a null, and wm_write_reg takes a C string, hence the copy.
  const std::string text(line);
  wm_attach_block block;
  block.row = row, block.column = column, block.rows = 1;
  // The width is cut at the right screen edge: 25 characters at column 71 of 80 get 80 - 71 + 1 =
  // 10 columns.
  block.columns = std::min<int32_t>(static_cast<int32_t>(text.size()), columns - column + 1);
  if (!wm_attach(&block, surface, ctl.surface_level) || !wm_write_reg(block.window, text.c_str(), nullptr)) {
    sys_err("PL", __LINE__, "show_line_once() - wm_attach failed");
  } else {
    ShowBlock show;
    show.flags = kEditRepaint;  // one display pass, no input
    show.front = surface;
    wm_show(&show, nullptr);
  }
  // Reached after a failed attach as well as after a show, so the surface is released on both
  // paths.
  wm_destroy_srf(surface);
}

void show_compile_errors(pc& p) {
  if (rt_cmpl_err_dspl(p.process)) return;
  arb* file = cmpl_err_file();
  if (!file || !p.dproc) return;
  // The key prefix is application at 0, version at 3, process type at 5 and process name at 6 to
  // 35.
  std::array<uint8_t, kCmplErrProcessKeyLength> key{};
  std::memcpy(key.data(), p.application, 3);
  std::memcpy(key.data() + 3, p.version, 2);
  key[5] = p.dproc[kProcess.field("proc_type").offset];
  std::memcpy(key.data() + 6, p.dproc + kProcess.field("proc_name").offset, 30);
  std::vector<std::vector<uint8_t>> errors;
  std::vector<uint8_t> rec(kCmplErr.size);
  uint16_t length = 0;
  // The scan stops at the first record whose prefix differs, since the file goes on with other
  // processes. Reporting waits until the reading is done.
  if (start_at(file, 0, key.data(), static_cast<uint16_t>(key.size())))
    while (read_next_into(file, rec.data(), static_cast<uint16_t>(rec.size()), &length) &&
           std::memcmp(rec.data(), key.data(), key.size()) == 0)
      errors.push_back(rec);
  for (const auto& e : errors) report_compile_error(e.data());
}

}  // namespace vorn
