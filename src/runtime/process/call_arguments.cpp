/*
 * Turns CALL arguments into texts, numbers and open files and writes results back, held to the
 * length that comes with the argument. A missing address is answered with an empty result or no
 * write.
 */
#include "runtime/process/call_arguments.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "interpreter/file_control_area.h"
#include "interpreter/parameter_records.h"

namespace vorn::services {

bool has_arg(std::span<const CallArg> args, size_t i, uint32_t min_length) {
  // The index is tested first, so a short argument list is not read past its end.
  return i < args.size() && args[i].address && args[i].length >= min_length;
}

std::string_view arg_text(const CallArg& a) {
  if (!a.address) return {};
  const auto* p = reinterpret_cast<const char*>(a.address);
  const void* nul = std::memchr(p, 0, a.length);
  return {p, nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : a.length};
}

std::string_view arg_name(const CallArg& a) {
  std::string_view t = arg_text(a);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

void put_arg_text(const CallArg& a, std::string_view text) {
  if (!a.address) return;
  std::memset(a.address, ' ', a.length);
  std::memcpy(a.address, text.data(), std::min<size_t>(text.size(), a.length));
}

std::optional<uint32_t> arg_uint(const CallArg& a) {
  if (!a.address || a.length == 0) return std::nullopt;
  if (a.length == 1) return a.address[0];
  // Lengths 2 and 3 both use the first two bytes, and put_arg_uint matches this: in a 3-byte field
  // the last byte is neither read nor written.
  if (a.length < 4) return get_u16(a.address, 0);
  return get_u32(a.address, 0);
}

void put_arg_uint(const CallArg& a, uint32_t value) {
  if (!a.address || a.length == 0) return;
  if (a.length == 1)
    a.address[0] = static_cast<uint8_t>(value);
  else if (a.length < 4)
    put_u16(a.address, 0, static_cast<uint16_t>(value));
  else
    put_u32(a.address, 0, value);
}

// The width has to be 1, 2 or 4, since the last branch stores four bytes for whatever else it is
// given.
bool put_arg_exact(const CallArg& a, uint32_t value, uint32_t width) {
  if (!a.address || a.length < width) return false;
  if (width == 1)
    a.address[0] = static_cast<uint8_t>(value);
  else if (width == 2)
    put_u16(a.address, 0, static_cast<uint16_t>(value));
  else
    put_u32(a.address, 0, value);
  return true;
}

arb* arg_file(const CallArg& a) {
  if (a.cls != kPifFile || !a.address) return nullptr;
  return FileControl(a.address).main();
}

}  // namespace vorn::services
