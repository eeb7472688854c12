// What the control instructions share with their tests and with the
// process-invocation instruction: the text of a parameter record, the
// argument vector of a RUN command, and the dispositions of a failed RUN or
// invocation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/event_points.h"
#include "interpreter/register_block.h"

namespace vorn {

// One parameter record as RUN reads it: the value (or a file's control
// area) with its length, data type and class.
struct RunParameter {
  const uint8_t* value = nullptr;
  uint32_t length = 0;
  uint8_t type = 0;
  uint8_t cls = 0;
};

// The text a parameter stands for in a command: a file's physical path
// ("<invalid file>" without one), alpha without trailing blanks, binary
// and date words in decimal, packed and scaled digits (a point before the
// scale's digits), logic as its character; other types give nothing.
std::string ii_fmt_param(const ep_ctx& ctx, const RunParameter& p);

// The argument vector of a RUN command (run_instruction.cpp describes the
// substitution); false when the command line is empty or longer than 511.
bool ii_run_arguments(std::string_view command, const std::vector<std::string>& parameters,
                      std::vector<std::string>& args);

// Dispositions of a failed RUN or process invocation.
constexpr uint8_t kDispositionNothing = 0;
constexpr uint8_t kDispositionWarning = 1;
constexpr uint8_t kDispositionError = 2;
constexpr uint8_t kDispositionCancel = 3;
// 1 and 2 add the text to the process's messages; 3 cancels the process
// (option code 278, leave with 3) and does not return.
void ii_invocation_failed(ep_ctx& ctx, ii_blk& blk, uint8_t disposition, std::string_view text);

}  // namespace vorn
