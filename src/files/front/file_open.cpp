// Opening, creating, attaching, closing and scratching files: the logical
// file block every one of them starts from (alloc_lfb) and the calls
// themselves.
#include <cstdio>
#include <cstring>

#include "core/control_block.h"
#include "core/error_report.h"
#include "files/driver_interface/driver_vector.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/status/file_status.h"
#include "files/front/front_blocks.h"
#include "files/front/front_internal.h"
#include "files/driver_interface/record_calls.h"
#include "files/keys/record_scopes.h"

namespace vorn {

// Turns a file description (fdb) into open blocks and runs the open, create, attach, close and
// scratch calls on them. Open, create and scratch go through alloc_lfb, which finds or builds the
// physical block (pfb) behind a name, binds a logical block (lfb) to it and hangs a first access
// block on that. They then call the driver through the stream's vector and copy the status back
// into the fdb. The lists and name indexes in front are shared by these calls, so a block enters
// and leaves them in a fixed order. User counts on the physical block decide when its event
// process ends.
FileEventHooks file_event_hooks;

// Copies the naming fields alone; storage kind, keys, lengths, stamp, options and status of the
// target stay as they were, so struct_fdb_of has to set them itself.
void copy_identity(fdb& to, const fdb& from) {
  to.first_word = from.first_word;
  std::memcpy(to.appl, from.appl, 3);
  std::memcpy(to.ver, from.ver, 2);
  std::memcpy(to.name, from.name, 8);
  std::memcpy(to.db, from.db, 3);
  std::memcpy(to.targ_appl, from.targ_appl, 3);
  std::memcpy(to.targ_ver, from.targ_ver, 2);
  to.dir_kind = from.dir_kind;
}

namespace {

constexpr uint16_t kStructRecordLength = 1016;

// A description gives a stamp when it is neither zero nor unknown.
bool stamp_given(const uint32_t stamp[2]) { return (stamp[0] || stamp[1]) && !stamp_unknown(stamp); }
bool stamps_differ(const uint32_t a[2], const uint32_t b[2]) { return a[0] != b[0] || a[1] != b[1]; }
bool appl_is(const char appl[3], const char* what) { return std::memcmp(appl, what, 3) == 0; }

bool blank_name(const fdb& fd) { return std::memcmp(fd.name, "        ", 8) == 0; }

// The description of a data file's STRUCT file.
fdb struct_fdb_of(const fdb& fd) {
  fdb st;
  copy_identity(st, fd);
  st.dir_kind = kDirStruct;
  st.keys = nullptr;
  st.key_count = 0;
  st.rec_len = kStructRecordLength;
  st.kind = kDiskFile;
  st.org = kOrgPlain;
  st.access = 15;
  st.share = 15;
  st.options = 0;
  // The data file's stamp travels with the description, because create_struct_file stores it in
  // the physical block of a new STRUCT file.
  std::memcpy(st.stamp, fd.stamp, 8);
  return st;
}

// Walks the list of physical blocks, since the name index holds a block's id and not its address.
// Null means that the index and the list disagree, which alloc_lfb reports.
pfb* pfb_by_id(uint32_t id) {
  for (auto* p = first_in<pfb>(front.physicals); p; p = next_in(p, &pfb::list_link))
    if (p->id == id) return p;
  return nullptr;
}

// Frees an lfb that never got further than its allocation (not in any list).
void discard_lfb(lfb* file) {
  // The physical block is still unset when an allocation stops early; once it is set, the file
  // must leave its list before the memory goes.
  if (file->physical) ut_remove_from_lst(file, &file->pfb_link, &file->physical->files);
  front_free(file);
}

void fail_lfb(fdb& fd, lfb* file) {
  fd.status = file->status;
  fd.os_errno = file->os_error;
}

// Called last in alloc_lfb, once bind and attach have succeeded, so the failure paths there never
// have to take a file out of a level's list.
void link_into_scope(lfb* file, uint32_t level) {
  if (FileScope* scope = fm_scope(level)) ut_add_to_lst(file, &file->scope_link, &scope->files);
}

// Step 4 of alloc_lfb: the logical file of the group that already names fd.
lfb* find_joined(const fdb& fd) {
  // Searches the group of the arb the caller passed in fd.arb for a member with the same storage
  // kind and identity. The comparison starts at byte 4 of the logical name, because bytes 0 to 3
  // hold the id of the physical block.
  MARB* group = group_of(fd.arb);
  if (!group) return nullptr;
  uint8_t identity[kFdbIdentitySize];
  fd_identity(fd, std::span<uint8_t, kFdbIdentitySize>(identity));
  for (auto* member = first_in<lfb>(group->files); member; member = next_in(member, &lfb::group_link)) {
    if (member->physical->kind != fd.kind || std::memcmp(member->lfn + 4, identity, kFdbIdentitySize) != 0) continue;
    // Each access block that has a stream on this file is switched to that stream, so the master's
    // current stream, which the callers fetch next, is the joined file's.
    for (auto* s = first_in<STRM>(member->streams); s; s = next_in(s, &STRM::lfb_link)) s->owner->current = s;
    member->master = fd.arb;
    // The deferral of an earlier call is dropped first, so this call's own options decide whether
    // the open is deferred.
    member->options &= ~fm_option::kDeferredOpen;
    member->options |= (fd.options & (fm_option::kKeepOpen | fm_option::kDeferredOpen)) | fm_option::kJoinGroup;
    return member;
  }
  return nullptr;
}

// Binds the lfb to its pfb and builds its first arb; on failure undoes the
// bind and frees the lfb.
bool bind_and_attach(fdb& fd, lfb* file, uint8_t* directory, uint8_t* settings, uint32_t level) {
  // On false the status is in fd but file is still allocated and linked to its physical block: the
  // callers in alloc_lfb unlink and free it. A failed alloc_sarb also takes back the driver's
  // bind, which a failed bind does not need.
  pfb* physical = file->physical;
  if (!physical->vector->fms_bind(file, directory, settings)) {
    fail_lfb(fd, file);
    return false;
  }
  // alloc_lfb masks the join bit out when it fills the block; it comes back here, after the bind
  // and just before alloc_sarb builds the access block.
  if (fd.options & fm_option::kJoinGroup) file->options |= fm_option::kJoinGroup;
  if (alloc_sarb(file, nullptr, level)) return true;
  fail_lfb(fd, file);
  if (!physical->vector->fms_unbind(file)) sys_err("FMFI", __LINE__, "free_lfb() - fms_free_id failed");
  return false;
}

// Whether a new physical file takes its NULL record image.
bool wants_record_image(const fdb& fd, const uint8_t* directory) {
  // Other directory kinds never take an image. For data files one reason is enough: a variable
  // part, a key flagged kKeyLoadNull in a keyed file, or the value 4 at offset 20 of the directory
  // record. A null directory record simply leaves the last reason out.
  if (fd.dir_kind != kDirData && fd.dir_kind != kDirNewdata) return false;
  if (fd.var_len) return true;
  if (fd.org == kOrgKeyed && fd.keys)
    for (uint8_t k = 0; k < fd.key_count; ++k)
      if (fd.keys[k].flags & kKeyLoadNull) return true;
  return directory && get_u16(directory, 20) == 4;
}

// Undoes a new physical file that was registered (step 9 failures).
void unregister_new_pfb(pfb* physical) {
  // The caller has already unlinked and freed its lfb. The lists, both indexes and the driver's
  // file id are cleared while the block still exists, because each of these steps reads a field of
  // it; the memory goes last.
  if (physical->record_image) fm_uncache(physical->record_image);
  physical->record_image = nullptr;
  ut_remove_from_lst(physical, &physical->list_link, &front.physicals);
  if (FileScope* scope = find_scope(physical->owner_level))
    ut_remove_from_lst(physical, &physical->scope_link, &scope->physicals);
  if (!front.pfbs.remove(physical)) err_report(kFmKeyNotFound, "can't delete pfb", "FMFI", __LINE__);
  if (physical->vector->fms_free_id) physical->vector->fms_free_id(physical);
  if (!front.lfn.remove_of(physical->id)) err_report(kFmKeyNotFound, "can't del lfn", "FMFI", __LINE__);
  free_key_section(physical);
  front_free(physical);
}

}  // namespace

// All ones in both words asks the front to look the stamp up: open, create and scratch then call
// fm_get_struct_date for a disk data file. Two zero words are a different case, a description that
// gives no stamp and asks for no lookup.
bool stamp_unknown(const uint32_t stamp[2]) { return stamp[0] == 0xFFFFFFFF && stamp[1] == 0xFFFFFFFF; }

// A file made under a blank name is a temporary file, which has no
// structure of its own to check (alloc_lfb names it and adds 0x880).
bool disk_data_file(const fdb& fd) { return fd.dir_kind == kDirData && fd.kind != kMemoryFile && !blank_name(fd); }

// Opens the STRUCT file with access 1 instead of the 15 that struct_fdb_of sets. On null the
// reason is in st, which the caller passes in for that purpose; an arb that is returned must be
// closed by the caller.
arb* open_struct_file(const fdb& fd, uint32_t level, fdb& st) {
  st = struct_fdb_of(fd);
  st.access = 1;
  return fm__open(st, level) ? st.arb : nullptr;
}

// The old and new copies of a restructure are memory files without
// directory entries. Settled before anything looks at the storage kind.
void adjust_restructure_copy(fdb& fd) {
  // Sets option bits and the storage kind and never clears any, so running it again in alloc_lfb
  // after the caller already did is harmless. A target application of this sort also makes the
  // file a memory file; the file's own application only drops the directory entry.
  if (appl_is(fd.targ_appl, "0DO") || appl_is(fd.targ_appl, "0DN")) {
    fd.options |= fm_option::kNoDirectory;
    fd.kind = kMemoryFile;
  }
  if (appl_is(fd.appl, "0DO") || appl_is(fd.appl, "0DN")) fd.options |= fm_option::kNoDirectory;
}

// The common first step of open, create, scratch and locate.
lfb* alloc_lfb(fdb& fd, uint32_t level) {
  // With kOwnerLevel, first_word is the level that owns the name. A caller at level 2 may name a
  // file of level 1 or 2, but not one of level 3, which is deeper than the caller.
  if ((fd.options & fm_option::kOwnerLevel) && fd.first_word > level) {
    sys_err("FMFI", __LINE__, "alloc_lfb() - bad open scope");
    fd.status = kFmNoStream;
    return nullptr;
  }
  if (blank_name(fd)) {
    char name[9];
    // The counter gives eight hex digits: 0 becomes 00000000 and 26 becomes 0000001A. The ninth
    // byte of the buffer takes the terminator, which is not copied into the name.
    std::snprintf(name, sizeof name, "%08X", front.temporary_counter++);
    std::memcpy(fd.name, name, 8);
    fd.options |= fm_option::kTemporary;
  }
  adjust_restructure_copy(fd);
  // A joined member is returned as it stands, perhaps with its stream open already. That is why
  // the callers test the stream's state before they do any work.
  if ((fd.options & fm_option::kJoinGroup) && fd.arb)
    if (lfb* joined = find_joined(fd)) return joined;

  auto* file = front_new<lfb>();
  if (!file) {
    fd.status = kFmNoDriver;
    return nullptr;
  }
  file->access = fd.access;
  file->share = fd.share;
  file->options = fd.options & ~fm_option::kJoinGroup;
  file->size_hint = fd.size_hint;
  file->master = fd.arb;
  file->level = level;

  // The record is the physical block's id in 4 bytes followed by the identity. The lookup key is
  // made from byte 4 on, so the id, not yet known here, plays no part in it.
  LfnRecord record{};
  fd_identity(fd, std::span<uint8_t, kFdbIdentitySize>(record.data() + 4, kFdbIdentitySize));
  if (uint8_t* known = front.lfn.find(lfn_key_of(record.data() + 4))) {
    pfb* physical = pfb_by_id(get_u32(known, 0));
    if (!physical) {
      err_report(kFmKeyNotFound, "can't read pfb", "FMFI", __LINE__);
      fd.status = kFmKeyNotFound;
      front_free(file);
      return nullptr;
    }
    // Files of system applications are taken without this comparison; any other description must
    // agree with the block that is already open.
    if (!mc_is_sys_ap(std::string_view(fd.appl, 3)) && !fm_cmp_struct(fd, physical)) {
      front_free(file);
      return nullptr;
    }
    // A different stamp is no failure yet. It only marks the file, and fm__open then compares the
    // structure through the STRUCT file.
    if (stamp_given(fd.stamp) && stamps_differ(fd.stamp, physical->structure_stamp))
      file->options |= fm_option::kStructMayDiffer;
    file->physical = physical;
    file->lfn = known;
    ut_add_to_lst(file, &file->pfb_link, &physical->files);
    if (!bind_and_attach(fd, file, nullptr, nullptr, level)) {
      discard_lfb(file);
      return nullptr;
    }
    if (!(fd.options & fm_option::kJoinGroup)) file->options &= ~fm_option::kJoinGroup;
    link_into_scope(file, level);
    return file;
  }

  // A name not open yet: a new physical block, its driver and its file.
  pfb* physical = fm_bld_struct(fd);
  if (!physical) {
    front_free(file);
    return nullptr;
  }
  physical->id = front.next_pfb_id++;
  // A file without an owner level takes the level of the call: owner 0 opened at level 3 gives 3,
  // owner 2 gives 2.
  physical->level = physical->owner_level ? physical->owner_level : level;
  put_u32(record.data(), 0, physical->id);
  file->physical = physical;
  // Points at the local record for the time being, so that the driver can read the name. It must
  // be replaced by the entry front.lfn.add returns before this function ends.
  file->lfn = record.data();
  uint8_t settings_buffer[kSysdfltSize];
  uint8_t directory_buffer[kSysdirSize];
  uint8_t* settings = nullptr;
  uint8_t* directory = nullptr;
  // The order matters: slct_fms chooses the driver, and only then is there a vector whose
  // fms_alloc_fi can resolve the file. Nothing is in a list or index yet, so a failure just frees
  // the blocks.
  if (!slct_fms(file, settings_buffer, &settings, directory_buffer, &directory) ||
      !physical->vector->fms_alloc_fi(file, &ctl.spare_path1, &ctl.data_path, directory, settings)) {
    fail_lfb(fd, file);
    free_key_section(physical);
    front_free(physical);
    front_free(file);
    return nullptr;
  }

  // Two different names can lead to the same physical file. The driver's tag and file id show it,
  // which the name lookup above could not.
  if (pfb* existing = front.pfbs.find(physical->driver_tag, physical->driver_file_id); existing && existing != physical) {
    // Another logical name of a physical file that is open already.
    if (fm_cmp_struct(fd, existing)) {
      if (stamp_given(fd.stamp) && stamps_differ(fd.stamp, existing->structure_stamp))
        file->options |= fm_option::kStructMayDiffer;
      free_key_section(physical);
      front_free(physical);
      file->physical = existing;
      // The record now carries the id of the block already open, so the next lookup of this second
      // name finds that block and not the one just freed.
      put_u32(record.data(), 0, existing->id);
      ut_add_to_lst(file, &file->pfb_link, &existing->files);
      if (!bind_and_attach(fd, file, directory, settings, level)) {
        discard_lfb(file);
        return nullptr;
      }
      file->lfn = front.lfn.add(record);
      if (!file->lfn) err_report(kFmDuplicateKey, "can't write LFN record", "FMFI", __LINE__);
      if (!(fd.options & fm_option::kJoinGroup)) file->options &= ~fm_option::kJoinGroup;
      link_into_scope(file, level);
      return file;
    }
    // The block is in use with another description and cannot be replaced under its users, so the
    // new blocks are dropped and the call fails.
    if (existing->opened || existing->files.first) {
      free_key_section(physical);
      front_free(physical);
      front_free(file);
      return nullptr;
    }
    // The old block describes the file otherwise and nobody uses it: it
    // goes, and the physical file is resolved again for the new one.
    fd.status = 0;
    free_pfb(existing);
    if (!physical->vector->fms_alloc_fi(file, &ctl.spare_path1, &ctl.data_path, directory, settings)) {
      fail_lfb(fd, file);
      free_key_section(physical);
      front_free(physical);
      front_free(file);
      return nullptr;
    }
  }

  // From here on the physical block is registered, and a failure has to go through
  // unregister_new_pfb instead of a plain free.
  ut_add_to_lst(physical, &physical->list_link, &front.physicals);
  if (FileScope* scope = fm_scope(physical->owner_level))
    ut_add_to_lst(physical, &physical->scope_link, &scope->physicals);
  if (!front.pfbs.add(physical)) err_report(kFmDuplicateKey, "can't write pfb", "FMFI", __LINE__);
  ut_add_to_lst(file, &file->pfb_link, &physical->files);
  file->lfn = front.lfn.add(record);
  if (!file->lfn) {
    err_report(kFmDuplicateKey, "can't write LFN record", "FMFI", __LINE__);
    fd.status = kFmDuplicateKey;
    ut_remove_from_lst(file, &file->pfb_link, &physical->files);
    front_free(file);
    unregister_new_pfb(physical);
    return nullptr;
  }
  if (wants_record_image(fd, directory)) {
    // fm_cache reports through fd, but a file without a NULL image can still be opened. The
    // earlier status is put back, so a missing image does not look like a failed open.
    const uint32_t status = fd.status, os_errno = fd.os_errno;
    physical->record_image = fm_cache(fd, kImageNull);
    fd.status = status;
    fd.os_errno = os_errno;
  }
  if (!bind_and_attach(fd, file, directory, settings, level)) {
    // The file leaves the physical block's list first, because unregister_new_pfb frees the block
    // that holds the list.
    ut_remove_from_lst(file, &file->pfb_link, &physical->files);
    front_free(file);
    unregister_new_pfb(physical);
    return nullptr;
  }
  if (!(fd.options & fm_option::kJoinGroup)) file->options &= ~fm_option::kJoinGroup;
  link_into_scope(file, level);
  return file;
}

namespace {

// The master arb's current stream of a new lfb, or an internal error.
STRM* master_stream(lfb* file, const char* who) {
  STRM* stream = current_stream(file->master);
  if (!stream) sys_err("FMFI", __LINE__, "%s() - missing current stream", who);
  return stream;
}

// Counts a logical file once, however often it is opened. While an event point runs, event_depth
// is above 0 and opens are not counted; otherwise the event process's own use of the file would
// keep the count from reaching 0 and its end event from running.
void count_user(lfb* file) {
  pfb* physical = file->physical;
  if (physical->event_depth == 0 && !file->user_counted) {
    ++physical->users;
    file->user_counted = 1;
  }
}

// Runs the open event point of the file when the logical file asks for it
// and none is loaded yet; a file without event process is not tried again
// through this logical file.
void run_open_event(arb* access, lfb* file) {
  pfb* physical = file->physical;
  if (!(file->options & fm_option::kRunEventProcess) || physical->event_process) return;
  // The raised depth covers the whole hook call, so count_user ignores opens of this physical file
  // made from inside it.
  ++physical->event_depth;
  const bool loaded = file_event_hooks.run_open && file_event_hooks.run_open(access, file);
  --physical->event_depth;
  if (!loaded) file->options &= ~fm_option::kRunEventProcess;
}

}  // namespace

bool fm_activate(arb* access, STRM* stream) {
  // A stream without a driver or without an open routine fails with kFmNoDriver. The open event
  // runs after the state is set, so it meets an open stream, and a file without an event process
  // does not fail the call.
  const StreamOperation open = stream->vector ? stream->vector->fms_open : nullptr;
  if (!open) {
    access->status = kFmNoDriver;
    return false;
  }
  if (!open(access, stream)) return false;
  if (stream->state == kStrmNotOpened) stream->state = kStrmOpen;
  run_open_event(access, stream->file);
  return true;
}

bool fm__open(fdb& fd, uint32_t level) {
  fd.status = 0;
  adjust_restructure_copy(fd);
  // The stamp must be known before alloc_lfb runs: an unknown one counts as not given there, and a
  // difference from the open block's stamp would go unnoticed.
  if (disk_data_file(fd) && stamp_unknown(fd.stamp) && !fm_get_struct_date(fd)) return false;
  lfb* file = alloc_lfb(fd, level);
  if (!file) return false;
  STRM* stream = master_stream(file, "fm__open");
  if (!stream) return false;
  arb* access = file->master;
  // The stream of a joined file is open already; there is nothing to check, activate or count
  // again.
  if (stream->state != kStrmNotOpened) {
    file->options &= ~(fm_option::kDeferredOpen | fm_option::kMayNotExist);
    fd.arb = access;
    return true;
  }
  const pfb* physical = file->physical;
  // The STRUCT file is read only when the stamps differed in alloc_lfb. Files with an owner level,
  // files opened without structure checks and the old copy of a restructure skip this.
  if (disk_data_file(fd) && (file->options & fm_option::kStructMayDiffer) &&
      !(file->options & fm_option::kNoStructChecks) && !appl_is(fd.appl, "0DO") && physical->owner_level == 0) {
    fdb st;
    if (arb* check = open_struct_file(fd, level, st)) {
      const bool ok = fm_chk_struct(check);
      // The status is taken before the close, since check must not be used after it.
      const uint32_t status = check->status;
      fm_close_or_report(check, 0, "FMFI", __LINE__);
      if (!ok) {
        fd.status = status;
        free_lfb(file, false);
        return false;
      }
    } else if (!(file->options & fm_option::kDeferredOpen)) {
      fd.status = st.status == kFmFileNotFound ? kFmNoStructFile : st.status;
      fd.os_errno = st.os_errno;
      free_lfb(file, false);
      return false;
    }
  }
  // A deferred stream stays in kStrmNotOpened and the call still succeeds; fm_activate does the
  // driver's open later, for instance from fm_del_all.
  if (!(file->options & fm_option::kDeferredOpen) && !fm_activate(access, stream)) {
    fd.status = access->status;
    fd.os_errno = access->os_error;
    free_lfb(file, false);
    return false;
  }
  count_user(file);
  file->options &= ~(fm_option::kDeferredOpen | fm_option::kMayNotExist);
  fd.arb = access;
  return true;
}

namespace {

// Closes the stream through the driver (mode given) and frees the lfb.
void close_and_free(arb* access, STRM* stream, uint16_t mode, const char* who) {
  // The driver reads the mode from the access block, so it is set before the call. A failed close
  // is reported and the block is freed all the same; access and stream must not be used
  // afterwards.
  access->mode = mode;
  if (!stream->vector->fms_close || !stream->vector->fms_close(access, stream))
    sys_err("FMFI", __LINE__, "%s() - fms_close failed", who);
  if (!free_lfb(stream->file, (mode & arb_mode::kRemoveFile) != 0))
    sys_err("FMFI", __LINE__, "%s() - free_lfb failed", who);
}

// Creating a STRUCT file (directory kind 2).
bool create_struct_file(fdb& fd, uint32_t level) {
  uint32_t stamp[2] = {fd.stamp[0], fd.stamp[1]};
  // With an unknown stamp alloc_lfb cannot mark the file kStructMayDiffer. The caller's stamp is
  // put back at once, before the result is looked at, so a failure leaves fd unchanged in this
  // respect.
  fd.stamp[0] = fd.stamp[1] = 0xFFFFFFFF;
  lfb* file = alloc_lfb(fd, level);
  fd.stamp[0] = stamp[0];
  fd.stamp[1] = stamp[1];
  if (!file) return false;
  STRM* stream = master_stream(file, "fm__create");
  if (!stream) return false;
  pfb* physical = file->physical;
  // A new physical block got the unknown stamp from fd and now takes the real one; a block that
  // was open already keeps the stamp it has.
  if (stamp_unknown(physical->structure_stamp)) std::memcpy(physical->structure_stamp, stamp, 8);
  // The file has to stay open after the driver's create, because the structure is written or
  // checked through it. Whether the caller wants it open is decided further down from fd.options.
  file->options |= fm_option::kKeepOpen;
  arb* access = file->master;
  bool ok;
  if (!physical->opened) {
    ok = stream->vector->fms_create(access, stream);
    if (stream->state == kStrmNotOpened && ok) stream->state = kStrmOpen;
    if (ok && !(file->options & fm_option::kNoStructFile)) {
      // A STRUCT file that exists already is not rewritten: its structure is checked, and a match
      // counts as success. A file just made gets its records, and if that fails it is removed
      // again.
      if (access->status == kFmAlreadyCreated) {
        ok = fm_chk_struct(access);
      } else if (!create_struct(access)) {
        fd.status = access->status;
        fd.os_errno = access->os_error;
        close_and_free(access, stream, arb_mode::kRemoveFile, "fm__create");
        return false;
      }
    }
  } else {
    ok = fm_activate(access, stream) && fm_chk_struct(access);
  }
  fd.status = access->status;
  fd.os_errno = access->os_error;
  if (ok && (fd.options & fm_option::kKeepOpen)) {
    count_user(file);
    fd.arb = access;
    return true;
  }
  close_and_free(access, stream, 0, "fm__create");
  return ok;
}

}  // namespace

bool fm__create(fdb& fd, uint32_t level) {
  fd.status = 0;
  // The FILE design file made may be one looked for in vain before.
  if (fd.kind != kMemoryFile && std::memcmp(fd.name, "FILE    ", 8) == 0) front.struct_dates.forget_missing();
  adjust_restructure_copy(fd);
  if (fd.dir_kind == kDirStruct) return create_struct_file(fd, level);
  if ((fd.dir_kind == kDirData || fd.dir_kind == kDirNewdata) && fd.kind != kMemoryFile && !blank_name(fd) &&
      !(fd.options & (fm_option::kOwnerLevel | fm_option::kNoStructChecks))) {
    if (stamp_unknown(fd.stamp) && !fm_get_struct_date(fd)) return false;
    fdb st = struct_fdb_of(fd);
    // The STRUCT file comes first, so that a failure to make or match it stops the call before the
    // data file is created. Its description has no kKeepOpen, so it is closed again on return.
    if (!fm__create(st, level)) {
      fd.status = st.status;
      fd.os_errno = st.os_errno;
      return false;
    }
  }
  const uint32_t options = fd.options;
  const bool keep_open = (options & fm_option::kKeepOpen) != 0;
  // Without kKeepOpen the block is freed at the end of this call. It must therefore be a block of
  // its own and not a member of the caller's group, which would be freed in its place.
  if (!keep_open) fd.options &= ~fm_option::kJoinGroup;
  lfb* file = alloc_lfb(fd, level);
  // Restores the caller's options but keeps kTemporary, which alloc_lfb may have added for a blank
  // name.
  fd.options = options | (fd.options & fm_option::kTemporary);
  if (!file) return false;
  STRM* stream = master_stream(file, "fm__create");
  if (!stream) return false;
  arb* access = file->master;
  if (stream->state != kStrmNotOpened) {
    if (keep_open) fd.arb = access;
    else free_lfb(file, false);
    return true;
  }
  bool ok = true;
  // When another logical file has the physical file open, nothing is created: the stream is merely
  // activated if the caller keeps it, and otherwise the call succeeds without touching the driver.
  if (!file->physical->opened) ok = stream->vector->fms_create(access, stream);
  else if (keep_open) ok = fm_activate(access, stream);
  if (!ok) {
    fd.status = access->status;
    fd.os_errno = access->os_error;
    free_lfb(file, false);
    return false;
  }
  fd.status = access->status;  // 200160 when the file existed already
  if (keep_open) {
    if (stream->state == kStrmNotOpened) stream->state = kStrmOpen;
    run_open_event(access, file);
    count_user(file);
    fd.arb = access;
    return true;
  }
  file->options &= ~fm_option::kJoinGroup;
  free_lfb(file, false);
  return true;
}

bool fm__close(arb* access) {
  STRM* stream = current_stream(access);
  if (!stream) {
    // A close without a current stream counts as done: it returns true, with the status set when
    // there is an access block to hold it.
    if (access) access->status = kFmNoStream;
    return true;
  }
  lfb* file = stream->file;
  pfb* physical = file->physical;
  const bool logical_only = (access->mode & arb_mode::kCloseLogical) != 0;
  if (!logical_only && file->user_counted) {
    file->user_counted = 0;
    // With two counted users the first close takes the count to 1 and runs nothing; the second
    // takes it to 0 and runs the end event. That happens before the driver's close, while the file
    // can still be read.
    if (physical->users > 0 && --physical->users == 0 && physical->event_process) {
      ++physical->event_depth;
      if (file_event_hooks.run_close) file_event_hooks.run_close(access, physical);
      --physical->event_depth;
    }
  }
  const bool ok = stream->vector && stream->vector->fms_close && stream->vector->fms_close(access, stream);
  // A logical close ends here: the user count, the event process and the blocks stay as they are.
  if (logical_only) return ok;
  // The caller of a failed close reads its status from access.
  if (!ok) front.closing_failed = access->owner;
  free_lfb(file, (access->mode & arb_mode::kRemoveFile) != 0);
  front.closing_failed = nullptr;
  return ok;
}

bool fm__attach(arb* access, AttachRequest* request, uint32_t level) {
  if (!access || !request) return false;
  STRM* stream = current_stream(access);
  if (!stream) {
    access->status = kFmNoStream;
    return false;
  }
  lfb* file = stream->file;
  // The new access block is built from the one the caller passed, so that one is made master
  // before alloc_sarb runs.
  file->master = access;
  if (alloc_sarb(file, request, level)) return true;
  access->status = file->status;
  access->os_error = file->os_error;
  return false;
}

bool fm__scratch(fdb& fd) {
  fd.status = 0;
  adjust_restructure_copy(fd);
  const bool unchecked = (fd.options & fm_option::kScratchUnchecked) != 0;
  if (disk_data_file(fd) && !unchecked && stamp_unknown(fd.stamp) && !fm_get_struct_date(fd)) return false;
  const uint32_t options = fd.options;
  fd.options &= ~fm_option::kJoinGroup;
  // With kOwnerLevel the name belongs to the level in first_word, and the block is made at that
  // level; otherwise the current level is used.
  const uint32_t level = (options & fm_option::kOwnerLevel) ? fd.first_word : ctl.cur_level;
  lfb* file = alloc_lfb(fd, level);
  fd.options = options | (fd.options & fm_option::kTemporary);
  if (!file) return false;
  STRM* stream = master_stream(file, "fm__scratch");
  if (!stream) return false;
  arb* access = file->master;
  arb* struct_file = nullptr;
  if (disk_data_file(fd) && !(options & (fm_option::kOwnerLevel | fm_option::kNoStructChecks))) {
    fdb st;
    struct_file = open_struct_file(fd, 0, st);
    // An unchecked scratch goes on when the STRUCT file is missing or differs. A normal one stops
    // here, before the driver has removed anything.
    if (!struct_file && !unchecked) {
      fd.status = st.status;
      fd.os_errno = st.os_errno;
      free_lfb(file, false);
      return false;
    }
    if (struct_file && !unchecked && !fm_chk_struct(struct_file)) {
      fd.status = struct_file->status;
      fm_close_or_report(struct_file, 0, "FMFI", __LINE__);
      free_lfb(file, false);
      return false;
    }
  }
  const bool ok = stream->vector->fms_scratch && stream->vector->fms_scratch(access, stream);
  if (!ok) {
    fd.status = stream->vector->fms_scratch ? access->status : kFmNoDriver;
    fd.os_errno = access->os_error;
  }
  // The STRUCT file is removed once the data file is gone, or in any case for an unchecked
  // scratch. When the driver failed it is just closed, so the data file that remains keeps its
  // structure.
  if (struct_file)
    fm_close_or_report(struct_file, ok || unchecked ? arb_mode::kRemoveFile | arb_mode::kCloseAll : 0, "FMFI", __LINE__);
  free_lfb(file, false);
  return ok;
}

bool fm_del_all(arb* access) {
  STRM* stream = current_stream(access);
  if (!stream) {
    if (access) access->status = kFmNoStream;
    return false;
  }
  if (stream->state == kStrmNotOpened && !fm_activate(access, stream)) return false;
  if (stream->file->physical->organisation != kOrgKeyed) {
    access->status = kFmNotKeyed;
    return false;
  }
  // The deletion borrows the caller's access block. These fields are put back at the end on
  // success and on failure alike, while the status stays, since it tells the caller why records
  // were left.
  const uint8_t key_number = access->key_number;
  const uint16_t mode = access->mode;
  const uint16_t buffer_size = access->buffer_size;
  uint8_t* record = access->record;
  const fscb* scopes = access->owner->scopes;
  // A key range can be walked only through its own key, so the first scope's key is used when it
  // is a range; otherwise key 0 serves.
  access->key_number = first_scope_kind(scopes) == kScopeKindKeyRange ? first_scope_key(scopes) : 0;
  access->mode = arb_mode::kFirst;
  // Without a record buffer there is nowhere to copy to, so the reads only locate the record.
  const uint16_t locate = (mode & arb_mode::kLocate) || !record ? arb_mode::kLocate : 0;
  // Only the end of the records ends the deletion well: a record another
  // process holds, or a failed delete, leaves records behind, and the caller
  // must not take the file for empty.
  const bool started = record_calls.start(access);
  // An empty file cannot be started and answers kFmNotFound, which counts as emptied; the loop is
  // then not entered.
  bool emptied = started || access->status == kFmNotFound;
  while (started && emptied) {
    access->mode = static_cast<uint16_t>(arb_mode::kHold | locate);
    if (!record_calls.read_next(access)) {
      emptied = access->status == kFmNotFound;
      break;
    }
    access->mode = static_cast<uint16_t>(arb_mode::kDeleteAll | (mode & arb_mode::kLocate));
    if (!record_calls.del(access)) {
      sys_err("FMFI", __LINE__, "fm_del_all() - fms_del() failed");
      emptied = false;
    }
  }
  access->key_number = key_number;
  access->mode = mode;
  access->buffer_size = buffer_size;
  access->record = record;
  return emptied;
}

MemoryFileLoad fm_memory_load(fdb& fd, uint32_t level) {
  MemoryFileLoad load;
  // The function keeps a reference to fd and runs after this call has returned. Deferral is
  // switched off because the load writes its records into the file straight away.
  load.create = [&fd, level](uint32_t size_hint, uint32_t& status, uint32_t& os_error) -> arb* {
    fd.size_hint = size_hint;
    fd.options = (fd.options | fm_option::kKeepOpen) & ~fm_option::kDeferredOpen;
    if (fm__create(fd, level)) return fd.arb;
    status = fd.status;
    os_error = fd.os_errno;
    return nullptr;
  };
  return load;
}

// ---- the call wrappers

bool fm_open(fdb& fd, uint32_t level, uint32_t options, uint8_t access, uint8_t share) {
  // Replaces the whole option word: bits the caller set in fd beforehand are lost and must be
  // passed in options.
  fd.options = options;
  fd.access = access;
  fd.share = share;
  return fm__open(fd, level);
}

bool fm_create(fdb& fd, uint32_t level, uint32_t size_hint, uint32_t options, uint8_t access, uint8_t share) {
  fd.size_hint = size_hint;
  fd.options = options;
  fd.access = access;
  fd.share = share;
  return fm__create(fd, level);
}

bool fm_close(arb* access, uint16_t mode) {
  if (access) access->mode = mode;
  return fm__close(access);
}

// For callers that cannot act on a failed close. The module and line are the caller's own, so the
// report points there.
bool fm_close_or_report(arb* access, uint16_t mode, const char* module, int line) {
  if (fm_close(access, mode)) return true;
  sys_err(module, line, "fm_close() - close failed");
  return false;
}

bool fm_detach_or_report(arb* access, const char* module, int line) {
  if (fm_detach(access)) return true;
  sys_err(module, line, "fm_detach() - detach failed");
  return false;
}

arb* fm_attach(arb* access, AttachRequest* request, uint32_t level) {
  return fm__attach(access, request, level) ? request->result : nullptr;
}

arb* fm_attach_prefix(arb* access, uint8_t key_number, const uint8_t* prefix, uint16_t length, uint32_t level) {
  scb scope;
  scope.type = kScbKeyRange;
  scope.key_number = key_number;
  scope.flags = kRangePrefix;
  scope.low = prefix;
  scope.low_length = length;
  AttachRequest request;
  // A length of 0 passes no scope at all, which means the whole file. The descriptor lives on the
  // stack and is good for this one attach only.
  request.scopes = length ? &scope : nullptr;
  return fm_attach(access, &request, level);
}

bool fm_scratch(fdb& fd, uint32_t options) {
  fd.options = options;
  return fm__scratch(fd);
}

}  // namespace vorn
