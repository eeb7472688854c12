/*
 * Keeps one process-wide trace state, filled from the environment by tmnet_log_init and consulted
 * by each log call. Until that runs, or after a close, the file is null and logging does nothing.
 */
#include "net/wire_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "session/startup.h"
#include "platform/clock.h"
#include "platform/environment.h"

namespace vorn {

namespace {

struct TraceState {
  std::FILE* file = nullptr;
  uint32_t mask = 0;
  bool headers = false;
};

TraceState& trace() {
  static TraceState state;
  return state;
}

}  // namespace

void tmnet_log_close() {
  TraceState& t = trace();
  if (t.file) std::fclose(t.file);
  t.file = nullptr;
}

void tmnet_log_init() {
  TraceState& t = trace();
  // Lets a second start-up replace the open file instead of leaking it.
  tmnet_log_close();
  const char* mask = env_value(EnvVar::net_log_mask);
  t.mask = mask ? static_cast<uint32_t>(std::strtoul(mask, nullptr, 0)) : 0;
  t.headers = env_value(EnvVar::net_headers) != nullptr;
  const char* path = env_value(EnvVar::net_log);
  // Stays below the header setting, so header mode works without a trace file.
  if (!path) return;
  // The "e" closes the file on exec, so programs started from here do not inherit it.
  t.file = std::fopen(path, "ae");
  if (!t.file) {
    std::fprintf(stderr, "Could not open logfile %s\n", path);
    throw ProgramEnd(1);
  }
  tmnet_log(kTraceCalls, "*** VORN NET logging Started: mask=%8X ***", t.mask);
}

void tmnet_log(uint32_t cls, const char* format, ...) {
  TraceState& t = trace();
  if (!t.file || (cls & t.mask) == 0) return;
  std::tm now{};
  long nanoseconds = 0;
  local_time_now(&now, &nanoseconds);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S %Y", &now);
  std::fprintf(t.file, "%s\n: ", stamp);
  va_list args;
  va_start(args, format);
  std::vfprintf(t.file, format, args);
  va_end(args);
  std::fputc('\n', t.file);
  // Flushed per entry, so the trace is complete up to a crash.
  std::fflush(t.file);
}

bool tmnet_header_mode() { return trace().headers; }

}  // namespace vorn
