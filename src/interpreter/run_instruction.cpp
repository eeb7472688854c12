// RUN (opcodes 32/33): runs an operating-system command with the parameter
// records PASS queued substituted into it.
//
// The command never goes through a shell. Its text (operand register 1,
// trailing blanks dropped) is read into an argument vector:
//   - unescaped blanks separate the arguments; the first names the program,
//     which is looked up on PATH;
//   - a backslash takes the next character literally (a blank included);
//   - "$n" (n all the digits that follow) appends the text of parameter n to
//     the current argument; nothing when there is no such parameter or n is 0;
//   - "$*" appends every parameter after the last one substituted so far,
//     each as an argument of its own;
//   - the fill character of ctl is dropped.
// A parameter's text is never split or read again, so what a field holds
// cannot add arguments or change the program. The command line is at most
// 511 characters; a longer one fails as a command that cannot run.
//
// Success is a command that ran and exited with status 0; its exit status
// becomes the process's result word either way. The parameter records are
// consumed. On failure the condition is false and the disposition decides:
// 1 a warning "RUN FAILED", 2 an error "RUN FAILED", 3 cancel the process.
#include <cstdio>
#include <string>
#include <vector>

#include "conversions/packed_decimal.h"
#include "core/control_block.h"
#include "conversions/data_type_classes.h"
#include "core/system_services.h"
#include "interpreter/control_instructions.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/interpreter_seams.h"
#include "interpreter/operand_access.h"
#include "interpreter/parameter_records.h"
#include "interpreter/process_messages.h"

namespace vorn {

namespace {

constexpr size_t kCommandLimit = 511;
constexpr uint8_t kTypeBinary = 5;
constexpr uint8_t kTypePacked = 8;
constexpr uint8_t kTypeLogic = 11;
constexpr uint8_t kTypeScaled = 12;

std::string packed_digits(const uint8_t* value, int length, int scale) {
  __int128 v = pd_to_int128(value, length);
  const bool negative = pd_is_negative(value, length);
  if (v < 0) v = -v;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v > 0);
  if (scale > 0) {
    if (digits.size() <= static_cast<size_t>(scale)) digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<size_t>(scale), ".");
  }
  return negative ? "-" + digits : digits;
}

}  // namespace

std::string ii_fmt_param(const ep_ctx& ctx, const RunParameter& p) {
  if (!p.value) return {};
  if (p.cls == kPifFile) {
    std::optional<std::string> path;
    if (process_seams.file_path) path = process_seams.file_path(ctx.process, const_cast<uint8_t*>(p.value));
    return path ? *path : "<invalid file>";
  }
  const char* text = reinterpret_cast<const char*>(p.value);
  if (dt_is_alpha(p.type)) {
    std::string s(text, p.length);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  switch (p.type) {
    case kTypeBinary:
      if (p.length == 1) return std::to_string(static_cast<int8_t>(p.value[0]));
      if (p.length == 2) return std::to_string(static_cast<int16_t>(get_u16(p.value, 0)));
      return std::to_string(static_cast<int32_t>(get_u32(p.value, 0)));
    case 6:
    case 7: {
      std::string s = std::to_string(static_cast<int32_t>(get_u32(p.value, 0)));
      if (p.length > 4) s += std::to_string(static_cast<int32_t>(get_u32(p.value, 4)));
      return s;
    }
    case kTypePacked: return packed_digits(p.value, static_cast<int>(p.length), 0);
    case kTypeScaled:
      return p.length > 1 ? packed_digits(p.value, static_cast<int>(p.length) - 1, p.value[p.length - 1]) : "";
    case kTypeLogic: return std::string(1, text[0]);
    default: return {};
  }
}

bool ii_run_arguments(std::string_view command, const std::vector<std::string>& parameters,
                      std::vector<std::string>& args) {
  while (!command.empty() && command.back() == ' ') command.remove_suffix(1);
  args.clear();
  size_t used = 0;       // parameters substituted so far (the highest number)
  size_t line = 0;       // characters of the command line built
  bool in_word = false;
  auto append = [&](std::string_view piece) {
    if (!in_word) args.emplace_back();
    in_word = true;
    args.back() += piece;
    line += piece.size();
  };
  for (size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == '\\' && i + 1 < command.size()) {
      append(command.substr(++i, 1));
    } else if (c == '$' && i + 1 < command.size() && command[i + 1] == '*') {
      for (; used < parameters.size(); ++used) {
        in_word = false;
        append(parameters[used]);
        ++line;  // the blank after it
      }
      in_word = false;
      ++i;
    } else if (c == '$' && i + 1 < command.size() && command[i + 1] >= '0' && command[i + 1] <= '9') {
      // The number is read with all its digits, but only "$" and one digit
      // are consumed.
      size_t n = 0, k = i + 1;
      while (k < command.size() && command[k] >= '0' && command[k] <= '9' && n < 100000) n = n * 10 + (command[k++] - '0');
      if (n >= 1 && n <= parameters.size()) {
        append(parameters[n - 1]);
        used = std::max(used, n);
      }
      ++i;
    } else if (c == ' ') {
      in_word = false;
      ++line;
    } else if (c == ctl.fill_char) {
      continue;
    } else {
      append(std::string_view(&command[i], 1));
    }
  }
  return line <= kCommandLimit && !args.empty();
}

}  // namespace vorn

namespace vorn::handlers {

void run(ep_ctx& ctx, ii_blk& blk) {
  const inst::run i = operands_of<inst::run>(blk);
  std::vector<std::array<uint8_t, 32>> records;
  std::vector<std::string> parameters;
  if (pif_records(ctx.process, records))
    for (const auto& r : records) {
      RunParameter p;
      p.value = slot_content(ctx, static_cast<uint32_t>(get_uint(r.data(), kPifRecord.field("slot"))));
      p.length = static_cast<uint32_t>(get_uint(r.data(), kPifRecord.field("length")));
      p.type = static_cast<uint8_t>(get_uint(r.data(), kPifRecord.field("type")));
      p.cls = static_cast<uint8_t>(get_uint(r.data(), kPifRecord.field("class")));
      parameters.push_back(ii_fmt_param(ctx, p));
    }
  const std::string_view command =
      blk.opnd[0] ? std::string_view(reinterpret_cast<const char*>(blk.opnd[0]), i.command_length) : "";
  std::vector<std::string> args;
  int result = 0;
  const bool ran = ii_run_arguments(command, parameters, args) && os_exec(args, &result);
  pif_delete_all(ctx.process);
  if (ctx.process) ctx.process->call_result = static_cast<uint32_t>(result);
  const bool ok = ran && result == 0;
  ii_cond_set(blk, ok ? 1 : 2, i.width);
  if (!ok) ii_invocation_failed(ctx, blk, i.disposition, "RUN FAILED");
  advance(blk, inst::run::kSize);
}

}  // namespace vorn::handlers
