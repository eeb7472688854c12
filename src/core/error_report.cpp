#include "core/error_report.h"

#include <cstdarg>
#include <cstdio>

namespace vorn {

char errbuf[kErrbufSize];

namespace {
SysErrSink& sink_slot() {
  static SysErrSink sink;
  return sink;
}
}  // namespace

const char* err_format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(errbuf, sizeof errbuf, fmt, ap);
  va_end(ap);
  return errbuf;
}

void sys_err(const char* module, int line, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(errbuf, sizeof errbuf, fmt, ap);
  va_end(ap);
  os_sys_err(module, line);
}

SysErrSink set_sys_err_sink(SysErrSink sink) {
  SysErrSink old = std::move(sink_slot());
  sink_slot() = std::move(sink);
  return old;
}

void os_sys_err(const char* module, int line) {
  if (sink_slot()) {
    sink_slot()(SysErrReport{module ? module : "", line, errbuf});
    return;
  }
  // The platform notice: no screen exists, so the report goes to standard
  // error and the call returns, as a report during start-up does.
  std::fprintf(stderr, "VORN Error Detected: %s.%d - %s\n", module ? module : "", line, errbuf);
}

}  // namespace vorn
