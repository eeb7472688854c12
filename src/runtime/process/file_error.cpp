/*
 * Builds an error record in layers, the process and message first, then the file and its status,
 * and hands it to rt_err_dspl under the parent process. pi_file_err then ends the process and
 * never returns to its caller, while show_start_failure only reports and leaves the process as it
 * was.
 */
#include "runtime/process/file_error.h"

#include <cstring>

#include "compiler/loader/process_loader.h"
#include "core/design_records.h"
#include "session/messages.h"
#include "core/recovery_levels.h"
#include "core/system_files.h"
#include "runtime/process/invocation.h"

namespace vorn {

namespace {

const FieldLayout& field(const char* name) { return kErrorDisplayRecord.field(name); }

bool owner_is(const fdb& file, const char* appl) { return std::memcmp(file.appl, appl, 3) == 0; }

// Translates a message into the text field at offset; its kind, or 0.
uint16_t translate(uint8_t* record, const FieldLayout& field, uint32_t message) {
  // The descriptor points into the record, so the translated text lands in its field without a
  // copy.
  txt_desc text{static_cast<uint16_t>(field.length), reinterpret_cast<char*>(record + field.offset)};
  uint16_t kind = 0;
  la_xlate(message, &text, &kind);
  return kind;
}

}  // namespace

ErrDspl process_err_dspl(const ProcessControl& p, uint32_t message) {
  ErrDspl r;
  r.fill(' ');
  std::memcpy(r.data() + field("proc_appl").offset, p.request + req::kApplication, 3);
  std::memcpy(r.data() + field("proc_name").offset, p.request + req::kName, 30);
  put_uint(r.data(), field("proc_type"), p.proc_type());
  put_uint(r.data(), field("kind"), translate(r.data(), field("text1"), message));
  return r;
}

ErrDspl fill_err_dspl(const ProcessControl& p, const fdb& file, uint32_t message, uint32_t status) {
  ErrDspl r = process_err_dspl(p, message);
  const char* appl = owner_is(file, "0AD") ? file.targ_appl : owner_is(file, "0LA") ? "---" : file.appl;
  std::memcpy(r.data() + field("file_appl").offset, appl, 3);
  std::memcpy(r.data() + field("file_name").offset, file.name, 8);
  if (!owner_is(file, "0AD") && !owner_is(file, "0LA") && !owner_is(file, "0SA"))
    std::memcpy(r.data() + field("file_db").offset, file.db, 3);
  // A status replaces the kind the message left: message kind 2 and status kind 3 end as 3, while
  // status 0 keeps 2.
  if (status) put_uint(r.data(), field("kind"), translate(r.data(), field("text2"), status));
  return r;
}

void pi_file_err(ProcessControl& p, const fdb& file, uint32_t message, uint32_t status) {
  const ErrDspl record = fill_err_dspl(p, file, message, status);
  rt_err_dspl(p.parent, record.data());
  p.set_result(result::kStop);
  // Comes after the last use of p, whose own block may go with the family.
  if (p.family_owner) pi_del_pcbs(p.family, 0);
  level_jump(result::kStop);
}

void show_start_failure(const ProcessControl& p) {
  if (rt_err_dspl_running()) return;
  std::array<uint8_t, kProcess.size> dproc{};
  uint32_t status = 0;
  const bool present = pl_read_proc(p.request, dproc.data(), nullptr, status);
  SysFileDesc design;
  fd_process(design.fd, KeyArray(design.keys), SegArray(design.segs), p.app(), p.ver());
  // A result of 0 gives no reason, so kPlNoProcess serves as the message number.
  const uint32_t loader_status = p.result() ? p.result() : kPlNoProcess;
  // The read status is passed only when the PROCESS record could not be read; otherwise 0 leaves
  // the second text blank.
  const ErrDspl record = fill_err_dspl(p, design.fd, loader_status, present ? 0 : status);
  rt_err_dspl(p.parent, record.data());
}

}  // namespace vorn
