// Internal-error reporting: the one message buffer and the report calls.
//
// A reporting site writes a one-line text into errbuf (always through
// err_format or sys_err, which cut what does not fit) and calls os_sys_err
// with its module name and line. Before the first screen has been shown the
// report goes to the notice (standard error and the system-error log);
// afterwards to the error window, where ENTER returns to the reporting site
// and CANCEL abandons the current level with code 3, and to the system-error
// log as well: the log receives every report, shown or not. Tests capture reports
// through a sink that stands in for the notice.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorn {

constexpr size_t kErrbufSize = 1024;
extern char errbuf[kErrbufSize];

// Formats into errbuf, cutting what does not fit. Returns errbuf.
const char* err_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
const char* err_vformat(const char* fmt, va_list ap);

// Reports the text in errbuf for module (upper-case module name) and line.
// Returns when the user continues; may leave the current level with code 3.
void os_sys_err(const char* module, int line);

// err_format + os_sys_err in one step, for the many one-line sites.
void sys_err(const char* module, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// Reports a failure that carries a message number (usually a file-manager
// status): "text - translation" into errbuf, then os_sys_err.
void err_report(uint32_t message, const char* text, const char* module, int line);

// When ctl.echo_errors is set, writes "MACROS - <errbuf>" to standard error.
void err_echo();

// The screen-shown flag: set once the first screen has been shown, it sends
// reports to the error window instead of the notice.
void set_screen_shown();
bool screen_shown();
// Clears the flag and the re-entry guard (tests start from a fresh state).
void reset_error_reporting();

// Translation of message numbers for err_report. The message layer installs
// its translator; until then a number translates to its decimal digits.
using MessageTranslator = std::string (*)(uint32_t message);
MessageTranslator set_message_translator(MessageTranslator translator);

// One report as a test or a later layer sees it.
struct SysErrReport {
  std::string module;
  int line;
  std::string text;
};

// Installs a receiver of every report in place of the notice (null restores
// the notice). Returns the previous one.
using SysErrSink = std::function<void(const SysErrReport&)>;
SysErrSink set_sys_err_sink(SysErrSink sink);

}  // namespace vorn
