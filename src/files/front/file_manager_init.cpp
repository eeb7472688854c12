// Start-up of the file manager, and the clean-up of a level's files.
#include <cstring>

#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/front/front_blocks.h"
#include "files/front/front_internal.h"
#include "platform/host_info.h"

namespace vorn {

namespace {

constexpr char kFmPoolName[] = " FM        ";

// The system files the front reads while it selects drivers, kept open for
// the whole run.
struct SystemFile {
  fdb fd;
  kdb keys[kMaxSysKeys];
  key_seg segs[kMaxSysSegs];
};
SystemFile system_files[4];

arb* open_system_file(SystemFile& file, bool (*build)(fdb&, KeyArray, SegArray), uint32_t options, uint8_t access,
                      const char* failure) {
  file = SystemFile{};
  build(file.fd, KeyArray(file.keys), SegArray(file.segs));
  if (fm_open(file.fd, ctl.sys_level, options, access, 15)) return file.fd.arb;
  err_report(file.fd.status, failure, "FMFI", __LINE__);
  return nullptr;
}

}  // namespace

bool fm_init() {
  if (!fms_init()) return false;
  front.pool = mm_get_pool(kFmPoolName, ctl.sys_level);
  front.pools_start = mm_start_count();
  front.started_by = current_process_id();
  front.scopes = {};
  front.groups = {};
  front.physicals = {};
  front.lfn.clear();
  front.pfbs.clear();
  front.struct_dates.clear();
  front.next_pfb_id = 1;
  front.temporary_counter = 0;
  front.struct_date_depth = 0;
  front.sysdir = front.sysdflt = front.appl = front.database = nullptr;
  front.closing_failed = front.failed_close = nullptr;
  reset_record_images();
  install_front_record_calls();

  // The front only reads the settings, applications and databases: a root
  // its user may only read serves them. The directory takes the stamps of
  // restructured files.
  front.sysdir = open_system_file(system_files[0], fd_sysdir, 0x580, 15, "open failed");
  front.sysdflt = open_system_file(system_files[1], fd_sysdflt, 0xD80, 1, "open failed");
  front.appl = open_system_file(system_files[2], fd_appl, 0xD80, 1, "open failed");
  ctl.appl_arb = front.appl;
  if (!front.appl) return false;
  front.database = open_system_file(system_files[3], fd_database, 0xD80, 1, "create failed");
  if (!front.database) return false;

  for (const char* appl : {"0AD", "0SA", "0LA", "0DB"}) fm_cache_struct_date(appl);
  return true;
}

namespace {

// The description of a file whose name belongs to a level, for its scratch.
fdb owned_file_fdb(const uint8_t* lfn, pfb* physical) {
  uint8_t image[kFdbImageSize] = {};
  std::memcpy(image, lfn + 4, kFdbIdentitySize);
  fdb fd = decode_fdb(std::span<const uint8_t, kFdbImageSize>(image));
  fd.keys = physical->key_section.keys;
  fd.key_count = static_cast<uint8_t>(physical->key_section.key_count);
  fd.rec_len = physical->record_length;
  fd.var_len = physical->variable_length;
  fd.variant = physical->record_variant;
  fd.kind = physical->kind;
  fd.org = physical->organisation;
  std::memcpy(fd.stamp, physical->structure_stamp, 8);
  fd.access = 15;
  fd.share = 0;
  return fd;
}

// Whether file is one of the system files the front reads files through
// (the directory, settings, applications, databases): the system level
// holds them open and closes them last.
bool is_front_system_file(const lfb* file) {
  const auto* stream = first_in<STRM>(file->streams);
  if (!stream) return false;
  const arb* access = &stream->owner->embedded;
  return access == front.sysdir || access == front.sysdflt || access == front.appl || access == front.database;
}

// The front's pointer to a system file it is about to close, cleared.
void forget_front_system_file(const arb* access) {
  for (arb** slot : {&front.sysdir, &front.sysdflt, &front.appl, &front.database})
    if (*slot == access) *slot = nullptr;
  if (ctl.appl_arb == access) ctl.appl_arb = nullptr;
}

void close_level_file(FileScope* scope, lfb* file) {
  if (file->level != scope->level) sys_err("FMFI", __LINE__, "corrupt lfb list");
  auto* stream = first_in<STRM>(file->streams);
  file->options &= ~fm_option::kJoinGroup;
  if (stream) {
    stream->owner->current = stream;
    arb* access = &stream->owner->embedded;
    forget_front_system_file(access);
    if (!fm_close(access, 0)) err_report(access->status, "fm_clr_scope() - close failed", "FMFI", __LINE__);
  } else {
    free_lfb(file, false);
  }
  // A file the close could not free leaves the level's list all the same
  // (only addresses are compared: a freed one is not in the list).
  for (lfb* f = first_in<lfb>(scope->files); f; f = next_in(f, &lfb::scope_link)) {
    if (f != file) continue;
    ut_remove_from_lst(file, &file->scope_link, &scope->files);
    break;
  }
}

// Closes the level's files; with keep_system, all but the front's system
// files, which the scratch of the level's own files still reads.
void close_level_files(FileScope* scope, bool keep_system) {
  for (;;) {
    lfb* file = first_in<lfb>(scope->files);
    while (file && keep_system && is_front_system_file(file)) file = next_in(file, &lfb::scope_link);
    if (!file) return;
    close_level_file(scope, file);
  }
}

void scratch_level_files(FileScope* scope) {
  for (auto* physical = first_in<pfb>(scope->physicals); physical;) {
    auto* next = next_in(physical, &pfb::scope_link);
    if (physical->owner_level != scope->level) sys_err("FMFI", __LINE__, "corrupt pfb list");
    if (!physical->files.first) {
      if (const uint8_t* lfn = front.lfn.first_of(physical->id)) {
        fdb fd = owned_file_fdb(lfn, physical);
        if (!fm_scratch(fd, fm_option::kTemporary | fm_option::kOwnerLevel)) err_report(fd.status, "fm_clr_scope() - scratch failed", "FMFI", __LINE__);
      } else {
        err_report(kFmKeyNotFound, "can't read LFN file", "FMFI", __LINE__);
      }
      free_pfb(physical);
    }
    physical = next;
  }
}

void detach_level_arbs(FileScope* scope) {
  while (auto* owner = first_in<sarb>(scope->slaves)) {
    if (owner->level != scope->level) sys_err("FMFI", __LINE__, "corrupt sarb list");
    arb* access = &owner->embedded;
    if (!fm_detach(access)) {
      if (access->status != kFmMasterDetach) err_report(access->status, "detach failed", "FMFI", __LINE__);
      if (scope->slaves.first == owner) ut_remove_from_lst(owner, &owner->scope_link, &scope->slaves);
    }
  }
}

}  // namespace

void fm_close_all() {
  // A forked copy shares its files' descriptions, locks and connections
  // with the process that opened them: closing them there would close
  // them for that process too.
  if (front.pool && front.pools_start == mm_start_count() && front.started_by == current_process_id())
    fm_clr_scope(0);
}

// The deepest level goes first: a file whose name a level owns may be open
// at a deeper level too, and must be closed there before the owning level
// can scratch it.
void fm_clr_scope(uint32_t level) {
  for (;;) {
    FileScope* scope = nullptr;
    for (auto* s = first_in<FileScope>(front.scopes); s; s = next_in(s, &FileScope::link))
      if (s->level >= level && (!scope || s->level > scope->level)) scope = s;
    if (!scope) return;
    close_level_files(scope, true);
    scratch_level_files(scope);
    detach_level_arbs(scope);
    close_level_files(scope, false);
    if (scope->files.first) sys_err("FMFI", __LINE__, "can't empty lfb list");
    if (scope->physicals.first) sys_err("FMFI", __LINE__, "can't empty pfb list");
    if (scope->slaves.first) sys_err("FMFI", __LINE__, "can't empty sarb list");
    ut_remove_from_lst(scope, &scope->link, &front.scopes);
    front_free(scope);
  }
}

}  // namespace vorn
