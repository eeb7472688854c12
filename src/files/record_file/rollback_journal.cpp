// The rollback journal: saving original images before writes, the commit,
// putting a dead writer's change back, and the change number readers check
// (layout: rollback_journal.h).
#include "files/record_file/rollback_journal.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstring>
#include <new>
#include <vector>

#include "core/bytes.h"
#include "core/error_report.h"
#include "files/record_file/change_page.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/descriptors/record_locks.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/mapped_file.h"
#include "platform/write_faults.h"

namespace vorn {

namespace {

constexpr char kMagic[8] = {'V', 'O', 'R', 'N', 'J', 'N', 'L', '2'};
constexpr char kMagicOne[8] = {'V', 'O', 'R', 'N', 'J', 'N', 'L', '1'};
constexpr uint32_t kJournalHeader = 16;
constexpr uint32_t kNumberAt = 8;
constexpr uint32_t kEntryHead = 32;
constexpr uint32_t kEntryHeadOne = 16;  // the previous layout's heads
constexpr uint32_t kCheckedHead = 24;   // the head bytes entry_check covers
constexpr uint8_t kEntryImage = 1;
constexpr uint8_t kEntrySize = 2;
constexpr int kFiles = 2;  // 0 the data file, 1 the index file
constexpr uint64_t kMaxFileSize = uint64_t{1} << 32;
constexpr size_t kHeaderPage = 4096;  // the journal's first page, mapped

struct Range {
  uint64_t begin, end;
};

// A write the change announced (journal_will_write).
struct Announced {
  int file;
  Range range;
};

// A 64-bit check of an entry: its head's first 24 bytes, then its image.
uint64_t entry_check(const uint8_t* head, const uint8_t* bytes, size_t count) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  auto mix = [&h](uint64_t word) {
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  };
  for (uint32_t at = 0; at < kCheckedHead; at += 8) mix(get_u64(head, at));
  size_t at = 0;
  for (; at + 8 <= count; at += 8) mix(get_u64(bytes, at));
  uint64_t tail = 0;
  for (size_t i = 0; at + i < count; ++i) tail |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
  mix(tail ^ (count << 56));
  return h;
}

// Appends an entry's head; its check is filled by seal_entry once its bytes
// follow.
void append_entry(std::vector<uint8_t>& out, uint8_t kind, int file, uint32_t length, uint64_t where,
                  uint64_t number) {
  const size_t at = out.size();
  out.resize(at + kEntryHead, 0);
  put_u8(out.data() + at, 0, kind);
  put_u8(out.data() + at, 1, static_cast<uint8_t>(file));
  put_u32(out.data() + at, 4, length);
  put_u64(out.data() + at, 8, where);
  put_u64(out.data() + at, 16, number);
}

void seal_entry(std::vector<uint8_t>& out, size_t at) {
  uint8_t* head = out.data() + at;
  put_u64(head, kCheckedHead, entry_check(head, head + kEntryHead, get_u32(head, 4)));
}

// The number a new header starts at: even, never 0 (what a writer of the
// previous layout leaves at the number's place: its header is the magic and
// zeros), and taken from the clock, so that a header written again after
// such a writer's change does not repeat a number a process saw before it
// (a reader without the lock, or a writer that knows the files' sizes
// since that number, would take the files for unchanged).
uint64_t first_number() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return (static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) << 1) | 2;
}

bool covered(const std::vector<Range>& saved, uint64_t begin, uint64_t end) {
  return std::any_of(saved.begin(), saved.end(), [&](const Range& r) { return r.begin <= begin && end <= r.end; });
}

}  // namespace

struct RollbackJournal {
  int slot = -1;
  int guarded[kFiles] = {-1, -1};
  bool read_only = false;
  ChangePage* page = nullptr;  // shared with the other writers, when it can be
  MappedRegion header;  // the first page (for stores too, in a writer)
  int depth = 0;
  uint64_t number = 0;  // the change under way (odd), once it wrote
  uint64_t end = 0;     // where the next entry goes; 0: nothing written yet
  bool size_saved[kFiles] = {};
  uint64_t original_size[kFiles] = {};
  std::vector<Range> saved[kFiles];
  bool failed = false;  // a write could not be journaled
  std::vector<Announced> announced;  // saved with the next entries written
  // The entries of one journal write, kept from one write to the next: a
  // batch of rewrites journals a record's image in every change.
  std::vector<uint8_t> entries;
  bool recovering = false;  // journal_roll_back is writing the images back
  // The change number when this process last learnt the guarded files'
  // sizes (journal_learn_changes); kNeverSeen: not yet.
  uint64_t seen = kNeverSeen;
  static constexpr uint64_t kNeverSeen = ~uint64_t{0};

  void forget_change() {
    end = 0;
    failed = false;
    for (int f = 0; f < kFiles; ++f) {
      size_saved[f] = false;
      saved[f].clear();
    }
    announced.clear();
  }
};

namespace {

enum class Layout { none, current, previous };

// The journal's first bytes: Layout::current with its change number when
// they are this layout's header.
Layout read_header(const RollbackJournal* j, uint64_t* number) {
  *number = 0;
  uint8_t head[kJournalHeader];
  const ByteCount got = fd_pread(j->slot, head, sizeof head, 0);
  if (got <= 0) return Layout::none;
  if (got == static_cast<ByteCount>(sizeof head) && std::memcmp(head, kMagic, sizeof kMagic) == 0) {
    *number = get_u64(head, kNumberAt);
    return Layout::current;
  }
  return Layout::previous;  // the previous layout, or bytes no change left whole: hot
}

// The change number through the mapping, when the mapped header holds this
// layout's magic (a writer of the previous layout may have written its own
// over it). False when the mapping cannot tell.
bool load_mapped_number(const RollbackJournal* j, uint64_t* number) {
  static_assert(sizeof kMagic == 8 && kNumberAt == 8);
  uint64_t head[2];
  if (!j->header.base || !mapped_load_u64s(j->header.base, head, 2) || std::memcmp(&head[0], kMagic, sizeof kMagic) != 0)
    return false;
  *number = head[1];
  return true;
}

// The journal's layout and change number, from its first bytes.
Layout read_state(const RollbackJournal* j, uint64_t* number) {
  if (load_mapped_number(j, number)) return Layout::current;
  return read_header(j, number);
}

// Maps the first page once the journal has this layout's header.
void map_header(RollbackJournal* j) {
  if (j->header.base) return;
  uint64_t number = 0;
  if (read_header(j, &number) != Layout::current) return;
  if (!fd_mapping_suits(j->slot)) return;
  const int handle = fd_handle(j->slot);
  if (handle >= 0) j->header = map_shared(handle, kHeaderPage, !j->read_only);
}

// Stores the change number: through the mapping as one atomic store (a
// write as far as the tests' failure point goes), else with pwrite.
bool store_number(RollbackJournal* j, uint64_t number) {
  if (j->header.base) {
    write_fault_point();
    __atomic_store_n(reinterpret_cast<uint64_t*>(j->header.base + kNumberAt), number, __ATOMIC_RELEASE);
    // A release store orders what came before it; an odd number must also
    // be seen before the writes that follow it, or a reader could take
    // half-changed pages under a number that still looks even.
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    return true;
  }
  uint8_t bytes[8];
  put_u64(bytes, 0, number);
  return fd_pwrite(j->slot, bytes, sizeof bytes, kNumberAt) == static_cast<ByteCount>(sizeof bytes);
}

// Writes this layout's header with the number given over whatever the
// journal holds, keeping no entries.
bool write_header(RollbackJournal* j, uint64_t number) {
  uint8_t head[kJournalHeader];
  std::memcpy(head, kMagic, sizeof kMagic);
  put_u64(head, kNumberAt, number);
  if (fd_pwrite(j->slot, head, sizeof head, 0) != static_cast<ByteCount>(sizeof head)) return false;
  if (fd_ftruncate(j->slot, kJournalHeader) != 0) return false;
  map_header(j);
  return true;
}

// The first write of a change: the number goes odd, entries start after the
// header.
bool start_change(RollbackJournal* j) {
  uint64_t number = 0;
  switch (read_state(j, &number)) {
    case Layout::current: break;
    case Layout::none:
    case Layout::previous:
      // No header of this layout yet (a journal never written, or one a
      // copy of the previous layout left empty).
      number = first_number();
      if (!write_header(j, number)) return false;
      break;
  }
  j->number = (number | 1) + ((number & 1) ? 2 : 0);
  if (!store_number(j, j->number)) return false;
  j->end = kJournalHeader;
  return true;
}

// Appends to out the entries that let the write of count bytes at offset to
// file be undone: the file's size (first time), its original bytes below
// that size (unless saved already in this change). They count as saved at
// once: a journal write that fails fails the change, which writes nothing
// more (guard_write).
bool add_entries(RollbackJournal* j, std::vector<uint8_t>& out, int file, uint64_t offset, uint64_t count) {
  if (!j->size_saved[file]) {
    uint64_t size = 0;
    // The writer lock keeps other writers out, and what this process knew
    // of the sizes was forgotten when another's change moved the number
    // (journal_learn_changes, when the lock was taken).
    if (!fd_exact_size(j->guarded[file], &size)) {
      FileInfo info;
      if (fd_info(j->guarded[file], &info) != 0) return false;
      size = static_cast<uint64_t>(info.size);
    }
    const size_t head = out.size();
    append_entry(out, kEntrySize, file, 0, size, j->number);
    seal_entry(out, head);
    j->original_size[file] = size;
    j->size_saved[file] = true;
  }
  const uint64_t end = std::min(offset + count, j->original_size[file]);
  if (offset >= end || covered(j->saved[file], offset, end)) return true;
  const uint32_t length = static_cast<uint32_t>(end - offset);
  const size_t head = out.size();
  append_entry(out, kEntryImage, file, length, offset, j->number);
  out.resize(head + kEntryHead + length);
  if (fd_pread(j->guarded[file], out.data() + head + kEntryHead, length, static_cast<FileOffset>(offset)) !=
      static_cast<ByteCount>(length))
    return false;
  seal_entry(out, head);
  j->saved[file].push_back(Range{offset, end});
  return true;
}

// Writes the entries the write of count bytes at offset to file needs, with
// those of the writes announced to follow (journal_will_write), in one
// journal write.
bool save_original(RollbackJournal* j, int file, uint64_t offset, uint64_t count) {
  if (j->end == 0 && !start_change(j)) return false;
  std::vector<uint8_t>& out = j->entries;
  out.clear();
  if (!add_entries(j, out, file, offset, count)) return false;
  for (const Announced& w : j->announced)
    if (!add_entries(j, out, w.file, w.range.begin, w.range.end - w.range.begin)) return false;
  j->announced.clear();
  if (out.empty()) return true;
  if (fd_pwrite(j->slot, out.data(), out.size(), static_cast<FileOffset>(j->end)) != static_cast<ByteCount>(out.size()))
    return false;
  j->end += out.size();
  return true;
}

bool guard_write(void* context, int slot, FileOffset offset, size_t count) {
  RollbackJournal* j = static_cast<RollbackJournal*>(context);
  // Outside a change only a recovery writes: any other write would not move
  // the change number, and a reader without the lock would take what it
  // saw half written for an answer.
  // (A journal open only for reading guards files the system lets no one
  // write through these descriptors.)
  assert(j->depth > 0 || j->recovering || j->read_only);
  if (j->depth == 0) return true;
  if (j->failed) return false;  // the change is put back; nothing more is written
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

bool sound_entry(const Entry& e, size_t journal_size) {
  // Seeks of both files are 32-bit: an entry that reaches past them was
  // never written by a change.
  return (e.kind == kEntryImage || e.kind == kEntrySize) && e.file < kFiles && e.where + e.length <= kMaxFileSize &&
         e.data + e.length <= journal_size;
}

// The entries of the change numbered number; the first entry of another
// change, or whose check fails, ends them.
std::vector<Entry> parse(const std::vector<uint8_t>& bytes, uint64_t number) {
  std::vector<Entry> entries;
  size_t at = kJournalHeader;
  while (at + kEntryHead <= bytes.size()) {
    const uint8_t* h = bytes.data() + at;
    const Entry e{get_u8(h, 0), get_u8(h, 1), get_u32(h, 4), get_u64(h, 8), at + kEntryHead};
    if (!sound_entry(e, bytes.size()) || get_u64(h, 16) != number ||
        get_u64(h, kCheckedHead) != entry_check(h, bytes.data() + e.data, e.length))
      break;
    entries.push_back(e);
    at = e.data + e.length;
  }
  return entries;
}

// The previous layout's entries: appended, so a torn last one ends them.
std::vector<Entry> parse_previous(const std::vector<uint8_t>& bytes) {
  std::vector<Entry> entries;
  if (bytes.size() < kJournalHeader || std::memcmp(bytes.data(), kMagicOne, sizeof kMagicOne) != 0) return entries;
  size_t at = kJournalHeader;
  while (at + kEntryHeadOne <= bytes.size()) {
    const uint8_t* h = bytes.data() + at;
    const Entry e{get_u8(h, 0), get_u8(h, 1), get_u32(h, 4),
                  get_u32(h, 8) | (static_cast<uint64_t>(get_u32(h, 12)) << 32), at + kEntryHeadOne};
    if (!sound_entry(e, bytes.size())) break;
    entries.push_back(e);
    at = e.data + e.length;
  }
  return entries;
}

bool restore(RollbackJournal* j, const std::vector<uint8_t>& bytes, const std::vector<Entry>& entries) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const int slot = j->guarded[it->file];
    if (slot < 0) return false;
    if (it->kind == kEntryImage) {
      if (fd_pwrite(slot, bytes.data() + it->data, it->length, static_cast<FileOffset>(it->where)) !=
          static_cast<ByteCount>(it->length))
        return false;
    } else if (fd_ftruncate(slot, static_cast<FileOffset>(it->where)) != 0) {
      return false;
    }
  }
  return true;
}

// The slot of the writer lock: the index file's for a keyed file, the
// journal's own without an index.
int writer_lock_slot(const RollbackJournal* j) { return j->guarded[1] >= 0 ? j->guarded[1] : j->slot; }

// Before the commit numbered number: the files' sizes to the change page,
// when this process knows each exactly. Not when the journal is about to be
// cut back (the page would name its size before the cut).
void publish_sizes(RollbackJournal* j, uint64_t number, bool journal_cut) {
  if (!j->page || journal_cut) return;
  ChangeSizes sizes;
  const bool exact = fd_exact_size(j->guarded[0], &sizes.data) &&
                     (j->guarded[1] < 0 || fd_exact_size(j->guarded[1], &sizes.index)) &&
                     fd_exact_size(j->slot, &sizes.journal);
  if (exact) change_page_publish(j->page, number, sizes);
}

// The sizes the change numbered number left, when its writer wrote them to
// the change page.
bool learn_published_sizes(RollbackJournal* j, uint64_t number) {
  ChangeSizes sizes;
  if (!j->page || !change_page_sizes(j->page, number, &sizes)) return false;
  fd_learn_exact_size(j->guarded[0], sizes.data);
  if (j->guarded[1] >= 0) fd_learn_exact_size(j->guarded[1], sizes.index);
  fd_learn_exact_size(j->slot, sizes.journal);
  return true;
}

}  // namespace

RollbackJournal* journal_open(const char* path, int mode, int data_slot, int index_slot, bool read_only,
                              const char* page_path) {
  const int slot = fd_open(path, read_only ? OpenMode::read : OpenMode::read_write | OpenMode::create, mode);
  if (slot < 0) return nullptr;
  RollbackJournal* j = new (std::nothrow) RollbackJournal;
  if (!j) {
    fd_close(slot);
    set_last_os_error(OsErrorKind::no_memory);
    return nullptr;
  }
  j->slot = slot;
  j->read_only = read_only;
  j->guarded[0] = data_slot;
  j->guarded[1] = index_slot;
  for (int slot_guarded : j->guarded)
    if (slot_guarded >= 0) fd_set_write_guard(slot_guarded, guard_write, j);
  // Every write to these files is made by a writer holding the writer lock,
  // who forgets the sizes it knew when another process changed the files
  // since (journal_learn_changes): the writes may go through the mappings.
  if (!read_only) {
    fd_allow_mapped_writes(slot, true);
    for (int slot_guarded : j->guarded) fd_allow_mapped_writes(slot_guarded, true);
    if (page_path && data_slot >= 0) j->page = change_page_open(page_path, mode);
    if (j->page) fd_set_lock_queue(writer_lock_slot(j), change_page_queue(j->page));
  }
  map_header(j);
  return j;
}

void journal_close(RollbackJournal* journal) {
  if (!journal) return;
  for (int slot : journal->guarded) {
    fd_set_write_guard(slot, nullptr, nullptr);
    fd_allow_mapped_writes(slot, false);
  }
  if (journal->page) fd_set_lock_queue(writer_lock_slot(journal), nullptr);
  change_page_close(journal->page);
  unmap(journal->header);
  fd_close(journal->slot);
  delete journal;
}

bool journal_lock(RollbackJournal* journal, bool lock) { return !journal || lock_position(journal->slot, 0, lock, lock); }

bool journal_is_hot(const RollbackJournal* journal) {
  if (!journal || journal->depth > 0) return false;
  uint64_t number = 0;
  switch (read_state(journal, &number)) {
    case Layout::none: return false;
    case Layout::current: return (number & 1) != 0;
    case Layout::previous: return true;
  }
  return false;
}

bool journal_settled(const RollbackJournal* journal) {
  uint64_t number = 0;
  return journal && journal->depth == 0 && read_state(journal, &number) == Layout::current && (number & 1) == 0;
}

bool journal_roll_back(RollbackJournal* journal) {
  // The dead writer grew and cut the files as it went: nothing this process
  // knew of their sizes holds.
  fd_forget_size(journal->slot);
  for (int slot : journal->guarded) fd_forget_size(slot);
  uint64_t number = 0;
  const Layout layout = read_state(journal, &number);
  FileInfo info;
  if (fd_info(journal->slot, &info) != 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(info.size));
  bool done = fd_pread(journal->slot, bytes.data(), bytes.size(), 0) == static_cast<ByteCount>(bytes.size());
  journal->recovering = true;
  if (done && layout == Layout::current) {
    done = restore(journal, bytes, parse(bytes, number)) && ((number & 1) == 0 || store_number(journal, number + 1));
  } else if (done) {
    done = restore(journal, bytes, parse_previous(bytes)) && write_header(journal, first_number());
  }
  journal->recovering = false;
  if (!done) {
    sys_err("JNL.C", __LINE__, "journal_roll_back() - %s could not be put back", fd_slot_path(journal->slot));
    return false;
  }
  return true;
}

void journal_begin(RollbackJournal* journal) {
  if (journal->depth++ == 0) journal->forget_change();
}

// The guarded files' times show the change just committed or put back.
void stamp_guarded(const RollbackJournal* journal) {
  for (int slot : journal->guarded) fd_stamp_changes(slot);
}

bool journal_end(RollbackJournal* journal, bool commit) {
  if (journal->depth == 0 || --journal->depth > 0) return true;
  const uint64_t written = journal->end;
  const bool failed = journal->failed;
  journal->forget_change();
  if (written == 0) return true;
  if (!commit || failed) {
    const bool put_back = journal_roll_back(journal);
    stamp_guarded(journal);
    return put_back;
  }
  publish_sizes(journal, journal->number + 1, written > kJournalKept);
  if (!store_number(journal, journal->number + 1)) return false;
  stamp_guarded(journal);
  journal->seen = journal->number + 1;  // the sizes this process knows are its own change's
  // A journal a large change grew is not kept at that size. The change is
  // in the files whether or not the cut succeeds (the next commit cuts
  // again), so a failed cut is only reported.
  if (written > kJournalKept && fd_ftruncate(journal->slot, kJournalHeader) != 0)
    sys_err("JNL.C", __LINE__, "journal_end() - %s could not be cut back: %s", fd_slot_path(journal->slot),
            os_error_text(last_os_error()));
  return true;
}

bool journal_in_change(const RollbackJournal* journal) { return journal->depth > 0; }

void journal_will_write(RollbackJournal* journal, int slot, uint64_t offset, uint64_t count) {
  if (!journal || journal->depth == 0 || slot < 0) return;
  for (int file = 0; file < kFiles; ++file)
    if (slot == journal->guarded[file]) journal->announced.push_back(Announced{file, Range{offset, offset + count}});
}

void journal_prepare(RollbackJournal* journal) {
  if (!journal || journal->header.base || journal->depth > 0) return;
  uint64_t number = 0;
  if (!journal->read_only && read_state(journal, &number) == Layout::none) write_header(journal, first_number());
  map_header(journal);
}

void journal_learn_changes(RollbackJournal* journal, int data_slot, int index_slot) {
  if (journal && journal->depth > 0) return;  // this process's own change: its sizes are its own
  uint64_t number = 0;
  const bool told = journal && load_mapped_number(journal, &number);
  if (told && number == journal->seen) return;
  // The first look of this open asks the files themselves: the page may
  // have been written before the files were replaced under their names.
  if (told && journal->seen != RollbackJournal::kNeverSeen && learn_published_sizes(journal, number)) {
    journal->seen = number;
    return;
  }
  // Another process may have cut either file since: below the size a slot
  // knows, a read of a page the cut left would give zeros, not a short read.
  fd_forget_size(data_slot);
  fd_forget_size(index_slot);
  // The journal too: another writer's commit may have cut it back.
  if (journal) fd_forget_size(journal->slot);
  if (journal) journal->seen = told ? number : RollbackJournal::kNeverSeen;
}

bool journal_read_begin(RollbackJournal* journal, uint64_t* number) {
  if (!journal || journal->depth > 0 || !load_mapped_number(journal, number) || (*number & 1) != 0) return false;
  if (*number != journal->seen) journal_learn_changes(journal, journal->guarded[0], journal->guarded[1]);
  return true;
}

bool journal_quiet_number(const RollbackJournal* journal, uint64_t* number) {
  return journal && journal->depth == 0 && load_mapped_number(journal, number) && (*number & 1) == 0;
}

bool journal_wait_quiet(const RollbackJournal* journal) {
  // About 10 us of watching: a change keeps the number odd for a few
  // microseconds; one odd for longer has lost its processor or its writer,
  // and the caller gives the processor away instead.
  constexpr int kWatches = 500;
  uint64_t number = 0;
  for (int watch = 0; watch < kWatches; ++watch) {
    if (!journal || !load_mapped_number(journal, &number)) return false;
    if ((number & 1) == 0) return true;
    spin_pause();
  }
  return false;
}

bool journal_read_valid(const RollbackJournal* journal, uint64_t number) {
  // The reads before must not move past the load below.
  std::atomic_thread_fence(std::memory_order_acquire);
  uint64_t now = 0;
  return load_mapped_number(journal, &now) && now == number;
}

namespace {

struct UnchangedRead {
  const uint8_t* header;
  uint64_t number;
  bool (*read)(void* context);
  void* context;
};

// Under the guard: the number, the read, the number again.
bool read_between_numbers(void* context) {
  const UnchangedRead& r = *static_cast<const UnchangedRead*>(context);
  const uint64_t* words = reinterpret_cast<const uint64_t*>(r.header);
  static_assert(sizeof kMagic == 8 && kNumberAt == 8);
  const uint64_t magic = __atomic_load_n(words, __ATOMIC_ACQUIRE);
  if (std::memcmp(&magic, kMagic, sizeof kMagic) != 0 || __atomic_load_n(words + 1, __ATOMIC_ACQUIRE) != r.number)
    return false;
  if (!r.read(r.context)) return false;
  // The reads before must not move past the load below.
  std::atomic_thread_fence(std::memory_order_acquire);
  return __atomic_load_n(words + 1, __ATOMIC_ACQUIRE) == r.number;
}

}  // namespace

bool journal_read_unchanged(const RollbackJournal* journal, uint64_t number, bool (*read)(void* context),
                            void* context) {
  if (!journal || journal->depth > 0 || !journal->header.base || (number & 1) != 0) return false;
  UnchangedRead r{journal->header.base, number, read, context};
  return mapped_guarded(read_between_numbers, &r);
}

}  // namespace vorn
