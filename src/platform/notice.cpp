#include "platform/notice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/environment.h"

namespace vorn {

namespace {

bool g_fullscreen_active = false;

std::string& last_notice_slot() {
  static std::string text;
  return text;
}

// Writes all of text to fd, retrying after interruptions; gives up quietly on
// an error, since a notice has nowhere left to report one.
void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

void append_to_log(std::string_view line) {
  const char* path = env_value(EnvVar::sys_err_log);
  if (!path || !*path) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  write_all(fd, line);
  ::close(fd);
}

// Reads standard input up to the end of a line (or its end).
void wait_for_enter() {
  write_all(STDERR_FILENO, "Press Enter to continue.");
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
  }
  write_all(STDERR_FILENO, "\n");
}

std::string notice_line(std::string_view title, std::string_view text) {
  std::string line;
  line.reserve(title.size() + text.size() + 3);
  line.append(title).append(": ").append(text);
  return line;
}

// The line on standard error, kept as the last notice; the whole line
// with its line feed is returned for the log.
std::string write_notice(std::string_view title, std::string_view text) {
  std::string line = notice_line(title, text);
  last_notice_slot() = line;
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::fflush(stdout);
  write_all(STDERR_FILENO, line);
  return line;
}

void wait_unless_fullscreen() {
  if (!g_fullscreen_active && ::isatty(STDIN_FILENO)) wait_for_enter();
}

}  // namespace

void record_notice(std::string_view title, std::string_view text) { append_to_log(write_notice(title, text)); }

void show_notice(std::string_view title, std::string_view text) {
  record_notice(title, text);
  wait_unless_fullscreen();
}

void log_notice(std::string_view title, std::string_view text) {
  std::string line = notice_line(title, text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  append_to_log(line);
}

void show_logged_notice(std::string_view title, std::string_view text) {
  write_notice(title, text);
  wait_unless_fullscreen();
}

void show_line(std::string_view line) {
  last_notice_slot() = line;
  std::string whole(line);
  if (whole.empty() || whole.back() != '\n') whole.push_back('\n');
  std::fflush(stdout);
  write_all(STDERR_FILENO, whole);
}

const std::string& last_notice() { return last_notice_slot(); }

void set_fullscreen_terminal_active(bool active) { g_fullscreen_active = active; }
bool fullscreen_terminal_active() { return g_fullscreen_active; }

}  // namespace vorn
