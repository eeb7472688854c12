// CALL (opcodes 6/7): runs an internal function or a routine of a shared
// library by name, with the parameter records PASS queued as arguments.
//
// The routine name is the value of operand register 1. A name beginning
// with "," or "." names an internal function (internal_functions.h); any
// other is "module,function" of a shared library, called through the core's
// library layer with pointer-sized words:
//
//   class 1, 5, 7 (values)  by reference: the value's address
//                           by value: alpha a zero-terminated copy; dates and
//                           packed a copy; binary the value itself (1 and 2
//                           bytes widened without sign, 4 bytes with it);
//                           logic the byte widened without sign
//   class 2 (a file)        a zero-terminated copy of its physical path
//   class 3, 4, 6 (areas)   by reference the address, else a copy
//
// Copies live in a pool of the current level for the call only. The result
// (its low 32 bits) goes to the process's result word, and sets the
// statement's condition: 0 false, anything else true. A CALL that reaches
// its routine consumes the parameter records; one that does not (an unknown
// name, a routine that cannot be found, arguments that cannot be passed)
// leaves them, reports why and leaves the condition false.
#include <cstring>
#include <string>
#include <vector>

#include "conversions/data_type_classes.h"
#include "core/error_report.h"
#include "core/library_calls.h"
#include "core/pool_memory.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/internal_functions.h"
#include "interpreter/interpreter.h"
#include "interpreter/interpreter_seams.h"
#include "interpreter/operand_access.h"
#include "interpreter/parameter_records.h"

namespace vorn::handlers {

namespace {

constexpr size_t kMaxArguments = 254;  // the argument vector's 255 words, less the count

// The argument copies of one call, freed with it however it ends.
class CallPool {
 public:
  CallPool() : pool_(mm_get_pool(nullptr, ctl.cur_level)) {}
  ~CallPool() { mm_free_pool(pool_); }
  CallPool(const CallPool&) = delete;
  CallPool& operator=(const CallPool&) = delete;
  uint8_t* copy(const void* from, size_t length, bool zero_terminated) {
    auto* p = static_cast<uint8_t*>(mm_alloc(pool_, static_cast<uint32_t>(length + 1)));
    std::memcpy(p, from, length);
    if (zero_terminated) p[length] = 0;
    return p;
  }

 private:
  Pool* pool_;
};

// One parameter record, its value found through the process's slots.
struct Parameter {
  uint8_t* value = nullptr;  // the value, or the file control area of a file
  uint32_t length = 0;
  uint8_t type = 0;
  uint8_t cls = 0;
  bool by_ref = false;
};

struct CallFailure {
  std::string text;
};

std::vector<Parameter> parameters_of(const ep_ctx& ctx, size_t extra) {
  std::vector<std::array<uint8_t, 32>> records;
  if (!pif_records(ctx.process, records)) throw CallFailure{"the parameter records cannot be read"};
  if (records.size() + extra > kMaxArguments)
    throw CallFailure{std::to_string(records.size() + extra) + " arguments, at most 254"};
  std::vector<Parameter> out;
  for (const auto& r : records) {
    Parameter p;
    p.value = slot_content(ctx, static_cast<uint32_t>(get_uint(r.data(), kPifRecord.field("slot"))));
    p.length = static_cast<uint32_t>(get_uint(r.data(), kPifRecord.field("length")));
    p.type = static_cast<uint8_t>(get_uint(r.data(), kPifRecord.field("type")));
    p.cls = static_cast<uint8_t>(get_uint(r.data(), kPifRecord.field("class")));
    p.by_ref = get_uint(r.data(), kPifRecord.field("by_reference")) == 1;
    if (!p.value) throw CallFailure{"a parameter names no data"};
    out.push_back(p);
  }
  return out;
}

std::string file_path(const ep_ctx& ctx, const Parameter& p) {
  std::optional<std::string> path;
  if (process_seams.file_path) path = process_seams.file_path(ctx.process, p.value);
  if (!path) throw CallFailure{"a file parameter names no open file"};
  return *path;
}

// The word a shared-library routine receives for one parameter.
intptr_t library_word(const ep_ctx& ctx, const Parameter& p, CallPool& pool) {
  if (p.cls == kPifFile) {
    const std::string path = file_path(ctx, p);
    return reinterpret_cast<intptr_t>(pool.copy(path.data(), path.size(), true));
  }
  if (pif_is_file_area(p.cls))
    return reinterpret_cast<intptr_t>(p.by_ref ? p.value : pool.copy(p.value, p.length, false));
  if (!pif_is_value(p.cls)) {
    sys_err("IICTL", __LINE__, "iictl, inst_call entered default in outer switch");
    throw CallFailure{"a parameter of class " + std::to_string(p.cls)};
  }
  const bool binary = p.type == 5, logic = dt_is_type11(p.type);
  if (!dt_is_alpha(p.type) && !dt_is_class3(p.type) && p.type != 8 && p.type != 12 && !binary && !logic) {
    sys_err("IICTL", __LINE__, "iictl, inst_call entered default in switch");
    throw CallFailure{"a parameter of data type " + std::to_string(p.type)};
  }
  if (p.by_ref) return reinterpret_cast<intptr_t>(p.value);
  if (binary) {
    switch (p.length) {
      case 1: return p.value[0];
      case 2: return get_u16(p.value, 0);
      default: return static_cast<int32_t>(get_u32(p.value, 0));
    }
  }
  if (logic) return p.value[0];
  return reinterpret_cast<intptr_t>(pool.copy(p.value, p.length, dt_is_alpha(p.type)));
}

// A shared-library routine: resolved, given its words, called. The module
// stays loaded until the program ends, whether the instruction asks to keep
// it or not.
uint32_t call_library(ep_ctx& ctx, std::string_view name) {
  void* routine = nullptr;
  int convention = 0;
  if (!ss_load_func({static_cast<uint16_t>(name.size()), name.data()}, &routine, &convention))
    throw CallFailure{"no routine " + std::string(name)};
  CallPool pool;
  std::vector<intptr_t> words{0};
  for (const Parameter& p : parameters_of(ctx, 0)) words.push_back(library_word(ctx, p, pool));
  pif_delete_all(ctx.process);
  words[0] = static_cast<intptr_t>(words.size() - 1);
  const uint32_t result = ss_call_func(words.data(), routine, convention);
  return result;
}

// An internal function: "," gives it the calling process first.
uint32_t call_internal(ep_ctx& ctx, std::string_view name) {
  const bool with_process = name[0] == ',';
  name.remove_prefix(1);
  while (!name.empty() && name[0] == ' ') name.remove_prefix(1);
  char key[kFunctionNameLength];
  std::memset(key, ' ', sizeof key);
  // A longer name than a key holds is no routine's: its look-up fails.
  std::memcpy(key, name.data(), std::min(name.size(), sizeof key));
  InternalFunction routine = nullptr;
  uint32_t status = 0;
  if (name.size() > sizeof key || !ii_find_internal_function(key, &routine, &status)) {
    err_report(status, "Bad read of internal function file", "IICTL", __LINE__);
    throw CallFailure{};
  }
  if (!routine) throw CallFailure{"the internal function " + std::string(name) + " is not part of this build"};
  CallPool pool;
  std::vector<CallArg> args;
  for (const Parameter& p : parameters_of(ctx, with_process ? 1 : 0)) {
    CallArg a{p.value, p.length, p.type, p.cls, p.by_ref};
    if (!p.by_ref && p.cls != kPifFile) a.address = pool.copy(p.value, p.length, false);
    args.push_back(a);
  }
  pif_delete_all(ctx.process);
  return routine(with_process ? ctx.process : nullptr, args);
}

std::string_view routine_name(const ii_blk& blk, uint32_t length) {
  if (!blk.opnd[0]) return {};
  std::string_view name(reinterpret_cast<const char*>(blk.opnd[0]), length);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  return name;
}

}  // namespace

void call(ep_ctx& ctx, ii_blk& blk) {
  const inst::call i = operands_of<inst::call>(blk);
  const std::string_view name = routine_name(blk, i.name_length);
  uint32_t result = 0;
  try {
    if (name.empty()) throw CallFailure{"no routine name"};
    result = name[0] == ',' || name[0] == '.' ? call_internal(ctx, name) : call_library(ctx, name);
  } catch (const CallFailure& failure) {
    if (!failure.text.empty())
      sys_err("IICTL", __LINE__, "CALL %.*s: %s", static_cast<int>(name.size()), name.data(), failure.text.c_str());
    result = 0;
  }
  if (ctx.process) ctx.process->call_result = result;
  ii_cond_set(blk, result ? 1 : 2, i.width);
  advance(blk, inst::call::kSize);
}

}  // namespace vorn::handlers
