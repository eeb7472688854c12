/*
 * Appends formatted diagnostic text to a file named by the environment; start, stop and logging
 * share one file handle and one class mask.
 */
#include "files/descriptors/descriptor_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/environment.h"

namespace vorn {

namespace {
FILE* trace_file = nullptr;
uint32_t trace_mask = 0;
}  // namespace

void fd_trace_start() {
  // A repeated start closes the earlier file first, so no handle leaks.
  fd_trace_stop();
  if (const char* name = env_value(EnvVar::fd_cache_log); name && *name)
    trace_file = std::fopen(name, "we");  // emptied; close-on-exec
  const char* code = env_value(EnvVar::fd_cache_code);
  // Unset gives 0, which matches no class; "0x3" gives 3, which matches both.
  trace_mask = code ? static_cast<uint32_t>(std::strtoul(code, nullptr, 0)) : 0;
}

void fd_trace_stop() {
  if (trace_file) std::fclose(trace_file);
  trace_file = nullptr;
  trace_mask = 0;
}

void fd_log(uint32_t trace_class, const char* fmt, ...) {
  if (!trace_file) return;
  if (trace_class & trace_mask) {
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(trace_file, fmt, ap);
    va_end(ap);
  }
  std::fflush(trace_file);
}

}  // namespace vorn
