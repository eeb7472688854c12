// The SQL command log: the file VORN_SQL_CMD names, emptied when the driver
// starts, one line per event of the classes below, flushed after each line.
// It is diagnostic; its lines are not a format anyone reads back.
//
// No line carries a password: connection texts are logged without their
// PWD part and parameter values of statements are not logged at all.
#pragma once

#include <cstdint>

namespace vorn {

namespace sql_log_class {
constexpr uint32_t kStatements = 0x1;   // statement texts, column descriptions
constexpr uint32_t kErrors = 0x2;       // diagnostics and mapped statuses
constexpr uint32_t kFetches = 0x4;
constexpr uint32_t kRecordCalls = 0x8;
constexpr uint32_t kHandles = 0x10;     // statement handles taken, reused, given back
constexpr uint32_t kBuffers = 0x20;
constexpr uint32_t kBindings = 0x40;
constexpr uint32_t kFieldMap = 0x80;
constexpr uint32_t kRowValues = 0x800;
constexpr uint32_t kLockTakeover = 0x2000;
constexpr uint32_t kAll = 0xFFFFFFFF;
}  // namespace sql_log_class

// Opens the logs the environment asks for: the command log (VORN_SQL_CMD),
// and the empty files of VORN_CONNECT_LOG and VORN_SQL_MSG. A log that
// cannot be created is left out. Calling it again closes and reopens.
void sb_open_logs();
// Closes the command log.
void sb_close_logs();
// One line (the format's own) when the class is in the mask.
void sb_log(uint32_t log_class, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool sb_logging();

}  // namespace vorn
