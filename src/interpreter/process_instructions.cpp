// PASS (26/27), which queues a parameter record, and the invocation of
// another process (40/41).
#include <cstring>

#include "core/error_report.h"
#include "core/process_request.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"
#include "interpreter/control_instructions.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/interpreter_seams.h"
#include "interpreter/operand_access.h"
#include "interpreter/parameter_records.h"

namespace vorn::handlers {

namespace {

constexpr uint32_t kPassRecordOffset = 4;  // the parameter record within the instruction
constexpr uint8_t kReturnModeReturn = 1;
constexpr uint8_t kReturnModeChain = 2;

const char* invocation_failure_text(uint8_t proc_type) {
  switch (proc_type) {
    case 1: return "MENU FAILED";
    case 2: return "INPUT FAILED";
    case 3: return "OUTPUT FAILED";
    case 4: return "ACTION FAILED";
    case 5: return "QUERY FAILED";
    case 6: return "SUBROUTINE FAILED";
    default: return "INVOCATION FAILED";
  }
}

}  // namespace

// The record in the instruction, numbered after the last one queued.
void pass(ep_ctx& ctx, ii_blk& blk) {
  arb* file = pif_file_of(ctx.process);
  if (!file) ii_fail(ctx, blk, __LINE__, "pif file create failed");
  std::vector<std::array<uint8_t, 32>> records;
  if (!pif_records(ctx.process, records)) ii_fail(ctx, blk, __LINE__, "Bad PIF start ");
  const uint32_t last = records.empty() ? 1 : get_u32(records.back().data(), 0);
  std::array<uint8_t, kPifRecord.size> record;
  std::memcpy(record.data(), blk.ip + kPassRecordOffset, record.size());
  put_u32(record.data(), 0, last + 1);
  if (!write_from(file, record.data(), static_cast<uint16_t>(record.size()))) {
    err_report(file->status, "can't write pif", "II", __LINE__);
    ii_leave(ctx, blk, kRunError);
  }
  advance(blk, inst::pass::kSize);
}

// The process runtime runs the invoked process; without it no process can
// be invoked, which fails as an invocation that did not run.
void invoke(ep_ctx& ctx, ii_blk& blk) {
  const inst::invoke i = operands_of<inst::invoke>(blk);
  InvocationRequest request;
  request.proc_type = i.proc_type;
  request.application = i.application;
  request.name = i.name;
  request.invoc_type = i.invoc_type;
  request.return_mode = i.chain == '1' ? kReturnModeChain : kReturnModeReturn;
  request.sequence = i.sequence;
  const bool ok = process_seams.invoke_process && process_seams.invoke_process(ctx.process, request);
  ii_cond_set(blk, ok ? 1 : 2, i.width);
  if (!ok) ii_invocation_failed(ctx, blk, i.disposition, invocation_failure_text(i.proc_type));
  advance(blk, inst::invoke::kSize);
}

}  // namespace vorn::handlers
