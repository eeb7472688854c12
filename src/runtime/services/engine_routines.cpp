/*
 * Adapts CALL arguments to engine routines that take plain values. Each adapter first checks that
 * its fields are present and long enough, and returns 0 without calling the routine if they are
 * not. It then turns the fields into views, padded names or bounded lengths, makes the call, and
 * copies plain output values back into the caller's fields.
 */
#include "runtime/services/engine_routines.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/loader/em_file.h"
#include "compiler/loader/process_loader.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/pool_memory.h"
#include "runtime/process/call_arguments.h"
#include "session/user_passwords.h"

namespace vorn {

using namespace services;

namespace {

constexpr uint32_t kNameWidth = 30;

// The process a loader call names: application, version, type and name in
// its first four arguments.
struct NamedProcess {
  // The application and version are views into the caller's argument memory, so this struct must
  // not outlive the call.
  std::string_view appl, ver, name;
  uint8_t type = 0;
};
std::optional<NamedProcess> named_process(std::span<const CallArg> args) {
  if (!has_arg(args, 0, 3) || !has_arg(args, 1, 2) || !has_arg(args, 2, 1) || !has_arg(args, 3, 1))
    return std::nullopt;
  NamedProcess p;
  p.appl = {reinterpret_cast<const char*>(args[0].address), 3};
  p.ver = {reinterpret_cast<const char*>(args[1].address), 2};
  p.type = static_cast<uint8_t>(*arg_uint(args[2]));
  p.name = arg_text(args[3]).substr(0, kNameWidth);
  return p;
}

// Returns exactly width characters: "ABC" at width 30 gets 27 blanks, and a longer text is cut.
std::string padded(std::string_view text, size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

// A length word (u16) passed with a text: held to the text's field.
std::optional<uint16_t> held_length(std::span<const CallArg> args, size_t text, size_t length) {
  if (!has_arg(args, text) || !has_arg(args, length, 2)) return std::nullopt;
  // A length word of 40 with a 22-byte text field gives 22, so the routine cannot run past the
  // field. The comparison is made in 32 bits, and the result fits a u16 because the word itself
  // does.
  return static_cast<uint16_t>(std::min<uint32_t>(get_u16(args[length].address, 0), args[text].length));
}

}  // namespace

uint32_t call_pl_bld(pcb*, std::span<const CallArg> args) {
  const auto p = named_process(args);
  if (!p || !has_arg(args, 4, 1)) return 0;
  return static_cast<uint32_t>(PL_BLD(p->appl, p->ver, p->type, padded(p->name, kNameWidth),
                                      static_cast<char>(args[4].address[0])));
}

uint32_t call_pl_scratch(pcb*, std::span<const CallArg> args) {
  const auto p = named_process(args);
  if (!p || !has_arg(args, 4, 4)) return 0;
  uint32_t status = 0;
  const int result = PL_SCRATCH(p->appl, p->ver, p->type, padded(p->name, kNameWidth), status);
  // The status is stored whatever the result, so the caller can read it after a failure too; it is
  // 0 if the routine leaves it untouched.
  put_u32(args[4].address, 0, status);
  return static_cast<uint32_t>(result);
}

uint32_t call_pl_gen_nam(pcb*, std::span<const CallArg> args) {
  if (!has_arg(args, 0, 8) || !has_arg(args, 1, 8)) return 0;
  // The stamp is two u32 values side by side, the day at offset 0 and the time at offset 4.
  const std::array<char, 8> name = pl_gen_nam(get_u32(args[0].address, 0), get_u32(args[0].address, 4));
  std::memcpy(args[1].address, name.data(), name.size());
  return 1;
}

uint32_t call_ut_get_pass(pcb*, std::span<const CallArg> args) {
  const auto length = held_length(args, 0, 1);
  if (!length || !has_arg(args, 2, 3)) return 0;
  // A password is a secret of its user: the session's own is all ILF code
  // may read back, and never by operating-system name.
  if (std::memcmp(args[2].address, ctl.user_id, 3) != 0) return 0;
  // The routine gets the bounded length from a local copy; the caller's length word is not
  // updated.
  const uint16_t n = *length;
  return UT_GET_PASS(reinterpret_cast<char*>(args[0].address), &n, reinterpret_cast<const char*>(args[2].address),
                     nullptr, nullptr);
}

uint32_t call_ut_set_pass(pcb*, std::span<const CallArg> args) {
  const auto new_length = held_length(args, 0, 1);
  // Each password is bounded by its own field: the new one by argument 0, the old one by argument
  // 2.
  const auto old_length = held_length(args, 2, 3);
  if (!new_length || !old_length || !has_arg(args, 4, 3)) return 0;
  const uint16_t n = *new_length, o = *old_length;
  return UT_SET_PASS(reinterpret_cast<const char*>(args[0].address), &n, reinterpret_cast<const char*>(args[2].address),
                     &o, reinterpret_cast<const char*>(args[4].address));
}

uint32_t call_mm_alloc_info(pcb*, std::span<const CallArg> args) {
  if (!has_arg(args, 0, 4) || !has_arg(args, 1, 4)) return 0;
  uint32_t total = 0, count = 0;
  const int result = MM_ALLOC_INFO(nullptr, &total, &count);
  put_u32(args[0].address, 0, total);
  put_u32(args[1].address, 0, count);
  return static_cast<uint32_t>(result);
}

}  // namespace vorn
