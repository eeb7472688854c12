/*
 * Builds each log line in memory, with local time and process id, and passes it to the stream in
 * one piece. Lines go to standard error until open() succeeds with a path.
 */
#include "vornlisten/listener_log.h"

#include <ctime>

#include "core/text_utils.h"
#include "platform/host_info.h"

namespace vorn::listen {

bool ListenerLog::open(const std::string& path) {
  if (path.empty()) return true;
  // Append mode sends each write to the file's current end, even with several processes writing;
  // "e" closes the descriptor on exec.
  std::FILE* f = std::fopen(path.c_str(), "ae");
  if (!f) return false;
  out_ = f;
  return true;
}

void ListenerLog::line(std::string_view text) {
  const std::time_t now = std::time(nullptr);
  char stamp[32] = "";
  if (const std::tm* local = std::localtime(&now)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", local);
  const std::string whole =
      std::string(stamp) + " vornlisten[" + std::to_string(current_process_id()) + "]: " + std::string(text) + "\n";
  // One write per line: a buffer of the line's size, flushed at once.
  std::fwrite(whole.data(), 1, whole.size(), out_);
  std::fflush(out_);
}

std::string printable(std::string_view text) { return ut_printable(text); }

}  // namespace vorn::listen
