// The message verbs (626 with the text in a field, 628 with a constant
// text) and the operand register loads of the image statements (630-636).
//
// MESSAGE, WARNING and ERROR go to the process's message file, the last two
// counted and labelled as every warning and error of a process is
// (process_messages.h); a process invoked with a subtype (a service
// process run for a screen) sends none. CANCEL shows its text, when it has
// one, and leaves the level as a cancel by the user does.
#include <string_view>

#include "core/error_report.h"
#include "core/option_codes.h"
#include "core/process_request.h"
#include "interpreter/error_display.h"
#include "interpreter/image_items.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/operand_access.h"
#include "interpreter/process_messages.h"

namespace vorn {

namespace {

// Message kinds of the instructions.
constexpr uint32_t kKindMessage = 0, kKindWarning = 1, kKindError = 2, kKindCancel = 3;

bool all_blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// A warning or error of a process without a message file is counted all
// the same.
void count_only(pcb* process, uint16_t kind) {
  process->message_flags |= kMessageAdded;
  if (kind == kMessageWarning) ++process->warning_count;
  else ++process->error_count;
}

void send_message(ep_ctx& ctx, ii_blk& blk, std::string_view text, uint32_t kind) {
  pcb* process = ctx.process;
  if (kind == kKindCancel) {
    if (!all_blank(text)) ii_show_error(process, text.data(), text.size());
    if (process) process->option_code = kOptCancel;
    ii_leave(ctx, blk, kLeaveCancelled);
  }
  if (!process || process->request[kInvocReq.field("subtype").offset] != 0) return;
  switch (kind) {
    case kKindWarning:
    case kKindError: {
      const uint16_t message_kind = kind == kKindWarning ? kMessageWarning : kMessageError;
      // The event point's own count: the record calls refuse the file work
      // of an event point whose code reported an error.
      if (kind == kKindWarning) ++ctx.warnings;
      else ++ctx.errors;
      if (process->message_file) add_wrn_err(process, text, message_kind);
      else count_only(process, message_kind);
      break;
    }
    case kKindMessage:
      if (!add_message(process, text)) err_report(0, "ii_exec() no message write", "IIIMG", __LINE__);
      break;
    default: break;
  }
}

}  // namespace

}  // namespace vorn

namespace vorn::handlers {

void message_field(ep_ctx& ctx, ii_blk& blk) {
  const inst::message_field i = operands_of<inst::message_field>(blk);
  const char* text = reinterpret_cast<const char*>(blk.opnd[0]);
  if (!text) ii_fail(ctx, blk, __LINE__, "ii_exec() - no message field");
  send_message(ctx, blk, {text, i.length}, i.kind);
  advance(blk, inst::message_field::kSize);
}

void message_text(ep_ctx& ctx, ii_blk& blk) {
  const inst::message_text i = operands_of<inst::message_text>(blk);
  const char* text = reinterpret_cast<const char*>(data_address(ctx, i.text));
  if (!text) ii_fail(ctx, blk, __LINE__, "ii_exec() - no message text");
  send_message(ctx, blk, {text, i.length}, i.kind);
  advance(blk, inst::message_text::kSize);
}

void ld_reg_1(ep_ctx&, ii_blk& blk) {
  set_occurrence_register(blk, 1, operands_of<inst::ld_reg_1>(blk).value);
  advance(blk, inst::ld_reg_1::kSize);
}
void ld_reg_2(ep_ctx&, ii_blk& blk) {
  set_occurrence_register(blk, 2, operands_of<inst::ld_reg_2>(blk).value);
  advance(blk, inst::ld_reg_2::kSize);
}
void ld_reg_3(ep_ctx&, ii_blk& blk) {
  set_occurrence_register(blk, 3, operands_of<inst::ld_reg_3>(blk).value);
  advance(blk, inst::ld_reg_3::kSize);
}
void ld_reg_4(ep_ctx&, ii_blk& blk) {
  set_occurrence_register(blk, 4, operands_of<inst::ld_reg_4>(blk).value);
  advance(blk, inst::ld_reg_4::kSize);
}

}  // namespace vorn::handlers
