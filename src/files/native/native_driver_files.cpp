// The native driver's file slots: physical-file entries and stream blocks,
// open, create, close, scratch, rename, existence and paths.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "core/error_report.h"
#include "core/file_paths.h"
#include "core/system_records.h"
#include "core/system_services.h"
#include "files/status/file_status.h"
#include "files/native/kept_files.h"
#include "files/native/native_driver_internal.h"
#include "platform/file_io.h"

namespace vorn {

namespace {

// The option bits as the driver reads them: the owner level in the first
// word makes the name a numbered one.
constexpr uint32_t kOptNumbered = fm_option::kOwnerLevel;
constexpr uint32_t kOptOpenAfterCreate = fm_option::kKeepOpen;
constexpr uint32_t kOptPreload = fm_option::kPreload;
constexpr uint32_t kOptNotRequired = fm_option::kMayNotExist;
constexpr uint32_t kOptDefer = fm_option::kDeferredOpen;

// Owns the entries: u_find_pfile appends one for a path not yet listed and u_free_pfile removes
// and deletes it. The blocks of the file layer hold bare pointers to them.
std::vector<u_pfile*> entries;

const lfb* file_of(const STRM* stream) { return stream->file; }
uint8_t dir_kind_of(const lfb* file) { return static_cast<uint8_t>(get_uint(file->lfn, kLfnRecord.field("directory_kind"))); }

// The system administration files ("0SA": users and their passwords, the
// system parameters) are made readable by their owner and group only.
int private_flag_of(const lfb* file) {
  return std::memcmp(file->lfn + kLfnRecord.field("application").offset, "0SA", 3) == 0 ? kBrfPrivate : 0;
}
// An open whose access byte asks only to read (1) never writes the file.
bool reads_only(const lfb* file) { return file->access == 1; }
// A file without a master accepts any arb as its master, so the complaints in u_open arise only
// when a different arb is named.
bool is_master(const arb* access, const lfb* file) { return file->master == nullptr || file->master == access; }

// A length of 0 stands for variable-length records. Open and create both take it from here, so the
// two agree.
int record_length_of(const pfb* physical) { return physical->variable_length ? 0 : physical->record_length; }
int open_flags_of(const pfb* physical) { return physical->organisation == kOrganisationKeyed ? 0 : kBrfNoIndexFile; }

bool exists(const std::string& path) {
  return path_exists(path.c_str());
}

// The stream's access, the pfb opened, the STRM ready for its first call.
bool activate_stream(arb* access, STRM* stream, u_pfile* entry) {
  u_strm* block = block_of(stream);
  // u_new_strm has already made the access when the file was open at that time. Making another
  // would overwrite the pointer and lose the first.
  if (!block->access && !make_access(access, block)) return false;
  stream->file->physical->opened = 1;
  stream->state = kStrmStartPending;
  set_position(access, block, block->access->cur_recno);
  ++entry->open_streams;
  return true;
}

}  // namespace

std::vector<u_pfile*>& native_entries() { return entries; }

// The logical file's own pointer, set by u_bind, comes first. Before u_bind and after u_unbind the
// physical file's pointer answers, so a file that is found but not bound still reaches its entry.
u_pfile* entry_of(const lfb* file) {
  if (file->driver_file_id) return static_cast<u_pfile*>(file->driver_file_id);
  return file->physical ? static_cast<u_pfile*>(file->physical->driver_file_id) : nullptr;
}

// Gives null as soon as a link is missing: no owner, no current stream, no file on the stream, or
// no entry behind the file.
u_pfile* entry_of_arb(const arb* access) {
  const STRM* stream = access->owner ? access->owner->current : nullptr;
  return stream && stream->file ? entry_of(stream->file) : nullptr;
}

// The arb gets a pointer into the block, not a copy, so it is valid only while the block lives;
// u_free_strm clears it. The number is stored as unsigned bits: -1 becomes 4294967295.
void set_position(arb* access, u_strm* block, int32_t recno) {
  block->position = static_cast<uint32_t>(recno);
  access->position = reinterpret_cast<uint8_t*>(&block->position);
  access->position_length = 4;
}

// The entry's file must be open and the block must have no access yet, because the old pointer is
// overwritten without being freed. On failure block->access stays null.
bool make_access(arb* access, u_strm* block) {
  uint16_t st = kBrfOk;
  block->access = brfaccess(&st, block->entry->file, 0);
  if (!block->access) {
    u_map_status(access, st);
    return false;
  }
  block->access->packed = true;
  return true;
}

// Affects every stream on the path, including those of other logical files that share the entry. A
// null physical is allowed and only skips resetting its opened mark.
void close_physical(u_pfile* entry, pfb* physical) {
  for (u_strm* s : entry->streams) {
    // The accesses go before the file, since brf_close refuses a file that still has one.
    if (s->access) brf_free_access(s->access);
    s->access = nullptr;
    s->hold_type = kNoHold;
    s->read_state = kNoPosition;
    s->stream->state = kStrmNotOpened;
  }
  // A keepable file is offered to the keeping first, together with its open arguments and format
  // proof. Only when it is not taken does brf_close run, so a kept handle is never closed here.
  if (!(entry->keepable &&
        keep_file(entry->file, entry->open_flags, entry->open_record_length, std::move(entry->format_proof))) &&
      !brf_close(entry->file))
    sys_err(kUnixio, __LINE__, "u_close() - %s still has accesses", entry->path);
  entry->file = nullptr;
  // The proof may have been moved from, so it is set to a known empty state before the entry is
  // opened again.
  entry->format_proof = {};
  entry->keepable = false;
  entry->open_streams = 0;
  if (physical) physical->opened = 0;
}

// ---- slots 0, 1, 9, 10: entries

bool u_bind(lfb* file, uint8_t*, uint8_t*) {
  // The pointer comes from the physical file, so u_find_pfile must have run before. The count of
  // users raised here later tells u_close whether it serves the last logical file.
  file->driver_file_id = file->physical->driver_file_id;
  if (u_pfile* entry = entry_of(file)) ++entry->users;
  return true;
}

// Builds the path from the name fields and looks it up among the entries. Logical files whose
// names lead to the same path thus share one entry and one open record file. Without a data_root
// the path starts from ctl.data_path.
bool u_find_pfile(lfb* file, const txt_desc*, const txt_desc* data_root, uint8_t* directory, uint8_t* settings) {
  const uint8_t* lfn = file->lfn;
  FileIdentity id;
  id.instance = (file->options & kOptNumbered) ? get_u32(lfn, kLfnRecord.field("first_word").offset) : 0;
  std::memcpy(id.owner, lfn + kLfnRecord.field("application").offset, 3);
  std::memcpy(id.version, lfn + kLfnRecord.field("version").offset, 2);
  std::memcpy(id.name, lfn + kLfnRecord.field("file_name").offset, 8);
  std::memcpy(id.database, lfn + kLfnRecord.field("database").offset, 3);
  std::memcpy(id.target_app, lfn + kLfnRecord.field("target_application").offset, 3);
  std::memcpy(id.target_ver, lfn + kLfnRecord.field("target_version").offset, 2);
  id.dir_kind = dir_kind_of(file);
  const txt_desc path = ss_fname(id, data_root ? *data_root : ctl.data_path, directory, settings);
  // The length must lie between 2 and 256, the size of the entry's path field. Anything else is
  // refused before an entry is made.
  if (path.len <= 1 || !path.text || path.len > sizeof(u_pfile::path)) {
    file->status = kFmOtherError;
    return false;
  }
  for (u_pfile* entry : entries) {
    if (std::strcmp(entry->path, path.text) == 0) {
      file->physical->driver_file_id = entry;
      return true;
    }
  }
  auto* entry = new u_pfile;
  // -1 marks a key number without a defined index. The format check replaces it for the keys the
  // file has.
  entry->index_numbers.fill(-1);
  entry->numbered = (file->options & kOptNumbered) ? 1 : 0;
  std::snprintf(entry->path, sizeof entry->path, "%s", path.text);
  entries.push_back(entry);
  file->physical->driver_file_id = entry;
  return true;
}

bool u_unbind(lfb* file) {
  // The entry is looked up before the pointer is cleared. The test for users above 0 keeps the
  // unsigned count from wrapping round to a huge number.
  if (u_pfile* entry = entry_of(file); entry && entry->users > 0) --entry->users;
  file->driver_file_id = nullptr;
  return true;
}

bool u_free_pfile(pfb* physical) {
  auto* entry = static_cast<u_pfile*>(physical->driver_file_id);
  physical->driver_file_id = nullptr;
  if (!entry) return true;
  // The counters are written out before the entry that holds them is deleted.
  write_statistics(entry);
  if (entry->file) close_physical(entry, physical);
  // Stream blocks can outlive the entry. With a null entry, u_free_strm knows there is no stream
  // list left to leave.
  for (u_strm* s : entry->streams) s->entry = nullptr;
  entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
  delete entry;
  return true;
}

// ---- slots 2 and 7: stream blocks

bool u_new_strm(arb* access, STRM* stream) {
  u_pfile* entry = entry_of(file_of(stream));
  if (!entry) {
    sys_err(kUnixio, __LINE__, "u_new_strm() - file has no entry");
    access->status = kFmOtherError;
    return false;
  }
  // The stream owns the block through driver_block until u_free_strm deletes it; the entry's list
  // only refers to it.
  auto* block = new u_strm;
  block->entry = entry;
  block->stream = stream;
  stream->driver_block = block;
  stream->driver_word = sizeof(u_strm);
  entry->streams.push_back(block);
  stream->state = kStrmNotOpened;
  // Another stream has already opened the file, so this one gets its access at once. It is not yet
  // counted in open_streams; activate_stream does that at its open.
  if (entry->file) {
    // On failure the block stays attached to the stream and the entry, and u_free_strm still has
    // to release it.
    if (!make_access(access, block)) return false;
    stream->state = kStrmStartPending;
    set_position(access, block, block->access->cur_recno);
  }
  return true;
}

bool u_free_strm(arb* access, STRM* stream) {
  u_strm* block = block_of(stream);
  if (!block) return true;
  if (u_pfile* entry = block->entry)
    entry->streams.erase(std::remove(entry->streams.begin(), entry->streams.end(), block), entry->streams.end());
  if (block->access) brf_free_access(block->access);
  // Only an arb that points into this very block is cleared; one already positioned on another
  // stream keeps its position. The test must come before the delete.
  if (access && access->position == reinterpret_cast<uint8_t*>(&block->position)) {
    access->position = nullptr;
    access->position_length = 0;
  }
  delete block;
  stream->driver_block = nullptr;
  return true;
}

// ---- slot 13: open

namespace {

// Closes a file the open or create does not keep; one that still has an
// access is reported (it stays open).
void close_unkept(brf_file* file, const char* routine) {
  if (!brf_close(file)) sys_err(kUnixio, __LINE__, "%s() - %s still has accesses", routine, file->path);
}

// A root its user may read but not write (a read-only root, or a system
// file 0640 for its group) still serves the opens that only read: those fall
// back to reading alone. When even that is refused, the message says so.
// An open that only reads takes the file a like open kept, and lets its own
// be kept in turn; any other open lets a kept file of the path go first.
brf_file* open_for(uint16_t* status, const lfb* file, u_pfile* entry) {
  const char* path = entry->path;
  const int flags = open_flags_of(file->physical);
  const uint32_t length = record_length_of(file->physical);
  // These values are what close_physical later passes to keep_file, so they are recorded before
  // the open is tried. A failed open takes keepable back.
  entry->keepable = reads_only(file);
  entry->open_flags = flags;
  entry->open_record_length = length;
  entry->format_proof = {};
  if (entry->keepable) {
    if (brf_file* kept = take_kept_file(path, flags, length, &entry->format_proof)) {
      *status = kBrfOk;
      return kept;
    }
  } else {
    let_go_kept_file(path);
  }
  brf_file* opened =
      reads_only(file) ? brf_open_to_read(status, path, flags | kBrfReads, length) : brf_open(status, path, flags, length);
  // Only a refusal is reported here. Other failures are left to u_open, which may accept them when
  // the file is not required.
  if (!opened && *status == kBrfDenied)
    sys_err(kUnixio, __LINE__, "u_open() - %s: %s refused", path, reads_only(file) ? "reading" : "reading and writing");
  if (!opened) entry->keepable = false;
  return opened;
}

}  // namespace

bool u_open(arb* access, STRM* stream) {
  lfb* file = stream->file;
  u_pfile* entry = entry_of(file);
  u_strm* block = block_of(stream);
  if (!entry || !block) {
    sys_err(kUnixio, __LINE__, "u_open() - stream without entry");
    access->status = kFmOtherError;
    return false;
  }
  ++entry->opens;
  const uint32_t options = file->options;
  // Both bits count for one open only. The local copy still serves this call, while a later call
  // on the same file opens it in earnest.
  file->options &= ~(kOptDefer | kOptNotRequired);
  // With the file already open through another stream, the open and the format check are skipped
  // and only this stream is activated.
  if (!entry->file) {
    // A deferred open succeeds with nothing opened, and the stream keeps its not-opened state. The
    // non-master case is reported but does not fail.
    if (options & kOptDefer) {
      if (!is_master(access, file)) sys_err(kUnixio, __LINE__, "u_open() - defer requested for non-master STRM");
      return true;
    }
    uint16_t st = kBrfOk;
    entry->file = open_for(&st, file, entry);
    if (!entry->file) {
      if (options & kOptNotRequired) {
        if (!is_master(access, file)) sys_err(kUnixio, __LINE__, "u_open() - 'not required' for non-master STRM");
        return true;
      }
      u_map_status(access, st);
      return false;
    }
    const std::string_view owner = field_text(file->lfn, kLfnRecord.field("application"));
    // Files outside the data directory, and those of a system application, may be upgraded at
    // open. For example, a kDirData file whose application mc_is_sys_ap does not accept is checked
    // with upgrade false.
    const bool upgrade = mc_is_sys_ap(owner) || dir_kind_of(file) != kDirData;
    if (uint16_t cst = u_chk_format(entry, file, upgrade, !reads_only(file))) {
      // A file that fails the check must not stay in the entry: the next open would find it there
      // and skip the check.
      close_unkept(entry->file, "u_open");
      entry->file = nullptr;
      entry->keepable = false;
      u_map_status(access, cst);
      return false;
    }
  }
  if (!activate_stream(access, stream, entry)) return false;
  if ((options & kOptPreload) == kOptPreload) {
    brf_preload(block->access);
    block->preloaded = !block->access->preload.empty();
  }
  return true;
}

// ---- slot 3: create

bool u_create(arb* access, STRM* stream) {
  lfb* file = stream->file;
  pfb* physical = file->physical;
  u_pfile* entry = entry_of(file);
  if (!entry) {
    access->status = kFmOtherError;
    return false;
  }
  const int flags = kBrfCreate | open_flags_of(physical) | private_flag_of(file);
  const uint32_t length = record_length_of(physical);
  // The name is worked out in a copy, because claiming a number changes it. The entry keeps its
  // old path unless a file is really made.
  char path[sizeof entry->path];
  std::snprintf(path, sizeof path, "%s", entry->path);
  const bool numbered = entry->numbered && dir_kind_of(file) != kDirSess;
  if (numbered) ss_cut_tail8(path, entry->path);
  let_go_kept_file(path);

  // A numbered name is claimed new (the layer counts the number up past
  // names that exist); any other name is opened, creating what is missing.
  auto attempt = [&](uint16_t* st) {
    return numbered ? brf_create_numbered(st, path, sizeof path, flags, length) : brf_open(st, path, flags, length);
  };
  uint16_t st = kBrfOk;
  brf_file* made = attempt(&st);
  // The first failure is taken as a missing directory: the directories are made and the create is
  // tried once more. kBrfUnavailable is excluded, as new directories would not help it.
  if (!made && st != kBrfUnavailable) {
    if (!ss_mkpath(path)) {
      access->status = kFmNoDirectories;
      return false;
    }
    made = attempt(&st);
  }
  if (!made) {
    u_map_status(access, st);
    return false;
  }
  // With a file in hand, kBrfNoFile means it was missing and has just been made, giving status 0.
  // Otherwise it existed, and the create returns true with kFmAlreadyCreated.
  access->status = st == kBrfNoFile ? 0 : kFmAlreadyCreated;
  std::snprintf(entry->path, sizeof entry->path, "%s", path);
  // The number is claimed and now part of the path, so a further create on this entry uses that
  // name instead of counting up again.
  entry->numbered = 0;
  if (entry->file) {
    // Another stream had the file open already: the new handle goes.
    close_unkept(made, "u_create");
  } else {
    entry->file = made;
    entry->format_proof = {};
    if (uint16_t cst = u_chk_format(entry, file, true)) {
      close_unkept(entry->file, "u_create");
      entry->file = nullptr;
      u_map_status(access, cst);
      return false;
    }
  }
  if (!(file->options & kOptOpenAfterCreate)) {
    // When the caller does not want the file open it is closed again, but not while a stream has
    // the physical file opened.
    if (!physical->opened) {
      close_unkept(entry->file, "u_create");
      entry->file = nullptr;
    }
    return true;
  }
  const uint32_t status = access->status;
  if (!activate_stream(access, stream, entry)) return false;
  file->options &= ~(kOptDefer | kOptNotRequired);
  access->status = status;
  return true;
}

// ---- slot 4: close

bool u_close(arb* access, STRM* stream) {
  pfb* physical = stream->file->physical;
  u_pfile* entry = entry_of(stream->file);
  if (!entry) return true;
  u_strm* block = block_of(stream);
  if (entry->file) {
    // With two users and no mode bits, the close is logical and the file stays open; with one user
    // it closes physically unless kCloseLogical is set. kCloseAll closes it physically in both
    // cases.
    const bool last_user = entry->users <= 1;
    if ((access->mode & arb_mode::kCloseAll) || (last_user && !(access->mode & arb_mode::kCloseLogical))) {
      close_physical(entry, physical);
    } else {
      // A logical close gives up the record lock and the hold but leaves the access in place for
      // the next open of this stream.
      if (block && block->access) brf_unlock_rec(block->access);
      if (block) block->hold_type = kNoHold;
      if (entry->open_streams > 0) --entry->open_streams;
    }
  }
  // After a logical close physical->opened is still set, so the removal is left out while others
  // use the file.
  if ((access->mode & arb_mode::kRemoveFile) && !physical->opened) return u_scratch(access, stream);
  return true;
}

// ---- slot 20: scratch

bool u_scratch(arb* access, STRM* stream) {
  u_pfile* entry = entry_of(stream->file);
  if (!entry) {
    access->status = kFmOtherError;
    return false;
  }
  if (entry->file) {
    access->status = kFmScratchOpen;
    return false;
  }
  const std::string base = entry->path;
  let_go_kept_file(base.c_str());
  // The index goes first and may be missing, since not every file has one. If it cannot be removed
  // the routine stops here, with the data file untouched.
  if (remove_file((base + ".key").c_str()) != 0) {
    const OsError err = last_os_error();
    if (err.kind != OsErrorKind::no_such_file) {
      access->os_error = static_cast<uint32_t>(err.number);
      access->status = err.kind == OsErrorKind::access_denied ? kFmDenied : kFmOtherError;
      return false;
    }
  }
  remove_file((base + ".jnl").c_str());  // empty unless the file is open somewhere
  remove_file((base + ".lck").c_str());  // the change page: sizes and a queue, nothing of the records
  if (remove_file((base + ".dat").c_str()) != 0) {
    const OsError err = last_os_error();
    // A missing data file is no failure: the result is true, and only the status tells the caller
    // that nothing was there.
    if (err.kind == OsErrorKind::no_such_file) {
      access->status = kFmFileNotFound;
      return true;
    }
    access->os_error = static_cast<uint32_t>(err.number);
    access->status = err.kind == OsErrorKind::access_denied ? kFmDenied : kFmOtherError;
    return false;
  }
  access->status = 0;
  return true;
}

// ---- slot 18: rename

namespace {

// Both files of a refused rename say why: 200330 when the names lie on
// different devices (the caller copies the records instead).
bool rename_refused(lfb* target, lfb* source, OsError err) {
  uint32_t status = kFmOtherError;
  if (err.kind == OsErrorKind::across_devices) status = kFmRenameAcrossDevices;
  else if (err.kind == OsErrorKind::no_such_file) status = kFmFileNotFound;
  else if (err.kind == OsErrorKind::access_denied || err.kind == OsErrorKind::not_permitted) status = kFmDenied;
  target->status = source->status = status;
  target->os_error = source->os_error = static_cast<uint32_t>(err.number);
  return false;
}

}  // namespace

bool u_rename(lfb* target, lfb* source, uint32_t) {
  const u_pfile* to = entry_of(target);
  const u_pfile* from = entry_of(source);
  if (!to || !from) return false;
  // Handles kept for either path are let go first, so that no later open is given a file under a
  // name it no longer has.
  let_go_kept_file(from->path);
  let_go_kept_file(to->path);
  const std::string from_key = std::string(from->path) + ".key", to_key = std::string(to->path) + ".key";
  const bool had_key = exists(from_key);
  // The index is renamed before the data. A failure here leaves both files under the old name,
  // with nothing to undo.
  if (had_key && rename_path(from_key.c_str(), to_key.c_str()) != 0) return rename_refused(target, source, last_os_error());
  if (rename_path((std::string(from->path) + ".dat").c_str(), (std::string(to->path) + ".dat").c_str()) == 0) {
    remove_file((std::string(from->path) + ".jnl").c_str());  // the files under the new name make their own
    remove_file((std::string(from->path) + ".lck").c_str());
    return true;
  }
  // The error is fetched before the index is moved back, because those calls could replace it.
  const OsError err = last_os_error();
  // Undoes the index rename so that index and data share a name again. If that fails the index is
  // removed rather than left under the target's name; the format check can build indexes anew from
  // the records.
  if (had_key && rename_path(to_key.c_str(), from_key.c_str()) != 0) remove_file(to_key.c_str());
  return rename_refused(target, source, err);
}

// ---- slots 11, 12, 17: existence and paths

bool u_exists(arb* access, STRM* stream) {
  const u_pfile* entry = entry_of(stream->file);
  // An open file answers without a look at the disk. Otherwise the .dat file alone decides; a lone
  // index file does not count.
  if (entry && (entry->file || exists(std::string(entry->path) + ".dat"))) return true;
  access->status = kFmFileNotFound;
  return false;
}

bool u_get_path(arb*, STRM* copy) {
  const u_pfile* entry = copy->file ? entry_of(copy->file) : nullptr;
  if (!entry) {
    copy->driver_word = 0;
    copy->driver_block = nullptr;
    return false;
  }
  // Here driver_block carries the path text, not a stream block, so block_of must not be used on
  // this copy. The text belongs to the entry: it ends with it and changes when u_create claims a
  // numbered name.
  copy->driver_word = static_cast<uint16_t>(std::strlen(entry->path));
  copy->driver_block = const_cast<char*>(entry->path);
  return true;
}

bool u_copy_path(lfb* file, uint8_t* directory) {
  const u_pfile* entry = entry_of(file);
  if (!entry || !directory) return false;
  const FieldLayout& field = kSysdir.field("path");
  std::memset(directory + field.offset, 0, field.length);
  // The terminator is copied too, so a path of 10 characters takes 11 bytes. The field's length
  // caps the copy, which keeps the neighbouring fields of the record intact.
  std::memcpy(directory + field.offset, entry->path, std::min<size_t>(std::strlen(entry->path) + 1, field.length));
  return true;
}

}  // namespace vorn
