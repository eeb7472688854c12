// DD_CMPL: the call's set-up (work files, log entry, dictionary files), the
// dispatch on the request name, and the clean-up; dd_open_fi and dd_msg.
#include "dictionary/dictionary_compile.h"

#include <cstdio>
#include <cstring>

#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/pool_memory.h"
#include "dictionary/domain_compile.h"
#include "dictionary/file_compile.h"
#include "dictionary/message_log.h"
#include "dictionary/work_fields.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

// All zero until dd_init_defaults has filled it, so that must run before dd_blank_domain's record
// is used.
uint8_t blank_domain[kDomain.size];

// ---- work files ----

// "MELEM": one delem per element being compiled; key 0 the element name,
// key 1 (duplicates) the identity.
void describe_melem(SysFileDesc& d) {
  kd_set_seg(d.segs[0], 1, 5, 22, kSegChars, '+');
  // The identity is two adjacent 4-byte numbers, at 68 and 72, so key 1 spans two segments.
  kd_set_seg(d.segs[1], 2, 68, 4, kSegBinary, '+');
  kd_set_seg(d.segs[2], 3, 72, 4, kSegBinary, '+');
  kd_init(d.keys[0], 0, '+', 0, &d.segs[0], 1);
  kd_init(d.keys[1], 1, '+', kKeyDup, &d.segs[1], 2);
  fd_init(d.fd, kMemoryFile, kDelem.size, 0, d.keys, 2);
  fd_name_db(d.fd, " DD", " MM", "00", "MELEM", kDirData);
}

// "GROUP": the open group levels, keyed by the level.
void describe_group(SysFileDesc& d) {
  kd_set_seg(d.segs[0], 1, 0, 2, kSegChars, '+');
  kd_init(d.keys[0], 0, '+', 0, &d.segs[0], 1);
  fd_init(d.fd, kMemoryFile, kGroupRecordSize, 0, d.keys, 1);
  fd_name_db(d.fd, " DD", " GR", "00", "GROUP", kDirData);
}

arb* create_work_file(void (*describe)(SysFileDesc&), uint32_t level) {
  SysFileDesc d;
  describe(d);
  if (fm_create(d.fd, level, 0, fm_option::kKeepOpen, 15, 15) && d.fd.arb) return d.fd.arb;
  err_report(d.fd.status, "open file file", "DD1", __LINE__);
  return nullptr;
}

// A copy of a description whose key and segment pointers point into the
// copy's own arrays.
void copy_description(SysFileDesc& to, const SysFileDesc& from) {
  // The plain copy leaves pointers aimed at the source's arrays. Those are moved to the same index
  // in the copy: a key whose segs is &from.segs[1] gets &to.segs[1]. A pointer to anywhere else is
  // kept.
  to = from;
  if (from.fd.keys == from.keys) to.fd.keys = to.keys;
  for (size_t k = 0; k < kMaxSysKeys; ++k) {
    const key_seg* segs = from.keys[k].segs;
    if (segs >= from.segs && segs < from.segs + kMaxSysSegs) to.keys[k].segs = to.segs + (segs - from.segs);
  }
}

std::string identity_key(const fdb& fd) {
  uint8_t id[kFdbIdentitySize];
  fd_identity(fd, id);
  // The identity's first 4 bytes are left out, so descriptions that differ only there share one
  // open file.
  return std::string(reinterpret_cast<const char*>(id) + 4, sizeof id - 4);
}

// ---- the dictionary files of the call ----

struct DictionaryFile {
  DesignFileBuilder build;
  // The dd_ctx member that receives the access block, which lets one loop open files into
  // different members.
  arb* dd_ctx::*slot;
  bool create;
  const char* failure;  // internal error when it cannot be had
  uint32_t message;     // logged when it cannot be had; 0: its absence is no error
};

// Opened in this order; the first one with a message number that cannot be had ends the compile.
// TOKEN has message 0, so its slot may stay null and users of it must allow for that.
const DictionaryFile kDictionaryFiles[] = {
    {fd_element, &dd_ctx::element, true, "Cannot open ELEMENT file ", 100110},
    {fd_domain, &dd_ctx::domain, false, "Cannot open DOMAIN file", 100090},
    {fd_field, &dd_ctx::field, false, "Cannot open FIELD file ", 100140},
    {fd_file, &dd_ctx::file, true, "Cannot open FILE file ", 100130},
    {fd_record, &dd_ctx::record, false, "Cannot open RECORD file ", 100160},
    {fd_bitmap, &dd_ctx::bitmap, true, "Cannot create BITMAP file ", 100220},
    {fd_token, &dd_ctx::token, false, nullptr, 0},
};

bool open_dictionary(dd_ctx& ctx) {
  for (const DictionaryFile& f : kDictionaryFiles) {
    uint32_t status = 0;
    ctx.*f.slot = dd_open_design(ctx, f.build, ctx.appl_view(), ctx.ver_view(), f.create, &status);
    if (ctx.*f.slot || !f.message) continue;
    err_report(status, f.failure, "DD1", __LINE__);
    dd_msg(ctx, f.message, kMsgLevelFile, nullptr);
    return false;
  }
  return true;
}

void close_call_files(dd_ctx& ctx) {
  // Closing comes before the clear, which destroys the descriptions the files were opened with.
  // The dictionary slots of ctx point at these same access blocks and must not be used afterwards.
  for (auto& [identity, file] : ctx.open) fm_close_or_report(file->access, 0, "DD1", __LINE__);
  ctx.open.clear();
  for (arb** work : {&ctx.melem, &ctx.group}) {
    // Work files last for one call and are removed, not just closed. A pointer is null here when
    // its create failed.
    if (*work && !fm_close(*work, arb_mode::kRemoveFile)) err_report((*work)->status, "Bad Melem Delete", "DD1", __LINE__);
    *work = nullptr;
  }
}

}  // namespace

void dd_init_defaults() {
  std::memset(blank_domain, ' ', sizeof blank_domain);
  // The operators are numbers, so the blanks just written would count as a value; 255 is what
  // dd_bld_delem's range test looks for.
  put_uint(blank_domain, kDomain.field("low_op"), 255);
  put_uint(blank_domain, kDomain.field("high_op"), 255);
  for (const char* stamp : {"stamp_56", "stamp_64", "compile_stamp"})
    put_no_stamp(blank_domain, kDomain.field(stamp).offset);
}

const uint8_t* dd_blank_domain() { return blank_domain; }

// Opens a file once per call: a second request for the same identity gets the first one's access
// block. The status is written only on failure, so read it only when null comes back.
arb* dd_open_fi(dd_ctx& ctx, const SysFileDesc& desc, uint32_t* status) {
  const std::string identity = identity_key(desc.fd);
  if (auto it = ctx.open.find(identity); it != ctx.open.end()) return it->second->access;
  auto file = std::make_unique<DictOpenFile>();
  // The entry needs its own description because the caller's may be a local, as in dd_open_design,
  // that is gone while the file is still open.
  copy_description(file->desc, desc);
  fdb& fd = file->desc.fd;
  // A failure that left no status is passed on as "file not found", which lets dd_open_design go
  // on to create the file.
  if (!fm_open(fd, ctx.level, fm_option::kNoStructChecks, 15, 15) || !fd.arb) {
    *status = fd.status ? fd.status : kFmFileNotFound;
    return nullptr;
  }
  file->access = fd.arb;
  return ctx.open.emplace(identity, std::move(file)).first->second->access;
}

arb* dd_open_design(dd_ctx& ctx, DesignFileBuilder build, std::string_view appl, std::string_view ver, bool create,
                    uint32_t* status) {
  SysFileDesc desc;
  if (!build(desc.fd, KeyArray(desc.keys), SegArray(desc.segs), appl, ver)) {
    *status = kFmOtherError;
    return nullptr;
  }
  arb* file = dd_open_fi(ctx, desc, status);
  // Only a missing file is created. Any other status goes back to the caller, so a file that is
  // there but will not open is not made anew.
  if (file || !create || *status != kFmFileNotFound) return file;
  SysFileDesc made;
  // The create works on a copy, so whatever it changes in the description does not reach desc,
  // which is opened again below.
  copy_description(made, desc);
  if (!fm_create(made.fd, ctx.level, 0, fm_option::kNoStructChecks, 15, 15)) {
    *status = made.fd.status;
    return nullptr;
  }
  // Opening through dd_open_fi is what enters the new file in ctx.open, and so has it closed at
  // the end of the call.
  return dd_open_fi(ctx, desc, status);
}

void dd_msg(dd_ctx& ctx, uint32_t message, uint8_t level, const uint8_t* name) {
  uint8_t record[kDbMsg2.size];
  std::memset(record, ' ', sizeof record);
  std::memcpy(record + kDbMsg2.field("appl").offset, ctx.appl, 3);
  std::memcpy(record + kDbMsg2.field("ver").offset, ctx.ver, 2);
  std::memcpy(record + kDbMsg2.field("name").offset, ctx.name, 8);
  put_uint(record, kDbMsg2.field("level"), level);
  // The name must have 8 bytes to read at file level and 22 at the others; without one the object
  // stays blank.
  if (name) std::memcpy(record + kDbMsg2.field("object").offset, name, level == kMsgLevelFile ? 8 : 22);
  put_uint(record, kDbMsg2.field("msg_no"), message);
  log_message(ctx.msg1, ctx.msg2, record, message, "DD1");
}

void dd_trace(const dd_ctx& ctx, int tabs, const uint8_t* name, int width, const char* what) {
  if (!ctx.trace) return;
  // The precision cuts the string of four tabs: 2 prints two, and more than 4 still prints four.
  std::printf("%.*s%.*s (%s)\n", tabs, "\t\t\t\t", width, reinterpret_cast<const char*>(name), what);
  std::fflush(stdout);
}

// The request is 13 bytes without separators: application in 0 to 2, version in 3 and 4, name in 5
// to 12, padded with blanks.
int DD_CMPL(pcb* caller, const uint8_t* request, arb* msg1, arb* msg2) {
  dd_ctx ctx;
  std::memcpy(ctx.appl, request, 3);
  std::memcpy(ctx.ver, request + 3, 2);
  std::memcpy(ctx.name, request + 5, 8);
  ctx.msg1 = msg1;
  ctx.msg2 = msg2;
  ctx.trace = caller == nullptr;
  ctx.level = ctl.cur_level;
  ctx.pool = mm_get_pool(" DD_POOL   ", ctx.level);
  ctx.melem = create_work_file(describe_melem, ctx.level);
  ctx.group = create_work_file(describe_group, ctx.level);
  // The order counts: the log entry is started before the dictionary is opened, because
  // open_dictionary logs a message for a file it cannot have.
  if (ctx.melem && ctx.group && start_log_entry(msg1, request, "   ", "DD1") && open_dictionary(ctx)) {
    // "*" compiles the work fields, a blank name all domains, and another name is taken as a
    // file's.
    if (std::memcmp(ctx.name, "*       ", 8) == 0) dd_cmpl_work_flds(ctx);
    else if (std::memcmp(ctx.name, "        ", 8) == 0) dd_cmpl_all_doms(ctx);
    else dd_cmpl_file(ctx);
  }
  // Reached on each path, so a partly opened dictionary is closed too. The result is 1 even after
  // a failure, which shows only in the error reports and the message log.
  close_call_files(ctx);
  return 1;
}

}  // namespace vorn
