/*
 * Links the C library's files to the 32-bit handles that callers keep. stream_open checks the
 * mode, opens the file and registers it; writing, reading and closing then reach the file through
 * stream_of, so a handle it does not know stops there. The RT_ routines unpack and check arguments
 * around these functions and turn each outcome into 1 or 0.
 */
#include "runtime/services/text_streams.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/control_block.h"
#include "core/object_handles.h"
#include "runtime/process/call_arguments.h"
#include "runtime/services/runtime_services.h"

namespace vorn {

using namespace services;

namespace {

std::optional<uint32_t> handle_arg(std::span<const CallArg> args, size_t i) {
  if (!has_arg(args, i, 4)) return std::nullopt;
  return arg_uint(args[i]);
}

}  // namespace

bool stream_mode_valid(std::string_view mode) {
  if (mode.empty() || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return false;
  bool plus = false, kind = false;
  // "b" and "t" share one flag, so "r+b" and "rt+" pass while "rbt" and "r++" are refused.
  for (char c : mode.substr(1)) {
    if (c == '+' && !plus) {
      plus = true;
    } else if ((c == 'b' || c == 't') && !kind) {
      kind = true;
    } else {
      return false;
    }
  }
  return true;
}

uint32_t stream_open(const char* path, std::string_view mode) {
  if (!stream_mode_valid(mode)) return 0;
  // "t" is the text mode other systems know; here every stream is text.
  std::string library_mode;
  for (char c : mode)
    if (c != 't') library_mode += c;
  std::FILE* f = std::fopen(path, library_mode.c_str());
  if (!f) return 0;
  const uint32_t handle = oh_register(HandleKind::stream, f, ctl.sys_level);
  // Without a handle nobody could close the file later, so it is closed here and the 0 is passed
  // on.
  if (!handle) std::fclose(f);
  return handle;
}

std::FILE* stream_of(uint32_t handle) { return oh_get<std::FILE>(handle, HandleKind::stream); }

bool stream_close(uint32_t handle) {
  std::FILE* f = stream_of(handle);
  if (!f) return false;
  // Released before the close, so the handle is gone even when fclose fails.
  oh_release(handle);
  return std::fclose(f) == 0;
}

uint32_t RT_OPEN_STREAM(pcb*, std::span<const CallArg> args) {
  if (!has_arg(args, 0) || !has_arg(args, 1) || !has_arg(args, 2, 4)) return 0;
  const std::string path(arg_name(args[0]));
  if (path.empty()) return 0;
  const uint32_t handle = stream_open(path.c_str(), arg_name(args[1]));
  if (!handle) return 0;
  put_arg_exact(args[2], handle, 4);
  return 1;
}

uint32_t RT_WRITE_STREAM(pcb*, std::span<const CallArg> args) {
  const auto handle = handle_arg(args, 1);
  std::FILE* f = handle ? stream_of(*handle) : nullptr;
  // A minimum length of 0 lets an empty text through: nothing is written and the answer is 1.
  if (!has_arg(args, 0, 0) || !f) return 0;
  const std::string_view text = arg_text(args[0]);
  const size_t written = std::fwrite(text.data(), 1, text.size(), f);
  // Flushing after each write brings a failure to light in this call, and lets a stream opened
  // with "+" be read next, which C forbids directly after output.
  const bool flushed = std::fflush(f) == 0;
  return written == text.size() && flushed ? 1 : 0;
}

uint32_t RT_READ_STREAM(pcb*, std::span<const CallArg> args) {
  const auto handle = handle_arg(args, 2);
  std::FILE* f = handle ? stream_of(*handle) : nullptr;
  const auto size = has_arg(args, 1) ? arg_uint(args[1]) : std::nullopt;
  if (!has_arg(args, 0) || !f || !size) return 0;
  // The line and its terminating zero stay inside the text's field.
  const uint32_t room = std::min(*size, args[0].length);
  // fgets keeps one byte for the terminating zero, so a room of 1 could never take a character.
  if (room < 2) return 0;
  char* out = reinterpret_cast<char*>(args[0].address);
  if (!std::fgets(out, static_cast<int>(room), f)) return 0;
  // The size argument comes back as the length read, line end included: "ab" and its newline give
  // 3. A longer line continues at the next call.
  put_arg_uint(args[1], static_cast<uint32_t>(std::strlen(out)));
  return 1;
}

uint32_t RT_CLOSE_STREAM(pcb*, std::span<const CallArg> args) {
  const auto handle = handle_arg(args, 0);
  return handle && stream_close(*handle) ? 1 : 0;
}

}  // namespace vorn
