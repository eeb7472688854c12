// The listener's log: one line per event, each written whole with the time
// and the process id, so that the lines of the parent and of its children
// (which inherit the log) never mix. Passwords never reach it; user names
// are written with their unprintable characters as "?".
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vorn::listen {

class ListenerLog {
 public:
  // Appends to the file (created 0600 by the umask the caller sets), or
  // writes to standard error when path is empty. False when it cannot be
  // opened.
  bool open(const std::string& path);
  void line(std::string_view text);

 private:
  std::FILE* out_ = stderr;
};

// A text from the peer as it may appear in the log.
std::string printable(std::string_view text);

}  // namespace vorn::listen
