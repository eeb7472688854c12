// Replacing a file by its restructured copy (fm_replace_file).
//
// The old file is never missing while the copy takes its place. Its
// physical files first move aside, under a name of their own in the same
// place (same driver, same directory entry, so the same device):
//
//   1. old  -> aside        (a rename: nothing is copied, nothing can be lost)
//   2. copy -> old          (a rename; when the driver answers 200330, the
//                            names lie on different devices: the copy's
//                            records are written into a new file under the
//                            old name, and the copy is removed after)
//   3. aside removed
//
// When step 2 fails in any way, what it made under the old name is removed
// and the aside moves back: the old file is there and readable as before,
// and the status says why. Only when that move back fails too does the
// old file stay under the aside name (reported as "Bad restore", with the
// aside's directory entry kept so that it can still be opened).
//
// Aside name: "~" and 7 hexadecimal digits (the low 16 bits of the process
// id, then a counter), which no dictionary file name takes; a name that
// exists already is passed over. A file with a SYSDIR entry lends the
// entry to the aside name for the length of the replace: the entry decides
// the driver and the place of a file.
//
// The file's own SYSDIR entry is put back as it was read before the
// replace; its STRUCT file is not touched (a restructure replaces it
// next, by a second replace of the two STRUCT files).
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/bytes.h"
#include "core/error_report.h"
#include "files/driver_interface/driver_vector.h"
#include "files/front/file_copies.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/front/front_blocks.h"
#include "files/front/front_internal.h"
#include "files/front/record_operations.h"
#include "platform/host_info.h"

namespace vorn {

namespace {

constexpr uint8_t kDropCopy = 1;
constexpr int kAsideAttempts = 16;
constexpr uint32_t kSysdirName = 8;

using LfnIdentity = std::array<uint8_t, 4 + kFdbIdentitySize>;

// The identity of a description laid out as a LFN record holds it.
LfnIdentity lfn_identity(const fdb& fd) {
  LfnIdentity lfn{};
  fd_identity(fd, std::span<uint8_t, kFdbIdentitySize>(lfn.data() + 4, kFdbIdentitySize));
  return lfn;
}

bool read_entry(const fdb& fd, uint8_t* entry, uint16_t extra_mode = 0) {
  if (!front.sysdir) return false;
  uint8_t key[kSysdirKeyLength];
  directory_key(lfn_identity(fd).data(), key);
  return read_by_key(front.sysdir, 0, key, sizeof key, entry, kSysdirSize, extra_mode);
}

// Deletes the SYSDIR entry of fd when it has one.
void delete_entry(const fdb& fd) {
  uint8_t entry[kSysdirSize];
  if (!read_entry(fd, entry, arb_mode::kHold)) return;
  front.sysdir->mode = 0;
  if (!fm_del(front.sysdir)) err_report(front.sysdir->status, "Bad sysdir ", "FMFI", __LINE__);
}

// A logical file of fd for the length of the replace, at the level of its
// first word and in no group; null with the status in fd.
lfb* hold_file(fdb& fd) {
  const uint32_t options = fd.options;
  fd.options &= ~fm_option::kJoinGroup;
  lfb* file = alloc_lfb(fd, fd.first_word);
  fd.options = options;
  return file;
}

void let_go(lfb*& file) {
  if (file) free_lfb(file, false);
  file = nullptr;
}

// Renames the physical files of source to the names of target.
bool rename_files(lfb* target, lfb* source) {
  target->status = source->status = 0;
  front.struct_dates.forget_missing();  // the name given may be a design file's looked for in vain
  const fms_vector* vector = target->physical->vector;
  return vector && vector->fms_rename && vector->fms_rename(target, source, 0);
}

// Why a rename failed: 200330 (the names lie on different devices) from
// either file, else the first status a file got, else a system error.
uint32_t rename_status(const lfb* target, const lfb* source) {
  if (target->status == kFmRenameAcrossDevices || source->status == kFmRenameAcrossDevices)
    return kFmRenameAcrossDevices;
  if (source->status) return source->status;
  return target->status ? target->status : kFmOtherError;
}

// A rename moves files only between names of one native driver: a memory
// file has no files to move, and two drivers do not share a place.
bool can_rename(const lfb* target, const lfb* source) {
  return target->physical->vector == source->physical->vector && target->physical->kind == kStorageDisk &&
         source->physical->kind == kStorageDisk;
}

bool exists(lfb* file) {
  STRM* stream = current_stream(file->master);
  return stream && stream->vector && stream->vector->fms_exists && stream->vector->fms_exists(file->master, stream);
}

// The name the old file moves aside to: its description under a free
// name, with the old entry lent to it.
class Aside {
 public:
  Aside(const fdb& old, const uint8_t* entry) : entry_(entry) {
    fd_ = old;
    fd_.arb = nullptr;
    fd_.options = (old.options | fm_option::kNoDirectory | fm_option::kNoStructChecks) &
                  ~(fm_option::kJoinGroup | fm_option::kRunEventProcess);
  }
  Aside(const Aside&) = delete;
  Aside& operator=(const Aside&) = delete;
  ~Aside() { let_go(file_); }

  // Finds a free name and holds it; false with the status in status.
  bool claim(uint32_t& status) {
    static uint32_t counter = 0;
    for (int attempt = 0; attempt < kAsideAttempts; ++attempt) {
      char name[9];
      std::snprintf(name, sizeof name, "~%04X%03X", current_process_id() & 0xFFFF, counter++ & 0xFFF);
      std::memcpy(fd_.name, name, 8);
      uint8_t taken[kSysdirSize];
      if (read_entry(fd_, taken)) continue;
      if (entry_ && !lend_entry(status)) return false;
      file_ = hold_file(fd_);
      if (!file_) {
        status = fd_.status;
        forget_entry();
        return false;
      }
      if (!exists(file_)) return true;
      let_go(file_);
      forget_entry();
    }
    status = kFmAlreadyCreated;
    return false;
  }
  // The aside's logical file, taken again when it was let go.
  lfb* hold() {
    if (!file_) file_ = hold_file(fd_);
    return file_;
  }
  // The aside's files are the old file's data: removed only once the copy
  // took the old name.
  void remove() {
    let_go(file_);
    fd_.options |= fm_option::kScratchUnchecked;
    if (!fm__scratch(fd_)) err_report(fd_.status, "Bad scratch", "FMFI", __LINE__);
    forget_entry();
  }
  void release() { let_go(file_); }
  // After a failed move back the entry stays: it is the way to the data.
  void keep_entry() { lent_ = false; }
  void forget_entry() {
    if (lent_) delete_entry(fd_);
    lent_ = false;
  }

 private:
  bool lend_entry(uint32_t& status) {
    uint8_t entry[kSysdirSize];
    std::memcpy(entry, entry_, sizeof entry);
    std::memcpy(entry + kSysdirName, fd_.name, 8);
    if (!write_from(front.sysdir, entry, sizeof entry)) {
      status = front.sysdir->status;
      return false;
    }
    lent_ = true;
    return true;
  }

  fdb fd_;
  const uint8_t* entry_;
  lfb* file_ = nullptr;
  bool lent_ = false;
};

// The copy's records written into a new file under the old name (the
// names lie on different devices, or the drivers differ). The new file has
// the old file's identity and kind and the copy's structure; it builds no
// STRUCT file, since the old one is still there and the caller replaces it.
// On failure what was made is removed.
bool copy_into_place(const fdb& old, fdb& copy, uint32_t& status) {
  fdb target = copy;
  copy_identity(target, old);
  target.kind = old.kind;
  target.arb = nullptr;
  target.options = copy.options | fm_option::kNoStructChecks;
  fdb source = copy;  // the copy opens it with options of its own
  source.arb = nullptr;
  if (fm_copy_records(target, source)) return true;
  status = target.status ? target.status : source.status;
  if (!status) status = kFmOtherError;
  target.options |= fm_option::kScratchUnchecked;
  if (!fm__scratch(target) && target.status != kFmFileNotFound)
    err_report(target.status, "Bad scratch", "FMFI", __LINE__);
  return false;
}

// Removes the copy's files (its directory entry stays: it is the caller's).
bool scratch_copy(fdb& copy) {
  const uint32_t options = copy.options;
  copy.options |= fm_option::kScratchUnchecked;
  const bool scratched = fm__scratch(copy) || copy.status == kFmFileNotFound;
  copy.options = options;
  return scratched;
}

// The old file's aside moves back to its name.
bool move_back(fdb& old, Aside& aside) {
  lfb* from = aside.hold();
  lfb* file = from ? hold_file(old) : nullptr;
  const bool moved = file && rename_files(file, from);
  if (!moved) {
    err_report(file ? rename_status(file, from) : kFmOtherError, "Bad restore", "FMFI", __LINE__);
    aside.keep_entry();
  }
  let_go(file);
  aside.release();
  return moved;
}

// The file's own entry, as it was before the replace, written back.
bool restore_entry(fdb& old, const uint8_t* kept) {
  uint8_t entry[kSysdirSize];
  if (!read_entry(old, entry, arb_mode::kHold)) {
    if (old.options & fm_option::kNoDirectory) return true;
    old.status = kFmNoDirectoryEntry;
    return false;
  }
  if (rewrite_from(front.sysdir, kept, kSysdirSize)) return true;
  old.status = front.sysdir->status;
  return false;
}

// Moves the old file aside; false with the status in old when it stays.
bool move_aside(fdb& old, lfb* old_file, Aside& aside) {
  uint32_t status = 0;
  if (!aside.claim(status)) {
    old.status = status;
    return false;
  }
  if (can_rename(aside.hold(), old_file) && rename_files(aside.hold(), old_file)) return true;
  old.status = can_rename(aside.hold(), old_file) ? rename_status(aside.hold(), old_file) : kFmNoDriver;
  aside.release();
  aside.forget_entry();
  return false;
}

bool put_in_place(fdb& old, fdb& copy, lfb*& old_file, lfb*& copy_file, const uint8_t* entry) {
  if (old_file->physical->kind != kStorageDisk) {
    // A memory file has no files to move aside: it could not be kept.
    old.status = kFmNoDriver;
    return false;
  }
  if (old_file->physical->opened) {
    old.status = kFmScratchOpen;
    return false;
  }
  // An old file that is not there (a replace cut short before) has
  // nothing to keep.
  std::optional<Aside> aside;
  if (exists(old_file) && !move_aside(old, old_file, aside.emplace(old, entry))) return false;
  uint32_t status = 0;
  bool placed = can_rename(old_file, copy_file) && rename_files(old_file, copy_file);
  if (!placed) {
    status = can_rename(old_file, copy_file) ? rename_status(old_file, copy_file) : kFmRenameAcrossDevices;
    if (status == kFmRenameAcrossDevices) {
      // Every logical file goes first: the copy makes its own, the one
      // under the old name with the copy's structure.
      let_go(old_file);
      let_go(copy_file);
      if (aside) aside->release();
      placed = copy_into_place(old, copy, status);
      if (placed && !scratch_copy(copy)) err_report(copy.status, "Bad scratch", "FMFI", __LINE__);
    }
  }
  if (!placed) {
    copy.status = status;
    let_go(old_file);
    if (aside && move_back(old, *aside)) aside->forget_entry();
    return false;
  }
  if (aside) aside->remove();
  return true;
}

}  // namespace

bool fm_replace_file(fdb& old, fdb& copy, uint8_t mode) {
  old.status = copy.status = 0;
  lfb* old_file = hold_file(old);
  if (!old_file) return false;
  lfb* copy_file = hold_file(copy);
  if (!copy_file) {
    let_go(old_file);
    return false;
  }
  uint8_t entry[kSysdirSize];
  const bool has_entry = old.dir_kind == kDirData && read_entry(old, entry);
  if (old.dir_kind == kDirData && !has_entry && !(old.options & fm_option::kNoDirectory)) {
    old.status = kFmNoDirectoryEntry;
    let_go(copy_file);
    let_go(old_file);
    return false;
  }
  if (mode == kDropCopy) {
    let_go(copy_file);
    let_go(old_file);
    // The files go before the entry: the entry says where they are.
    if (!scratch_copy(copy)) return false;
    if (copy.dir_kind == kDirData) delete_entry(copy);
    return true;
  }
  const bool placed = put_in_place(old, copy, old_file, copy_file, has_entry ? entry : nullptr);
  let_go(copy_file);
  let_go(old_file);
  if (!placed) return false;
  return !has_entry || restore_entry(old, entry);
}

}  // namespace vorn
