#include "core/error_report.h"

#include <cstdio>

#include "core/cancel_hold.h"
#include "core/control_block.h"
#include "core/error_window.h"
#include "core/process_request.h"
#include "core/recovery_levels.h"
#include "platform/notice.h"

namespace vorn {

char errbuf[kErrbufSize];

namespace {

SysErrSink& sink_slot() {
  static SysErrSink sink;
  return sink;
}

bool g_screen_shown = false;
// True while the error window is being built or shown: a second report in
// that time is dropped.
bool g_reentry_guard = false;

std::string number_as_text(uint32_t message) { return std::to_string(message); }
MessageTranslator g_translator = number_as_text;

constexpr char kReportTitle[] = "VORN Error Detected";

std::string report_text(const char* module) { return std::string(module).append(" - ").append(errbuf); }

// The message box: "module - errbuf" under the title "VORN Error Detected".
// logged: the report is in the system-error log already.
void message_box(const char* module, int line, bool logged) {
  if (sink_slot()) {
    sink_slot()(SysErrReport{module, line, errbuf});
    return;
  }
  if (logged)
    show_logged_notice(kReportTitle, report_text(module));
  else
    show_notice(kReportTitle, report_text(module));
}

// Builds, shows and removes the error window. False when no window could be
// had or written (the caller falls back to the message box); else the user's
// option code is in *option.
bool run_error_window(const char* module, int line, uint16_t* option) {
  ErrorWindowHost* host = error_window_host();
  if (!host || !host->attach(kErrWinRow, kErrWinCol, kErrWinRows, kErrWinCols)) return false;
  if (!host->write(error_window_text(module, line, cur_proc, errbuf))) {
    host->detach(false);
    return false;
  }
  *option = kOptEnter;
  // A child session writes the window but nobody is there to answer it.
  if (!ctl.session_mode) {
    uint16_t flags = kErrShowFlags;
    for (;;) {
      if (!host->show(flags, option)) {
        // The screen cannot take the window: the message box answers instead.
        host->detach(true);
        return false;
      }
      if (*option == kOptEnter || *option == kOptCancel) break;
      flags = kErrShowFlags | kErrShowAgainFlag;
    }
  }
  host->detach(true);
  return true;
}

// What CANCEL in the error window does: leave the current level, unless a
// hold of that level keeps it for later.
void cancel_current_level() {
  if (!cancel_taken_by_hold()) level_jump(kJumpCancel);
}

}  // namespace

const char* err_vformat(const char* fmt, va_list ap) {
  std::vsnprintf(errbuf, sizeof errbuf, fmt, ap);
  return errbuf;
}

const char* err_format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  err_vformat(fmt, ap);
  va_end(ap);
  return errbuf;
}

void sys_err(const char* module, int line, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  err_vformat(fmt, ap);
  va_end(ap);
  os_sys_err(module, line);
}

void err_report(uint32_t message, const char* text, const char* module, int line) {
  const std::string translation = g_translator ? g_translator(message) : number_as_text(message);
  err_format("%s - %.*s", text ? text : "", static_cast<int>(translation.size()), translation.c_str());
  os_sys_err(module, line);
}

void err_echo() {
  if (ctl.echo_errors) std::fprintf(stderr, "%s - %s\n", "MACROS", errbuf);
}

void set_screen_shown() { g_screen_shown = true; }
bool screen_shown() { return g_screen_shown; }

void reset_error_reporting() {
  g_screen_shown = false;
  g_reentry_guard = false;
  reset_cancel_holds();
}

MessageTranslator set_message_translator(MessageTranslator translator) {
  MessageTranslator old = g_translator;
  g_translator = translator;
  return old;
}

SysErrSink set_sys_err_sink(SysErrSink sink) {
  SysErrSink old = std::move(sink_slot());
  sink_slot() = std::move(sink);
  return old;
}

void os_sys_err(const char* module, int line) {
  if (!module) module = "";
  if (g_screen_shown) {
    // The window shows the report and goes; the log keeps it, also a report
    // made while the window is up, which no window shows.
    log_notice(kReportTitle, report_text(module));
    if (g_reentry_guard) return;
    g_reentry_guard = true;
    uint16_t option = kOptEnter;
    bool shown = false;
    try {
      shown = run_error_window(module, line, &option);
    } catch (...) {
      g_reentry_guard = false;
      throw;
    }
    if (shown) {
      g_reentry_guard = false;
      if (option == kOptCancel) cancel_current_level();
      return;
    }
  }
  message_box(module, line, g_screen_shown);
  // After a window that could not be had, the current process is abandoned.
  if (g_reentry_guard) {
    g_reentry_guard = false;
    cancel_current_level();
  }
}

}  // namespace vorn
