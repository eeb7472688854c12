/*
 * Sends each system-error text to the installed recorder, or without one keeps only the latest
 * text, overwriting the one before.
 */
#include "files/status/sys_error_text.h"

#include <cstdio>

namespace vorn {

namespace {
SystemErrorRecorder recorder = nullptr;
// The string is built on first use, so calls during static initialization find it ready.
std::string& last_text() {
  static std::string text;
  return text;
}
}  // namespace

void record_system_error_text(const char* text, int number) {
  if (recorder) {
    recorder(text, number);
    return;
  }
  if (text) {
    last_text() = text;
  } else {
    char line[64];
    std::snprintf(line, sizeof line, "System Error %d Reported", number);
    last_text() = line;
  }
}

SystemErrorRecorder set_system_error_recorder(SystemErrorRecorder r) {
  SystemErrorRecorder old = recorder;
  recorder = r;
  return old;
}

const std::string& last_system_error_text() { return last_text(); }

}  // namespace vorn
