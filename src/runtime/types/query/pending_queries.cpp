// The pending-query file and the copies of pending session files into a
// child's level and through a suspend stream.
#include "runtime/types/query/pending_queries.h"

#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/object_handles.h"
#include "core/system_files.h"
#include "files/front/file_copies.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/status/file_status.h"
#include "runtime/process/runtime_start.h"
#include "runtime/types/query/open_elements.h"
#include "runtime/types/query/query_session_files.h"

namespace vorn {

namespace {

constexpr const char* kModule = "QP";
constexpr uint32_t kPendSizeHint = 50, kPendCreate = 2;
constexpr uint8_t kFullAccess = 15;
// The largest record qp_pend_write can take from a stream; it also fits the 16-bit length the read
// calls use.
constexpr uint16_t kRecordMax = 32767;

// The file's access blocks are kept by handle and with the run of the
// runtime that made them: a released block or one of an earlier run (whose
// files went with its end) is never touched again.
struct PendingFile {
  uint32_t start = 0;  // the run of the runtime that made it
  uint32_t file = 0;
  uint32_t view = 0;  // the second access block: walks while the first one writes
};

PendingFile& pending() {
  static PendingFile f;
  return f;
}

// The segments and the key are static because the descriptor is given pointers to them and is used
// after the return. The level comes first in the key, so the sessions of one level lie together
// and can be walked from its 4 bytes alone.
void describe_pending_file(fdb& fd) {
  static std::array<key_seg, 3> segs{};
  static kdb key{};
  kd_set_seg(segs[0], 1, pending_record::kLevel, 4, kSegBinary, '+');
  kd_set_seg(segs[1], 2, pending_record::kApplication, 3, kSegChars, '+');
  kd_set_seg(segs[2], 3, pending_record::kName, 8, kSegChars, '+');
  kd_init(key, 0, '+', 0, segs.data(), static_cast<uint8_t>(segs.size()));
  fd_init(fd, kMemoryFile, pending_record::kSize, 0, &key, 1);
  fd_name_work(fd, "QP", "PN", kDirData);
}

bool of_this_run() { return pending().start == pi_start_count(); }
arb* existing_file() { return of_this_run() ? oh_get<arb>(pending().file, HandleKind::access_block) : nullptr; }
arb* existing_view() { return of_this_run() ? oh_get<arb>(pending().view, HandleKind::access_block) : nullptr; }

// The file, made on first need.
arb* pending_file() {
  // Both access blocks are needed: if either no longer resolves, the file is made anew. The result
  // of the creation is not used, because it is also false when only the open-element file failed,
  // which does not keep this file from working.
  if (!existing_file() || !existing_view()) qp_create_pend();
  return existing_file();
}

bool copy_records(arb* source, arb* dest, const char* failure) {
  return copy_all_records(source, dest, failure, kModule);
}

// The source position reported is this helper's own, so the failure text is what tells one
// caller's error from another's.
bool close_or_report(arb* file, uint16_t mode, const char* failure) {
  if (fm_close(file, mode)) return true;
  err_report(file->status, failure, kModule, __LINE__);
  return false;
}

// qp_copy_suspend: the session file of source as the same file of level.
bool copy_session_file(const SessionIdentity& source, uint32_t level) {
  fdb from = session_file_of(source);
  if (!fm_open(from, ctl.cur_level, kSessionOpen, kFullAccess, kFullAccess)) {
    err_report(from.status, "can't open source session file", kModule, __LINE__);
    return false;
  }
  // The copied descriptor still carries the source's access block and level. Both are replaced
  // before the create, so that it makes a file of the new level.
  fdb to = from;
  to.first_word = level;
  to.arb = nullptr;
  if (!fm_create(to, level, 0, kSessionCreate, kFullAccess, kFullAccess)) {
    err_report(to.status, "can't open dest suspend file", kModule, __LINE__);
    (void)close_or_report(from.arb, 0, "can't close src suspend");
    return false;
  }
  // A child that has the file already keeps it as it is.
  const bool copied = to.status == kFmAlreadyCreated || copy_records(from.arb, to.arb, "can't copy suspend");
  // Both closes run even after a failed copy, since their results are stored first and only then
  // combined. Joining the calls directly with && would leave a file open after the first failure.
  const bool closed_from = close_or_report(from.arb, 0, "can't close src suspend");
  const bool closed_to = close_or_report(to.arb, 0, "can't close dst suspend");
  return copied && closed_from && closed_to;
}

// One query file of old_level copied to new_level; a file old_level does
// not have is no failure.
template <typename Describe>
void copy_query_file(Describe describe, uint32_t new_level, uint32_t old_level) {
  SysFileDesc from, to;
  if (!describe(from.fd, KeyArray(from.keys), SegArray(from.segs), old_level) ||
      !describe(to.fd, KeyArray(to.keys), SegArray(to.segs), new_level))
    return;
  if (!fm_open(from.fd, ctl.cur_level, 0, kFullAccess, kFullAccess)) {
    if (from.fd.status != kFmFileNotFound) err_report(from.fd.status, "can't open query file", kModule, __LINE__);
    return;
  }
  if (fm_create(to.fd, new_level, 0, fm_option::kKeepOpen, kFullAccess, kFullAccess)) {
    // fm_create also succeeds when the file is already there. The child's own file then keeps its
    // contents, but it has been opened and still has to be closed.
    if (to.fd.status != kFmAlreadyCreated) (void)copy_records(from.fd.arb, to.fd.arb, "can't copy query file");
    (void)close_or_report(to.fd.arb, 0, "can't close query file");
  } else {
    err_report(to.fd.status, "can't create query file", kModule, __LINE__);
  }
  (void)close_or_report(from.fd.arb, 0, "can't close query file");
}

// The list must end with its marker record, so running out of records is an error here: an absent
// status is reported as kFmNotFound and not taken as a normal end.
bool read_record(arb* stream, std::vector<uint8_t>& buffer, uint16_t* length) {
  if (read_next_into(stream, buffer.data(), static_cast<uint16_t>(buffer.size()), length)) return true;
  err_report(fm_absent(stream->status) ? kFmNotFound : stream->status, "pending list not whole", kModule, __LINE__);
  return false;
}

// One session file of the stream, recreated at the level and pending.
bool load_session_file(arb* stream, const uint8_t* identity, uint32_t level) {
  SessionIdentity id{};
  std::memcpy(id.data(), identity, id.size());
  // The identity in the stream carries the level it was saved from. Putting in the new level
  // before the file is named makes both the session file and its pending record belong to the
  // level being restored.
  put_u32(id.data(), pending_record::kLevel, level);
  fdb fd = session_file_of(id);
  if (!fm_load_file(fd, stream, level)) {
    err_report(fd.status, "can't load session file", kModule, __LINE__);
    return false;
  }
  // The query becomes pending only after its file is loaded and closed, so a failed load leaves no
  // pending record behind.
  if (!close_or_report(fd.arb, 0, "can't close session file")) return false;
  return add_pending_query(id);
}

}  // namespace

bool qp_create_pend() {
  PendingFile& f = pending();
  f = PendingFile{};
  fdb fd;
  describe_pending_file(fd);
  if (!fm_create(fd, ctl.sys_level, kPendSizeHint, kPendCreate | fm_option::kKeepOpen, kFullAccess, 0)) {
    err_report(fd.status, "can't create pending file", kModule, __LINE__);
    return false;
  }
  AttachRequest attach;
  // A second access block on the same file has its own position, so a walk through the view is not
  // moved by reads, writes and deletes through the first.
  arb* view = fm_attach(fd.arb, &attach, ctl.sys_level);
  if (!view) {
    err_report(fd.arb->status, "pend attach failed", kModule, __LINE__);
    (void)fm_close(fd.arb, arb_mode::kRemoveFile);
    return false;
  }
  // The state is filled in only when both access blocks exist; until then it stays reset, and the
  // look-ups find no file.
  f.start = pi_start_count();
  f.file = oh_register(HandleKind::access_block, fd.arb, ctl.sys_level);
  f.view = oh_register(HandleKind::access_block, view, ctl.sys_level, f.file);
  // The open-element file is made along with this one, but one already open in this run is kept
  // with its records.
  const bool open_made = qp_create_open();
  return f.file && f.view && open_made;
}

void qp_end_pend() {
  arb* view = existing_view();
  arb* file = existing_file();
  // The view is detached before the file it is attached to is closed and removed.
  if (view && !fm_detach(view)) err_report(view->status, "pend detach failed", kModule, __LINE__);
  if (file && !fm_close(file, arb_mode::kRemoveFile))
    err_report(file->status, "can't close pending file", kModule, __LINE__);
  if (of_this_run()) oh_release(pending().file);
  pending() = PendingFile{};
  qp_end_open();
}

bool add_pending_query(const SessionIdentity& session) {
  arb* file = pending_file();
  if (!file) return false;
  // A duplicate key means the session is pending already, so adding it twice succeeds and leaves
  // one record.
  if (write_from(file, session.data(), pending_record::kSize) || file->status == kFmDuplicateKey) return true;
  err_report(file->status, "can't write pending", kModule, __LINE__);
  return false;
}

bool is_pending_query(const SessionIdentity& session) {
  arb* file = existing_file();
  if (!file) return false;
  // The read uses the buffer both as the key and as the place for the record found, so it works on
  // a copy of the caller's identity.
  SessionIdentity record = session;
  return read_by_record_key(file, 0, record.data(), pending_record::kSize);
}

bool remove_pending_query(const SessionIdentity& session) {
  arb* file = existing_file();
  if (!file) return false;
  SessionIdentity record = session;
  // Holding the record readies it for fm_del, which is given no key. A session that is not pending
  // gives false here without a report.
  if (!read_by_record_key(file, 0, record.data(), pending_record::kSize, arb_mode::kHold)) return false;
  file->mode = 0;
  if (fm_del(file)) return true;
  err_report(file->status, "can't delete pend record", kModule, __LINE__);
  return false;
}

std::vector<SessionIdentity> pending_queries_of(uint32_t level) {
  std::vector<SessionIdentity> out;
  arb* view = existing_view();
  if (!view) return out;
  uint8_t key[4];
  put_u32(key, 0, level);
  if (!start_at(view, 0, key, sizeof key)) {
    if (!fm_absent(view->status)) err_report(view->status, "can't start pend", kModule, __LINE__);
    return out;
  }
  SessionIdentity record{};
  uint16_t length = 0;
  // Reading on from the first record of the level, the walk stops at the first one of another: for
  // level 7, records of 7, 7 and 9 give two sessions.
  while (read_next_into(view, record.data(), pending_record::kSize, &length) &&
         get_u32(record.data(), pending_record::kLevel) == level)
    out.push_back(record);
  return out;
}

void qp_del_pend(uint32_t level) {
  // The loop runs over a finished list and not over the file, so deleting does not upset it.
  for (const SessionIdentity& session : pending_queries_of(level)) (void)remove_pending_query(session);
}

void qp_add_pend(uint32_t new_level, uint32_t old_level) {
  // Source and destination would be the same files.
  if (new_level == old_level) return;
  bool first = true;
  for (const SessionIdentity& session : pending_queries_of(old_level)) {
    // A session whose file could not be copied is not made pending at the new level, as its record
    // would name no file.
    if (!copy_session_file(session, new_level)) continue;
    // The four query files belong to the level and not to a session, so they are copied once, with
    // the first session that succeeds. With no session copied, none of them is.
    if (first) {
      copy_query_file(fd_qparm, new_level, old_level);
      copy_query_file(fd_qsort, new_level, old_level);
      copy_query_file(fd_qslct, new_level, old_level);
      copy_query_file(fd_qtag, new_level, old_level);
      first = false;
    }
    SessionIdentity copy = session;
    put_u32(copy.data(), pending_record::kLevel, new_level);
    if (!add_pending_query(copy)) err_report(kFmOtherError, "can't add pend", kModule, __LINE__);
  }
}

// Writes, for each session, its identity record followed by its saved file, and a one-byte record
// at the end. qp_pend_write depends on this order. A level with nothing pending still writes the
// end record, so the reader can tell an empty list from a broken one.
bool qp_pend_path(arb* stream, uint32_t level) {
  for (const SessionIdentity& session : pending_queries_of(level)) {
    fdb fd = session_file_of(session);
    if (!fm_open(fd, ctl.cur_level, kSessionOpen, kFullAccess, kFullAccess)) {
      err_report(fd.status, "can't open source session file", kModule, __LINE__);
      continue;  // gone: its pending record names nothing to carry
    }
    bool written = write_from(stream, session.data(), pending_record::kSize);
    if (!written) err_report(stream->status, "can't write pend path", kModule, __LINE__);
    if (written) {
      fm_save_file(stream, fd.arb);
      written = stream->status == 0;
      if (!written) err_report(stream->status, "can't write pend path", kModule, __LINE__);
    }
    (void)close_or_report(fd.arb, 0, "can't close session file");
    if (!written) return false;
  }
  const uint8_t end = pending_record::kEndOfList;
  if (write_from(stream, &end, 1)) return true;
  err_report(stream->status, "can't write pend path", kModule, __LINE__);
  return false;
}

bool qp_pend_write(arb* stream, uint32_t level) {
  std::vector<uint8_t> buffer(kRecordMax);
  uint16_t length = 0;
  while (read_record(stream, buffer, &length)) {
    // The length alone tells the one-byte end record from an identity, which is
    // pending_record::kSize bytes long.
    if (length == 1 && buffer[0] == pending_record::kEndOfList) return true;
    // Only what qp_pend_path writes is taken: a stream that names another
    // kind of file (a temporary one would be gone at its close and leave
    // its pending record naming nothing) is refused whole.
    SessionIdentity id{};
    // The copy is made only at the exact size. With any other length the length test below refuses
    // the record before the zeroed identity is looked at.
    if (length == pending_record::kSize) std::memcpy(id.data(), buffer.data(), id.size());
    if (length != pending_record::kSize || !is_session_identity(id)) {
      err_report(kFmOtherError, "can't write pend", kModule, __LINE__);
      return false;
    }
    // Loading takes the saved file's records from the stream, which leaves it at the next identity
    // or the end record. Sessions loaded before a failure stay in place and pending.
    if (!load_session_file(stream, buffer.data(), level)) return false;
  }
  // Reached only when read_record has failed and reported it, before any end record was seen.
  return false;
}

}  // namespace vorn
