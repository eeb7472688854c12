// Descriptor cache: file handles for the record and index layers.
//
// The record and index layers never keep operating-system descriptors. They
// open files into one of 1024 slots and keep the slot number. When the number
// of descriptors held open reaches VORN_MAX_FILES (unset or 0: no limit of our
// own), or the system refuses another descriptor (too many files: ENFILE 23,
// EMFILE 24), the least recently used slot that holds no record lock is
// closed; its path and open mode stay, and the next use opens it again. So an application may keep far
// more files open than descriptors are available. A slot holding locks is
// never closed: its locks belong to its open file description and would go
// with it.
//
// Every descriptor is opened close-on-exec (children, print scripts and
// commands must not inherit it: an inherited descriptor keeps its locks
// alive). A file created here gets mode 0666 less the umask, so that users of
// one group share data files; the system files of "0SA" are created 0640.
//
// A reopened descriptor starts at position 0: every caller positions the file
// (fd_lseek) before it reads or writes.
//
// Positioned reads (fd_pread) of a file on a local filesystem are served
// from a shared read mapping of it (platform/mapped_file.h) while they lie
// below the size the slot knows: the size the system last gave, raised by the
// slot's own writes and lowered by its cuts. Such a read costs no system
// call and sees every process's writes as a pread would; past the known
// size the size is learnt again, and a read the mapping cannot serve (a
// file cut by another process meanwhile, a network filesystem,
// VORN_MAPPED_READS=0) is a pread. A cut by another process within the
// last page it leaves reads as zeros from the mapping, not as a short read:
// who takes a lock that keeps writers out calls fd_forget_size when another
// process may have cut the file since (files/record_file/rollback_journal.h
// tells). The mapping goes when the descriptor is closed for reuse (the path
// may name another file by the time it is opened again) and with the slot.
//
// Positioned writes (fd_pwrite) to the rollback journal's files, which it
// allows (fd_allow_mapped_writes), are stores into a writable mapping
// while they lie within the size the slot knows, and pwrites past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file_io.h"
#include "platform/mapped_file.h"

namespace vorn {

constexpr int kFdCacheSlots = 1024;

// Opens path in the given mode into a free slot. A file created gets the
// permissions (0: 0666), less the umask. Returns the slot number, or -1 with
// the last system error set (too_many_files, ENFILE 23, when every slot is
// taken).
int fd_open(const char* path, OpenMode mode, int permissions);

// Closes the slot's descriptor (when open) and frees the slot with its lock
// list. Returns the close result (0 when nothing was open).
int fd_close(int slot);

// The slot's descriptor, opened again when the cache had closed it; the slot
// becomes the most recently used. -1 when the slot is free or cannot be
// reopened (reported).
int fd_handle(int slot);

// Plain operations on the slot's descriptor; -1 on failure with the last
// system error set.
ByteCount fd_read(int slot, void* buffer, size_t count);
ByteCount fd_write(int slot, const void* buffer, size_t count);
FileOffset fd_lseek(int slot, FileOffset offset, SeekFrom origin);
// Reads or writes count bytes at offset without moving the file position
// (one system call where a seek and a read take two). Like fd_read and
// fd_write, they answer the bytes done, or -1 when none could be.
ByteCount fd_pread(int slot, void* buffer, size_t count, FileOffset offset);
ByteCount fd_pwrite(int slot, const void* buffer, size_t count, FileOffset offset);
int fd_info(int slot, FileInfo* info);
// Which file the slot's open descriptor is, without a system call once any
// fd_info since it was opened told; false when the slot is not open.
bool fd_file_identity(int slot, uint64_t* device, uint64_t* inode);
// Whether the slot's file lies on a filesystem whose files may be mapped
// (mapping_suits), asked of the system once while its descriptor stays open.
bool fd_mapping_suits(int slot);
// The slot's mapping as it stands, for a caller that reads many small
// pieces of the file in a row: its bytes from base up to readable lie below
// the size the slot knows and may be read in place, each read under
// mapped_guarded (the file may have been cut meanwhile). Nothing is learnt
// or mapped here: an empty view (readable 0) when the slot reads with pread
// or has not mapped the file yet, and what lies past readable is for
// fd_pread. The view holds until the slot's next call of any kind.
struct MappedView {
  const uint8_t* base = nullptr;
  uint64_t readable = 0;
  // Whether count bytes at offset lie in the view.
  bool holds(uint64_t offset, uint64_t count) const { return offset <= readable && count <= readable - offset; }
  // Asks the processor to bring the two cache lines at offset into its
  // caches, for a read coming soon; nothing when they are not in the view.
  // Never a system call, never a fault. Always inlined: a function that
  // only prefetches looks free of effects to the compiler, which then drops
  // the call.
  [[gnu::always_inline]] void prefetch(uint64_t offset) const {
    constexpr uint64_t kLine = 64;
    if (!holds(offset, 2 * kLine)) return;
    __builtin_prefetch(base + offset);
    __builtin_prefetch(base + offset + kLine);
  }
};
MappedView fd_mapped_view(int slot);
// The next positioned read learns the file's size again (fstat) before it is
// served from the mapping. A free slot, or -1, is ignored.
void fd_forget_size(int slot);
// Lets fd_pwrite store a write that lies within the file's known size into
// a writable shared mapping of it instead of calling pwrite (a write that
// grows the file is still a pwrite). Only for files every writer of which
// keeps the others out with a lock and calls fd_forget_size whenever
// another may have cut the file since: the rollback journal's files.
void fd_allow_mapped_writes(int slot, bool allow);
// The file's size without a system call, when the slot knows it exactly: it
// was learnt from fstat (here or by a mapped read) and only this slot has
// written or cut the file since, as far as the slot can tell. So only a
// caller that keeps every other writer out, and has called fd_forget_size
// since any other writer may have written, can rely on it. False otherwise.
bool fd_exact_size(int slot, uint64_t* size);
// Cuts (or extends) the slot's file to length bytes; 0 or -1 with the last
// system error set.
int fd_ftruncate(int slot, FileOffset length);
// A change written into the slot's mapping leaves the file's modification
// time as it was (the kernel stamps a mapped page only when it first makes
// it dirty, tmpfs never), so backups that go by time and size would miss
// it. The writer stamps the file when it commits a change: the time is set
// to now when stores went into the mapping since the last stamp. A second
// stamp within the same tick of the clock the kernel stamps files with
// would give the same time, so it waits for the next commit in a later tick
// or for the descriptor's close, which stamps what is left. A hot loop of
// commits thus costs one system call a tick, not one a commit. A stamp the
// system refuses is reported; the change stands.
void fd_stamp_changes(int slot);

// A guard sees every write (and every cut, as a write of the bytes cut) to
// its slot's file before it happens, and refuses it by answering false (the
// write then fails with EIO). The rollback journal saves the bytes a write
// is about to replace this way. Null removes the guard; fd_close forgets it.
using WriteGuard = bool (*)(void* context, int slot, FileOffset offset, size_t count);
void fd_set_write_guard(int slot, WriteGuard guard, void* context);

// The queue in front of the slot's whole-file lock (position 0): a shared
// mutex (files/record_file/change_page.h) taken before the lock byte and given
// up after it, and whether this process holds it now (record_locks.cpp keeps
// that). No mutex: the byte lock alone. The setter keeps the mutex's memory
// for as long as it is set; fd_close forgets it.
struct LockQueue {
  void* mutex = nullptr;
  bool held = false;
};
void fd_set_lock_queue(int slot, void* mutex);
LockQueue* fd_slot_lock_queue(int slot);  // null for a free or bad slot

// Learns the file's size from elsewhere than fstat: the size it has now, as
// a writer that kept every other out knows it
// (files/record_file/change_page.h). Reads and writes below it go through the
// mapping without asking.
void fd_learn_exact_size(int slot, uint64_t size);

// Count one record lock more or less held through the slot.
void add_lock(int slot);
void del_lock(int slot);

// Closes the least recently used descriptor that holds no lock. True when one
// was closed.
bool free_fd();

// The shared open under every slot: read and write shared with every other
// opener, close-on-exec, new files the permissions (0: 0666) less the umask.
// Returns the descriptor.
int dos_open(const char* path, OpenMode mode, int permissions = 0666);

// Closes every slot and forgets the settings, so that the next fd_open reads
// the environment again (end of the program, and a forked test child that
// must not share its parent's open file descriptions).
void fd_cache_shutdown();
// A call fd_cache_shutdown makes first, while the slots still hold their
// files: a layer above that keeps files open past their last close ends
// them properly there. nullptr: none.
void fd_cache_set_shutdown_hook(void (*hook)());

// State for diagnosis and tests.
int fd_cache_open_count();      // descriptors held open now
bool fd_slot_is_open(int slot);  // the slot holds an open descriptor
uint32_t fd_slot_lock_count(int slot);
bool fd_slot_read_only(int slot);  // opened only for reading
const char* fd_slot_path(int slot);  // "" for a free slot

// Positions locked through a slot, each with its number of holders in this
// process. record_locks.cpp keeps it; fd_close empties it. A process holds
// few positions of one file at a time (the record of each stream that holds
// one, the file's own lock), so they are a short list whose room stays:
// once it has room, taking and letting go of a lock allocates nothing.
struct LockHolder {
  uint64_t position = 0;
  uint32_t holders = 0;
};
using LockHolders = std::vector<LockHolder>;
LockHolders* fd_slot_lock_holders(int slot);  // null for a free or bad slot

}  // namespace vorn
