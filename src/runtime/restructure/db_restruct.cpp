#include "runtime/restructure/db_restruct.h"

#include <array>
#include <cstring>

#include "core/control_block.h"
#include "core/error_report.h"
#include "dictionary/file_descriptions.h"
#include "dictionary/message_log.h"
#include "dictionary/restructure/restructure_context.h"
#include "dictionary/restructure/structure_compare.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "interpreter/internal_functions.h"
#include "runtime/restructure/restructure_run.h"
#include "runtime/restructure/structure_copies.h"
#include "runtime/process/call_arguments.h"

namespace vorn {

namespace {

constexpr const char* kModule = "DB";

// The first-level record of the file: a design file under the application
// it designs.
bool start_log(const FileIdent& id, arb* msg1) {
  uint8_t key[kDbMsgKeyLength];
  std::memcpy(key, (id.design_file() ? id.target_appl() : id.owner()).data(), 3);
  std::memcpy(key + 3, (id.design_file() ? id.target_ver() : id.version()).data(), 2);
  std::memcpy(key + 5, id.name().data(), 8);
  return start_log_entry(msg1, key, id.database().data(), kModule);
}

// Opens the dictionary's files and the STRUCT file; the outcome of the
// first that cannot be opened, logged, or 0.
uint32_t open_files(RestructureContext& ctx, arb* msg1, arb* msg2) {
  struct Step {
    Slot slot;
    DesignFileBuilder build;
    uint32_t outcome;
  };
  static constexpr Step kSteps[] = {{Slot::file, fd_file, kMsgNoFileFile},
                                    {Slot::element, fd_element, kMsgNoElement},
                                    {Slot::initial, fd_initial, kMsgNoInitial},
                                    {Slot::structure, nullptr, kMsgNoStruct},
                                    {Slot::bitmap, fd_bitmap, kMsgNoBitmap}};
  for (const Step& s : kSteps) {
    const uint32_t status = s.build ? ctx.open_dictionary(s.slot, s.build) : ctx.open_structure();
    if (status) {
      db_put_msg(status, ctx.ident.bytes(), msg1, msg2);
      return s.outcome;
    }
  }
  return 0;
}

// A file the dictionary describes that is not there (an SQL table that no
// seed or create made on its server) is made from its compiled definition,
// empty, with its stored structure; kMsgFileMade then, 0 when the file is
// there, or the status of the failure (logged).
uint32_t make_missing_file(std::span<const uint8_t, kFdbIdentitySize> identity, arb* msg1, arb* msg2) {
  NativeDescription d;
  if (!bld_native_fdb(&d, identity, kFromDictionary, msg1, msg2)) return kMsgRestructFailed;
  fdb probe = d.fd;
  if (fm_open(probe, ctl.family_level, 0, 1, 15) && probe.arb) {
    fm_close_or_report(probe.arb, 0, kModule, __LINE__);
    return 0;
  }
  if (probe.status != kFmFileNotFound) return 0;  // the steps below say what stands in the way
  fdb create = d.fd;
  if (!fm_create(create, ctl.family_level, 0, 0, 0, 0)) {
    db_put_msg(create.status, identity, msg1, msg2);
    return kMsgRestructFailed;
  }
  if (create.arb) fm_close_or_report(create.arb, 0, kModule, __LINE__);
  return kMsgFileMade;
}

uint32_t call_db_restruct(pcb* caller, std::span<const CallArg> args) {
  if (!services::has_arg(args, 0, kFdbIdentitySize) || args.size() < 3) return 0;
  if (!services::arg_file(args[1]) || !services::arg_file(args[2])) return 0;
  return DB_RESTRUCT(caller, std::span<const uint8_t, kFdbIdentitySize>(args[0].address, kFdbIdentitySize), args[1],
                     args[2]);
}

}  // namespace

uint32_t DB_RESTRUCT(pcb* caller, std::span<const uint8_t, kFdbIdentitySize> identity, const CallArg& msg1_arg,
                     const CallArg& msg2_arg) {
  arb* msg1 = services::arg_file(msg1_arg);
  arb* msg2 = services::arg_file(msg2_arg);
  RestructureContext ctx(identity);
  if (!start_log(ctx.ident, msg1)) {
    sys_err(kModule, __LINE__, "Bad message write ");
    return kMsgRestructFailed;
  }
  if (const uint32_t made = make_missing_file(identity, msg1, msg2)) {
    db_put_msg(made, identity, msg1, msg2);
    return made;
  }
  if (const uint32_t failed = open_files(ctx, msg1, msg2)) return failed;
  uint32_t outcome = db_cmp_struct(ctx);
  if (outcome == kMsgMustConvert) {
    ctx.close(Slot::structure);
    const RestructureOutcome run = db_restruct_run(ctx, caller);
    outcome = run.status;
    if (outcome != kMsgRestructDone && run.file_status) db_put_msg(run.file_status, identity, msg1, msg2);
  } else if (outcome == kMsgStructRenewed) {
    // The records stay; the stored structure takes the dictionary's. It is
    // written here whole rather than removed for a create to make again: a
    // create of a file that exists leaves it without one.
    ctx.close(Slot::structure);
    if (!renew_struct_file(ctx)) outcome = kMsgRestructFailed;
  }
  db_put_msg(outcome, identity, msg1, msg2);
  return outcome;
}

void register_restructure_functions() { ii_set_internal_function("DB_RESTRUCT", call_db_restruct); }

}  // namespace vorn

