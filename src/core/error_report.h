// Internal-error reporting: the one message buffer and the report call.
//
// A reporting site writes a one-line text into errbuf (always through
// err_format, which never writes past the buffer) and calls os_sys_err with
// its module name and line. Before a screen exists the report goes to the
// platform notice (standard error); tests capture reports through a sink.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorn {

constexpr size_t kErrbufSize = 1024;
extern char errbuf[kErrbufSize];

// Formats into errbuf, cutting what does not fit. Returns errbuf.
const char* err_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Reports the text in errbuf for module (upper-case module name) and line.
// Returns when the user continues; may leave the current level with code 3.
void os_sys_err(const char* module, int line);

// err_format + os_sys_err in one step, for the many one-line sites.
void sys_err(const char* module, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// One report as a test or a later layer sees it.
struct SysErrReport {
  std::string module;
  int line;
  std::string text;
};

// Installs a receiver of every report in place of the platform notice (null
// restores the default). Returns the previous one.
using SysErrSink = std::function<void(const SysErrReport&)>;
SysErrSink set_sys_err_sink(SysErrSink sink);

}  // namespace vorn
