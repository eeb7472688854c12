// Trace of the descriptor cache.
//
// VORN_FD_CACHE_LOG names a file that is emptied and receives one line per
// traced event whose class is in the mask VORN_FD_CACHE_CODE (decimal, "0x"
// hexadecimal or leading-0 octal). Class 1: opening, reopening, freeing and
// closing descriptors; class 2: lock counts. The texts are for diagnosis only.
#pragma once

#include <cstdint>

namespace vorn {

constexpr uint32_t kFdTraceFiles = 1;
constexpr uint32_t kFdTraceLocks = 2;

// Opens the trace file and reads the mask from the environment.
void fd_trace_start();
// Closes the trace file.
void fd_trace_stop();

// Writes the formatted text when a trace file is open and the class is in the
// mask; flushes the file either way. The caller supplies any line end.
void fd_log(uint32_t trace_class, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace vorn
