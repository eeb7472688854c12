// The rollback journal: saving original images before writes, the commit,
// and putting a dead writer's change back (layout: rollback_journal.h).
#include "files/rollback_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "core/bytes.h"
#include "core/error_report.h"
#include "files/descriptor_cache.h"
#include "files/record_locks.h"
#include "platform/file_io.h"

namespace vorn {

namespace {

constexpr char kMagic[8] = {'V', 'O', 'R', 'N', 'J', 'N', 'L', '1'};
constexpr uint32_t kJournalHeader = 16;
constexpr uint32_t kEntryHead = 16;
constexpr uint8_t kEntryImage = 1;
constexpr uint8_t kEntrySize = 2;
constexpr int kFiles = 2;  // 0 the data file, 1 the index file
constexpr uint64_t kMaxFileSize = uint64_t{1} << 32;

struct Range {
  uint64_t begin, end;
};

// The resize zeroes the head, so its bytes 2 and 3 stay zero. The position is stored in halves:
// 4294967296 becomes 0 at 8 and 1 at 12.
void append_entry(std::vector<uint8_t>& out, uint8_t kind, int file, uint32_t length, uint64_t where) {
  const size_t at = out.size();
  out.resize(at + kEntryHead, 0);
  put_u8(out.data() + at, 0, kind);
  put_u8(out.data() + at, 1, static_cast<uint8_t>(file));
  put_u32(out.data() + at, 4, length);
  put_u32(out.data() + at, 8, static_cast<uint32_t>(where));
  put_u32(out.data() + at, 12, static_cast<uint32_t>(where >> 32));
}

bool covered(const std::vector<Range>& saved, uint64_t begin, uint64_t end) {
  return std::any_of(saved.begin(), saved.end(), [&](const Range& r) { return r.begin <= begin && end <= r.end; });
}

}  // namespace

struct RollbackJournal {
  int slot = -1;
  int guarded[kFiles] = {-1, -1};
  int depth = 0;
  // Also the offset of the next append; zero means the header has still to be written.
  uint64_t end = 0;  // bytes written to the journal in this change
  bool size_saved[kFiles] = {};
  uint64_t original_size[kFiles] = {};
  std::vector<Range> saved[kFiles];
  bool failed = false;  // a write could not be journaled

  void forget_change() {
    end = 0;
    failed = false;
    for (int f = 0; f < kFiles; ++f) {
      size_saved[f] = false;
      saved[f].clear();
    }
  }
};

namespace {

// Appends the entries that let the write of count bytes at offset to file
// be undone: the file's size (first time), its original bytes below that
// size (unless saved already in this change).
bool save_original(RollbackJournal* j, int file, uint64_t offset, uint64_t count) {
  std::vector<uint8_t> out;
  if (j->end == 0) {
    out.assign(kJournalHeader, 0);
    std::memcpy(out.data(), kMagic, sizeof kMagic);
  }
  uint64_t size = j->original_size[file];
  if (!j->size_saved[file]) {
    struct stat info {};
    if (fd_fstat(j->guarded[file], &info) != 0) return false;
    size = static_cast<uint64_t>(info.st_size);
    append_entry(out, kEntrySize, file, 0, size);
  }
  // The size before the change bounds the image, even once the file has grown. With a size of
  // 1000, a write of 200 bytes at 900 saves 900 to 1000, and a write at 1000 saves no image.
  const uint64_t end = std::min(offset + count, size);
  // An image that partly overlaps an earlier one may hold bytes this change already wrote. After 0
  // to 100 is saved, a write to 50 to 150 saves 50 to 150 as it now stands; restore writes that
  // back first, then the original 0 to 100 over it.
  const bool image = offset < end && !covered(j->saved[file], offset, end);
  if (image) {
    const uint32_t length = static_cast<uint32_t>(end - offset);
    append_entry(out, kEntryImage, file, length, offset);
    const size_t at = out.size();
    out.resize(at + length);
    if (fd_pread(j->guarded[file], out.data() + at, length, static_cast<off_t>(offset)) != static_cast<ssize_t>(length))
      return false;
  }
  if (out.empty()) return true;
  if (fd_pwrite(j->slot, out.data(), out.size(), static_cast<off_t>(j->end)) != static_cast<ssize_t>(out.size()))
    return false;
  // The state moves on only after the whole append succeeded; after a short write the next append
  // starts at the same offset, over the torn bytes.
  j->end += out.size();
  j->original_size[file] = size;
  j->size_saved[file] = true;
  if (image) j->saved[file].push_back(Range{offset, end});
  return true;
}

// Called for writes to the slots that journal_open put under guard. A refusal is remembered in
// failed, so journal_end puts back what was journaled even when asked to commit.
bool guard_write(void* context, int slot, off_t offset, size_t count) {
  RollbackJournal* j = static_cast<RollbackJournal*>(context);
  if (j->depth == 0) return true;  // no change under way: a recovery's own writes
  const int file = slot == j->guarded[0] ? 0 : 1;
  if (save_original(j, file, static_cast<uint64_t>(offset), count)) return true;
  j->failed = true;
  return false;
}

struct Entry {
  uint8_t kind;
  int file;
  uint32_t length;
  uint64_t where;
  size_t data;  // offset of the image in the journal's bytes
};

// The whole entries of a journal's bytes; a torn last entry ends the list.
std::vector<Entry> parse(const std::vector<uint8_t>& bytes) {
  std::vector<Entry> entries;
  if (bytes.size() < kJournalHeader || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return entries;
  size_t at = kJournalHeader;
  // A size entry at 16 ends at 32; an image of 100 bytes after it has its data at 48 and ends at
  // 148. A journal of 140 bytes therefore yields the size entry alone.
  while (at + kEntryHead <= bytes.size()) {
    const uint8_t* h = bytes.data() + at;
    Entry e{get_u8(h, 0), get_u8(h, 1), get_u32(h, 4),
            get_u32(h, 8) | (static_cast<uint64_t>(get_u32(h, 12)) << 32), at + kEntryHead};
    // Seeks of both files are 32-bit: an entry that reaches past them was
    // never written by a change.
    if ((e.kind != kEntryImage && e.kind != kEntrySize) || e.file >= kFiles || e.where + e.length > kMaxFileSize)
      break;
    if (e.data + e.length > bytes.size()) break;
    entries.push_back(e);
    at = e.data + e.length;
  }
  return entries;
}

bool restore(RollbackJournal* j, const std::vector<uint8_t>& bytes) {
  const std::vector<Entry> entries = parse(bytes);
  // Going backwards lets the oldest image of a byte win and cuts each file after its images are
  // written. The entries hold absolute positions, so a run broken off can be repeated from the
  // start.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const int slot = j->guarded[it->file];
    // The entry belongs to a file this caller has not opened; failing here keeps journal_roll_back
    // from emptying the journal while that file is unrestored.
    if (slot < 0) return false;
    if (it->kind == kEntryImage) {
      if (fd_pwrite(slot, bytes.data() + it->data, it->length, static_cast<off_t>(it->where)) !=
          static_cast<ssize_t>(it->length))
        return false;
    } else if (fd_ftruncate(slot, static_cast<off_t>(it->where)) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

RollbackJournal* journal_open(const char* path, int mode, int data_slot, int index_slot, bool read_only) {
  const int slot = fd_open(path, read_only ? O_RDONLY : O_RDWR | O_CREAT, mode);
  if (slot < 0) return nullptr;
  RollbackJournal* j = new (std::nothrow) RollbackJournal;
  if (!j) {
    fd_close(slot);
    errno = ENOMEM;
    return nullptr;
  }
  j->slot = slot;
  j->guarded[0] = data_slot;
  j->guarded[1] = index_slot;
  for (int slot_guarded : j->guarded)
    if (slot_guarded >= 0) fd_set_write_guard(slot_guarded, guard_write, j);
  return j;
}

// The guards hold a pointer to the journal, so they come off before it is deleted. The guarded
// slots themselves stay open.
void journal_close(RollbackJournal* journal) {
  if (!journal) return;
  for (int slot : journal->guarded)
    if (slot >= 0) fd_set_write_guard(slot, nullptr, nullptr);
  fd_close(journal->slot);
  delete journal;
}

bool journal_lock(RollbackJournal* journal, bool lock) { return !journal || lock_position(journal->slot, 0, lock, lock); }

bool journal_is_hot(const RollbackJournal* journal) {
  if (!journal || journal->depth > 0) return false;
  struct stat info {};
  return fd_fstat(journal->slot, &info) == 0 && info.st_size > 0;
}

bool journal_roll_back(RollbackJournal* journal) {
  struct stat info {};
  if (fd_fstat(journal->slot, &info) != 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
  const bool read = fd_pread(journal->slot, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  // The journal is cut last: a process killed before that leaves the entries in place for the next
  // recovery.
  if (!read || !restore(journal, bytes) || fd_ftruncate(journal->slot, 0) != 0) {
    sys_err("JNL.C", __LINE__, "journal_roll_back() - %s could not be put back", fd_slot_path(journal->slot));
    return false;
  }
  return true;
}

void journal_begin(RollbackJournal* journal) {
  // Only the outermost begin resets the state; a reset in a nested one would restart the appends
  // at offset 0, over entries still needed.
  if (journal->depth++ == 0) journal->forget_change();
}

bool journal_end(RollbackJournal* journal, bool commit) {
  // An inner end returns true without looking at commit; the outermost one decides. With depth 2,
  // the first end lowers it to 1 and leaves the entries alone.
  if (journal->depth == 0 || --journal->depth > 0) return true;
  const bool wrote = journal->end > 0;
  const bool failed = journal->failed;
  // What the decision needs is copied out before this clears it. The depth is already 0, so
  // guard_write lets the writes of a roll back pass unjournaled.
  journal->forget_change();
  if (!wrote) return true;
  if (commit && !failed) return fd_ftruncate(journal->slot, 0) == 0;
  return journal_roll_back(journal);
}

bool journal_in_change(const RollbackJournal* journal) { return journal->depth > 0; }

}  // namespace vorn
