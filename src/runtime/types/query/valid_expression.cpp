/*
 * Runs a caller's text through parse_selection and hands back only the verdict, error code and
 * offset.
 */
#include "runtime/types/query/valid_expression.h"

#include "runtime/types/query/selection_tree.h"
#include "runtime/process/call_arguments.h"

namespace vorn {

uint32_t PB_VALID_EXPR(pcb*, std::span<const CallArg> args) {
  using namespace services;
  // Without a text the answer is 0 and neither result argument is written; otherwise each is
  // filled only if passed.
  if (!has_arg(args, 0)) return 0;
  std::string_view text = arg_text(args[0]);
  if (text.size() > kSelectionTextLength) text = text.substr(0, kSelectionTextLength);
  SelectionParse parsed = parse_selection(text);
  if (has_arg(args, 1)) put_arg_uint(args[1], parsed.error);
  if (has_arg(args, 2)) put_arg_uint(args[2], static_cast<uint32_t>(parsed.error_offset));
  return parsed.error == 0 ? 1 : 0;
}

}  // namespace vorn
