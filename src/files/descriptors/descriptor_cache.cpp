#include "files/descriptors/descriptor_cache.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "files/descriptors/descriptor_trace.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_io.h"
#include "platform/mapped_file.h"
#include "platform/write_faults.h"

namespace vorn {

namespace {

constexpr size_t kMaxPath = 255;  // a slot keeps at most 255 path bytes
constexpr int kFreedPerRound = 1;
constexpr uint64_t kLeastMapping = uint64_t{1} << 20;

enum class Mapping : int8_t { untried, mapped, never };

struct Slot {
  int handle = -1;        // -1 while closed for reuse or free
  std::string path;       // empty: the slot is free
  OpenMode mode = OpenMode::read;  // for reopening: never creates or truncates
  uint32_t lock_count = 0;
  uint32_t stamp = 0;     // last use
  LockHolders holders;
  LockQueue queue;
  WriteGuard guard = nullptr;  // called before every write and truncation
  void* guard_context = nullptr;
  // Reads through a shared mapping of the file (see fd_pread). known: the
  // file holds at least this many bytes, as last learnt from fstat or from
  // this slot's own writes and cuts.
  Mapping mapping = Mapping::untried;
  MappedRegion map;
  uint64_t known = 0;
  // known is the file's size itself: learnt from fstat and followed through
  // this slot's own writes and cuts since (fd_exact_size).
  bool exact = false;
  // fd_pwrite may store into the mapping (fd_allow_mapped_writes), and the
  // mapping made is writable.
  bool mapped_writes = false;
  bool map_writable = false;
  // Stores went into the mapping since the file was last stamped
  // (fd_stamp_changes), and the clock's tick of that stamp.
  bool stores_unstamped = false;
  int64_t stamped_tick = 0;
  // Which file the open descriptor is (device and inode), once fstat told:
  // a descriptor's file never changes while it stays open.
  bool identified = false;
  uint64_t device = 0, inode = 0;
  // Whether the open descriptor's filesystem may be mapped (mapping_suits),
  // once asked.
  Mapping suits = Mapping::untried;
};

struct Cache {
  bool started = false;
  int max_files = 0;  // 0: no limit of our own
  bool mapped_reads = true;  // VORN_MAPPED_READS=0 reads with pread only
  int open_count = 0;
  uint32_t stamp_counter = 0;
  // The slots made so far, the lowest first. Room for all of them is
  // reserved at once and never moved, so a slot's address (its lock queue,
  // its lock holders) stays valid; the memory is touched only as slots are
  // made, not a thousand slots at every start.
  std::vector<Slot> slots;

  Cache() { slots.reserve(kFdCacheSlots); }
  int made() const { return static_cast<int>(slots.size()); }
};

// The cache is made at its first use. Every descriptor call looks it up,
// dozens of times a record change: the look-up is a load and a test inline,
// not a call through the guard of a function's static.
[[gnu::noinline]] Cache* make_cache() {
  static Cache c;
  return &c;
}

Cache* g_cache = nullptr;

inline Cache& cache() {
  if (__builtin_expect(g_cache == nullptr, 0)) g_cache = make_cache();
  return *g_cache;
}

bool slot_in_use(int slot) {
  return slot >= 0 && slot < cache().made() && !cache().slots[slot].path.empty();
}

// Sets the file's modification time for the stores made into its mapping.
void stamp_stores(Slot& s) {
  if (!s.stores_unstamped || s.handle < 0) return;
  s.stores_unstamped = false;
  s.stamped_tick = file_time_tick();
  if (file_touch(s.handle) == 0) return;
  sys_err("BRF.C", __LINE__, "the modification time of %s could not be set: %s", s.path.c_str(),
          os_error_text(last_os_error()));
}

// At the program's end the stamps a commit left for a later tick are made:
// a run that ends is one whose changes show in the files' times.
void stamp_all_stores() {
  if (!g_cache) return;
  for (Slot& s : g_cache->slots) stamp_stores(s);
}

void start_cache() {
  Cache& c = cache();
  c.started = true;
  static const bool stamped_at_exit = std::atexit(stamp_all_stores) == 0;
  (void)stamped_at_exit;
  const char* max = env_value(EnvVar::max_files);
  c.max_files = max ? std::atoi(max) : 0;
  if (c.max_files < 0) c.max_files = 0;
  const char* mapped = env_value(EnvVar::mapped_reads);
  c.mapped_reads = !mapped || std::atoi(mapped) != 0;
  write_faults_reset();
  fd_trace_start();
  fd_log(kFdTraceFiles, "fd_cache_max = %d\n", c.max_files);
}

// Frees a descriptor first when our own limit is reached.
void make_room_under_limit() {
  Cache& c = cache();
  if (c.max_files > 0 && c.open_count >= c.max_files) {
    fd_log(kFdTraceFiles, "%d >= %d - freeing %d fd's\n", c.open_count, c.max_files, kFreedPerRound);
    free_fd();
  }
}

// Opens path, closing least recently used descriptors while the system has
// none left. -1 with the last system error set when that cannot help.
int open_freeing_handles(const char* path, OpenMode mode, const char* nothing_freed, int permissions = 0666) {
  for (;;) {
    const int handle = dos_open(path, mode, permissions);
    if (handle >= 0) return handle;
    const OsError err = last_os_error();
    if (err.kind != OsErrorKind::too_many_files) {
      fd_log(kFdTraceFiles, "giving up (%d)\n", err.number);
      restore_last_os_error(err);
      return -1;
    }
    fd_log(kFdTraceFiles, "failed too many files (%d) - freeing some entries\n", err.number);
    if (!free_fd()) {
      fd_log(kFdTraceFiles, "%s\n", nothing_freed);
      fd_log(kFdTraceFiles, "giving up (%d)\n", err.number);
      restore_last_os_error(err);
      return -1;
    }
    fd_log(kFdTraceFiles, "free_fd said ok\n");
  }
}

// The mapping and what the slot knew of the file's size go; the next read
// maps the file the path names then.
void forget_mapping(Slot& s) {
  unmap(s.map);
  s.mapping = Mapping::untried;
  s.known = 0;
  s.exact = false;
}

// The size fstat just gave.
void learnt_size(Slot& s, FileOffset size) {
  s.known = static_cast<uint64_t>(size);
  s.exact = true;
}

int reopen(int slot) {
  Cache& c = cache();
  Slot& s = c.slots[slot];
  if (s.handle >= 0) {
    sys_err("BRF.C", __LINE__, "Trying to reopen open file");
    return s.handle;
  }
  fd_log(kFdTraceFiles, "reopening slot %d - %s\n", slot, s.path.c_str());
  make_room_under_limit();
  const int handle = open_freeing_handles(s.path.c_str(), s.mode, "free_fd said no");
  if (handle < 0) {
    const OsError err = last_os_error();
    err_format("Can't Reopen %s - %s", s.path.c_str(), os_error_text(err));
    fd_log(kFdTraceFiles, "%s", errbuf);
    os_sys_err("BRF.C", __LINE__);
    restore_last_os_error(err);
    return -1;
  }
  s.handle = handle;
  ++c.open_count;
  fd_log(kFdTraceFiles, "ok - cache_cnt = %d\n", c.open_count);
  return handle;
}

}  // namespace

int dos_open(const char* path, OpenMode mode, int permissions) {
  return file_open(path, mode, permissions);
}

int fd_open(const char* path, OpenMode mode, int permissions) {
  Cache& c = cache();
  if (!c.started) start_cache();
  if (!path || !*path || std::strlen(path) > kMaxPath) {
    set_last_os_error(path && *path ? OsErrorKind::name_too_long : OsErrorKind::no_such_file);
    return -1;
  }
  make_room_under_limit();
  int slot = 0;
  while (slot < c.made() && !c.slots[slot].path.empty()) ++slot;
  if (slot == kFdCacheSlots) {
    set_last_os_error(OsErrorKind::too_many_files);
    return -1;
  }
  fd_log(kFdTraceFiles, "Trying to open fd_cache[%d] for %s (%d)\n", slot, path, open_mode_number(mode));
  const int handle = open_freeing_handles(path, mode, "free_fd said sorry", permissions ? permissions : 0666);
  if (handle < 0) return -1;
  if (slot == c.made()) c.slots.emplace_back();
  Slot& s = c.slots[slot];
  s.handle = handle;
  s.path = path;
  s.stamp = c.stamp_counter++;
  s.mode = reopening(mode);
  s.lock_count = 0;
  s.holders.clear();
  ++c.open_count;
  fd_log(kFdTraceFiles, "ok - last_hit = %u, cache_cnt = %d\n", s.stamp, c.open_count);
  return slot;
}

int fd_close(int slot) {
  if (!slot_in_use(slot)) {
    sys_err("BRF.C", __LINE__, "Trying to close unopened descriptor");
    set_last_os_error(OsErrorKind::bad_handle);
    return -1;
  }
  Cache& c = cache();
  Slot& s = c.slots[slot];
  fd_log(kFdTraceFiles, "closing fd_cache[%d] os_handle = %d - %s\n", slot, s.handle, s.path.c_str());
  int result = 0;
  stamp_stores(s);
  if (s.handle >= 0) {
    result = file_close(s.handle);
    --c.open_count;
  }
  unmap(s.map);
  s = Slot{};
  return result;
}

int fd_handle(int slot) {
  if (!slot_in_use(slot)) {
    set_last_os_error(OsErrorKind::bad_handle);
    return -1;
  }
  Cache& c = cache();
  Slot& s = c.slots[slot];
  s.stamp = c.stamp_counter++;
  if (s.handle >= 0) return s.handle;
  return reopen(slot);
}

ByteCount fd_read(int slot, void* buffer, size_t count) {
  const int handle = fd_handle(slot);
  if (handle < 0) return -1;
  return file_read_full(handle, buffer, count);
}

ByteCount fd_write(int slot, const void* buffer, size_t count) {
  const int handle = fd_handle(slot);
  if (handle < 0) return -1;
  cache().slots[slot].exact = false;  // written where the file position is
  return file_write_full(handle, buffer, count);
}

namespace {

// Which file the slot's open descriptor is, as a stat of it told (that
// never changes while the descriptor stays open).
void identify(Slot& s, const FileInfo& info) {
  s.identified = true;
  s.device = info.device;
  s.inode = info.inode;
}

// What a stat of the slot's open descriptor told: its size, and which file
// it is.
void learnt_info(Slot& s, const FileInfo& info) {
  learnt_size(s, info.size);
  identify(s, info);
}

// What another open slot on the same filesystem was told of it, untried
// when none was. A device number names one filesystem only while something
// holds that filesystem: an open descriptor on it keeps it mounted (or, put
// out of reach by a lazy unmount, alive), so its number is not handed to
// another filesystem meanwhile. The slots a run opens lie on one or two
// filesystems: one fstatfs for each rather than one for each file.
Mapping suits_of_device(const Slot& s) {
  if (!s.identified) return Mapping::untried;
  for (const Slot& other : cache().slots)
    if (other.handle >= 0 && other.identified && other.suits != Mapping::untried && other.device == s.device)
      return other.suits;
  return Mapping::untried;
}

// Whether the slot's open descriptor lies on a filesystem that may be
// mapped: asked of the system once a descriptor, and not at all when an
// open slot on the same device was asked.
bool slot_mapping_suits(Slot& s, int handle) {
  if (s.suits == Mapping::untried) s.suits = suits_of_device(s);
  if (s.suits == Mapping::untried) {
    s.suits = mapping_suits(handle) ? Mapping::mapped : Mapping::never;
    fd_log(kFdTraceFiles, "filesystem of %s asked: %s\n", s.path.c_str(),
           s.suits == Mapping::mapped ? "mapped" : "never mapped");
  }
  return s.suits == Mapping::mapped;
}

// The file's size learnt again (unless the slot knows it exactly and end
// lies within it), and the mapping made or widened to cover it, for a read
// up to end. False when the read cannot be served from the
// mapping (the file is shorter, or it may not or cannot be mapped).
bool learn_size(int slot, uint64_t end) {
  Slot& s = cache().slots[slot];
  const int handle = fd_handle(slot);
  if (handle < 0) return false;
  // The first time, the stat that learns the size comes first: the file's
  // device it names may answer whether its filesystem may be mapped.
  bool asked = false;
  if (s.mapping == Mapping::untried) {
    FileInfo info;
    if (!s.identified) {
      if (file_info(handle, &info) != 0) return false;
      identify(s, info);
      asked = true;
    }
    s.mapping = slot_mapping_suits(s, handle) ? Mapping::mapped : Mapping::never;
    // What that stat told of the size counts as below would have; a slot
    // never mapped knows no size it did not know before.
    if (asked && s.mapping == Mapping::mapped && (!s.exact || end > s.known)) learnt_size(s, info.size);
  }
  if (s.mapping != Mapping::mapped) return false;
  // A size known exactly needs no asking: only the mapping is short.
  if (!asked && (!s.exact || end > s.known)) {
    FileInfo info;
    if (file_info(handle, &info) != 0) return false;
    learnt_info(s, info);
  }
  if (end > s.known) return false;
  if (s.known > s.map.length || !s.map.base) {
    // Room to grow into, so that a file written on is seldom mapped again.
    unmap(s.map);
    s.map_writable = s.mapped_writes && access_of(s.mode) == OpenMode::read_write;
    s.map = map_shared(handle, std::bit_ceil(std::max(kLeastMapping, s.known * 2)), s.map_writable);
    if (!s.map.base) {
      s.mapping = Mapping::never;
      return false;
    }
  }
  return true;
}

// learn_size for a write: the mapping made writable when it is not.
bool map_for_writes(int slot, uint64_t end) {
  Slot& s = cache().slots[slot];
  if (!s.map_writable) unmap(s.map);  // learn_size maps it again, writable
  return learn_size(slot, end) && s.map_writable;
}

// A read served from the slot's mapping, without a system call while it
// lies below the size known. A file cut by another process faults the copy;
// the size is then learnt again and the caller reads with pread.
bool read_mapped(int slot, void* buffer, size_t count, FileOffset offset) {
  Slot& s = cache().slots[slot];
  if (!cache().mapped_reads || s.mapping == Mapping::never || offset < 0) return false;
  const uint64_t end = static_cast<uint64_t>(offset) + count;
  if ((end > s.known || end > s.map.length) && !learn_size(slot, end)) return false;
  if (mapped_copy(buffer, s.map.base + offset, count)) return true;
  s.known = 0;
  s.exact = false;
  return false;
}

// A write stored into the slot's mapping instead of a pwrite: when the copy
// ends the bytes are in the page cache, where every process's reads and
// mappings find them, as after a pwrite, and a process killed after it
// loses none of them. Only within the file's known size: a write that grows
// the file is a pwrite (a store past the end would fault, or, within the
// last page, be lost). The size known must not be more than the file holds:
// the slots allowed are those whose writers forget it whenever another
// process may have cut the file (fd_allow_mapped_writes).
bool write_mapped(int slot, const void* buffer, size_t count, FileOffset offset) {
  Slot& s = cache().slots[slot];
  if (!s.mapped_writes || access_of(s.mode) != OpenMode::read_write || !cache().mapped_reads || s.mapping == Mapping::never || offset < 0) return false;
  const uint64_t end = static_cast<uint64_t>(offset) + count;
  // Past an exactly known size the write grows the file: no need to ask.
  if (end > s.known && s.exact) return false;
  if ((end > s.known || end > s.map.length || !s.map_writable) && !map_for_writes(slot, end)) return false;
  write_fault_point();
  if (mapped_store(s.map.base + offset, buffer, count)) {
    s.stores_unstamped = true;
    return true;
  }
  // The file is shorter than the slot knew, or the filesystem had no room
  // for a page: the pwrite that follows says which.
  s.known = 0;
  s.exact = false;
  return false;
}

}  // namespace

ByteCount fd_pread(int slot, void* buffer, size_t count, FileOffset offset) {
  if (slot_in_use(slot) && read_mapped(slot, buffer, count, offset)) return static_cast<ByteCount>(count);
  const int handle = fd_handle(slot);
  if (handle < 0) return -1;
  return file_pread_full(handle, buffer, count, offset);
}

// The slot's guard (when one is set) sees a write before it happens; it may
// refuse it.
bool guard_write(int slot, FileOffset offset, size_t count) {
  if (slot_in_use(slot)) {
    const Slot& s = cache().slots[slot];
    if (s.guard && !s.guard(s.guard_context, slot, offset, count)) {
      set_last_os_error(OsErrorKind::input_output);
      return false;
    }
  }
  return true;
}

ByteCount fd_pwrite(int slot, const void* buffer, size_t count, FileOffset offset) {
  if (!guard_write(slot, offset, count)) return -1;
  if (slot_in_use(slot) && write_mapped(slot, buffer, count, offset)) return static_cast<ByteCount>(count);
  const int handle = fd_handle(slot);
  if (handle < 0) return -1;
  const ByteCount done = file_pwrite_full(handle, buffer, count, offset);
  Slot& s = cache().slots[slot];
  if (done > 0) s.known = std::max(s.known, static_cast<uint64_t>(offset) + static_cast<uint64_t>(done));
  if (done != static_cast<ByteCount>(count)) s.exact = false;  // how far a failed write got is not known
  return done;
}

int fd_ftruncate(int slot, FileOffset length) {
  // The guard sees the bytes cut as a write (only a guarded slot needs to
  // know how many there are).
  if (slot_in_use(slot) && cache().slots[slot].guard) {
    FileInfo info;
    if (fd_info(slot, &info) != 0) return -1;
    if (info.size > length && !guard_write(slot, length, static_cast<size_t>(info.size - length))) return -1;
  }
  const int handle = fd_handle(slot);
  if (handle < 0) return -1;
  // Whatever the outcome, the mapping serves nothing past the cut.
  Slot& s = cache().slots[slot];
  s.known = std::min(s.known, static_cast<uint64_t>(std::max<FileOffset>(length, 0)));
  const int result = file_truncate(handle, length);
  if (result == 0 && s.exact) s.known = static_cast<uint64_t>(length);
  else if (result != 0) s.exact = false;
  return result;
}

void fd_set_write_guard(int slot, WriteGuard guard, void* context) {
  if (!slot_in_use(slot)) return;
  Slot& s = cache().slots[slot];
  s.guard = guard;
  s.guard_context = context;
}

FileOffset fd_lseek(int slot, FileOffset offset, SeekFrom origin) {
  const int handle = fd_handle(slot);
  if (handle < 0) return -1;
  return file_seek(handle, offset, origin);
}

int fd_info(int slot, FileInfo* info) {
  const int handle = fd_handle(slot);
  if (handle < 0) return -1;
  const int result = file_info(handle, info);
  if (result == 0) learnt_info(cache().slots[slot], *info);
  return result;
}

bool fd_mapping_suits(int slot) {
  const int handle = fd_handle(slot);
  return handle >= 0 && slot_mapping_suits(cache().slots[slot], handle);
}

bool fd_file_identity(int slot, uint64_t* device, uint64_t* inode) {
  if (!fd_slot_is_open(slot)) return false;
  const Slot& s = cache().slots[slot];
  FileInfo info;
  if (!s.identified && fd_info(slot, &info) != 0) return false;
  *device = s.device;
  *inode = s.inode;
  return true;
}

MappedView fd_mapped_view(int slot) {
  // Once a step of a scan: the cache looked up once.
  const Cache& c = cache();
  if (slot < 0 || slot >= kFdCacheSlots || !c.mapped_reads) return MappedView{};
  const Slot& s = c.slots[slot];
  if (s.path.empty() || !s.map.base) return MappedView{};
  return MappedView{s.map.base, std::min<uint64_t>(s.known, s.map.length)};
}

void fd_allow_mapped_writes(int slot, bool allow) {
  if (slot_in_use(slot)) cache().slots[slot].mapped_writes = allow;
}

void fd_stamp_changes(int slot) {
  if (!slot_in_use(slot)) return;
  Slot& s = cache().slots[slot];
  if (s.stores_unstamped && file_time_tick() != s.stamped_tick) stamp_stores(s);
}

void fd_forget_size(int slot) {
  if (!slot_in_use(slot)) return;
  Slot& s = cache().slots[slot];
  s.known = 0;
  s.exact = false;
}

bool fd_exact_size(int slot, uint64_t* size) {
  if (!slot_in_use(slot) || !cache().slots[slot].exact) return false;
  *size = cache().slots[slot].known;
  return true;
}

void fd_learn_exact_size(int slot, uint64_t size) {
  if (!slot_in_use(slot)) return;
  Slot& s = cache().slots[slot];
  s.known = size;
  s.exact = true;
}

void fd_set_lock_queue(int slot, void* mutex) {
  if (slot_in_use(slot)) cache().slots[slot].queue = LockQueue{mutex, false};
}

LockQueue* fd_slot_lock_queue(int slot) { return slot_in_use(slot) ? &cache().slots[slot].queue : nullptr; }

void add_lock(int slot) {
  if (!slot_in_use(slot)) return;
  Slot& s = cache().slots[slot];
  ++s.lock_count;
  fd_log(kFdTraceLocks, "Bumping locks to %u for %s\n", s.lock_count, s.path.c_str());
}

void del_lock(int slot) {
  if (!slot_in_use(slot)) return;
  Slot& s = cache().slots[slot];
  fd_log(kFdTraceLocks, "Lowering locks from %u for %s\n", s.lock_count, s.path.c_str());
  if (s.lock_count == 0) {
    sys_err("BRF.C", __LINE__, "del_lock() on zero");
    return;
  }
  --s.lock_count;
}

bool free_fd() {
  Cache& c = cache();
  int freed = 0;
  for (int round = 0; round < kFreedPerRound; ++round) {
    int oldest = -1;
    for (int i = 0; i < c.made(); ++i) {
      const Slot& s = c.slots[i];
      if (s.path.empty()) continue;
      if (s.lock_count > 0) {
        fd_log(kFdTraceFiles, "Bypassing for locks %s\n", s.path.c_str());
        continue;
      }
      if (s.handle >= 0 && (oldest < 0 || s.stamp < c.slots[oldest].stamp)) oldest = i;
    }
    if (oldest < 0) {
      fd_log(kFdTraceFiles, "Didn't  find anything to free!\n");
      break;
    }
    Slot& s = c.slots[oldest];
    stamp_stores(s);
    file_close(s.handle);
    s.handle = -1;
    s.identified = false;  // reopened by its name, it may be another file
    s.suits = Mapping::untried;
    forget_mapping(s);
    --c.open_count;
    ++freed;
    fd_log(kFdTraceFiles, "Freed slot %d - %s\n", oldest, s.path.c_str());
  }
  fd_log(kFdTraceFiles, "free_fd returning %d\n", freed > 0);
  return freed > 0;
}

namespace {
void (*shutdown_hook)() = nullptr;
}  // namespace

void fd_cache_set_shutdown_hook(void (*hook)()) { shutdown_hook = hook; }

void fd_cache_shutdown() {
  if (shutdown_hook) shutdown_hook();
  Cache& c = cache();
  for (Slot& s : c.slots) {
    stamp_stores(s);
    if (s.handle >= 0) file_close(s.handle);
    unmap(s.map);
    s = Slot{};
  }
  c.open_count = 0;
  c.max_files = 0;
  c.stamp_counter = 0;
  c.started = false;
  fd_trace_stop();
}

int fd_cache_open_count() { return cache().open_count; }
bool fd_slot_is_open(int slot) { return slot_in_use(slot) && cache().slots[slot].handle >= 0; }
bool fd_slot_read_only(int slot) {
  return slot_in_use(slot) && access_of(cache().slots[slot].mode) == OpenMode::read;
}
uint32_t fd_slot_lock_count(int slot) { return slot_in_use(slot) ? cache().slots[slot].lock_count : 0; }
const char* fd_slot_path(int slot) {
  return slot >= 0 && slot < cache().made() ? cache().slots[slot].path.c_str() : "";
}
LockHolders* fd_slot_lock_holders(int slot) { return slot_in_use(slot) ? &cache().slots[slot].holders : nullptr; }

}  // namespace vorn
