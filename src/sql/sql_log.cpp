/*
 * Writes the SQL command log; until sb_open_logs has opened it, or when opening fails, sb_log does
 * nothing.
 */
#include "sql/sql_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/environment.h"

namespace vorn {

namespace {

std::FILE* command_log = nullptr;
uint32_t class_mask = sql_log_class::kAll;

// A file emptied at start-up and kept for nothing else yet.
void create_empty(EnvVar variable) {
  const char* name = env_value(variable);
  if (!name || !*name) return;
  // "w" empties an existing file; "e" closes the descriptor on exec, so started programs do not
  // inherit it.
  if (std::FILE* f = std::fopen(name, "we")) std::fclose(f);
}

}  // namespace

void sb_open_logs() {
  // Closing first keeps a repeated call from leaking the open stream.
  sb_close_logs();
  class_mask = sql_log_class::kAll;
  if (const char* name = env_value(EnvVar::sql_cmd); name && *name) command_log = std::fopen(name, "we");
  create_empty(EnvVar::connect_log);
  create_empty(EnvVar::sql_msg);
}

void sb_close_logs() {
  if (command_log) std::fclose(command_log);
  command_log = nullptr;
}

bool sb_logging() { return command_log != nullptr; }

void sb_log(uint32_t log_class, const char* format, ...) {
  if (!command_log || !(log_class & class_mask)) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(command_log, format, args);
  va_end(args);
  std::fflush(command_log);
}

}  // namespace vorn
