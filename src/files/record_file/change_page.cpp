// The change page: making and mapping it, and the sizes a change left
// (layout: change_page.h).
#include "files/record_file/change_page.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/environment.h"
#include "platform/file_io.h"
#include "platform/mapped_file.h"
#include "platform/shared_mutex.h"

namespace vorn {

namespace {

constexpr char kMagic[8] = {'V', 'O', 'R', 'N', 'L', 'C', 'K', '1'};
constexpr size_t kPageBytes = 4096;
constexpr size_t kMutexBytesAt = 8;
constexpr size_t kNumberAt = 16;
constexpr size_t kDataSizeAt = 24;
constexpr size_t kIndexSizeAt = 32;
constexpr size_t kJournalSizeAt = 40;
constexpr size_t kMutexAt = 64;

uint64_t* word(uint8_t* base, size_t at) { return reinterpret_cast<uint64_t*>(base + at); }
const uint64_t* word(const uint8_t* base, size_t at) { return reinterpret_cast<const uint64_t*>(base + at); }

bool setting_on(EnvVar variable, bool otherwise) {
  const char* setting = env_value(variable);
  return setting ? std::atoi(setting) != 0 : otherwise;
}

bool is_made(const uint8_t* base) {
  uint32_t mutex_bytes = 0;
  std::memcpy(&mutex_bytes, base + kMutexBytesAt, sizeof mutex_bytes);
  return std::memcmp(base, kMagic, sizeof kMagic) == 0 && mutex_bytes == kSharedMutexBytes;
}

// The page made afresh: the mutex, no sizes, and the magic last, so that a
// copy killed while making it leaves a page the next one makes again.
bool make_page(uint8_t* base) {
  std::memset(base, 0, kPageBytes);
  if (!shared_mutex_init(base + kMutexAt)) return false;
  const uint32_t mutex_bytes = static_cast<uint32_t>(kSharedMutexBytes);
  std::memcpy(base + kMutexBytesAt, &mutex_bytes, sizeof mutex_bytes);
  __atomic_thread_fence(__ATOMIC_RELEASE);
  std::memcpy(base, kMagic, sizeof kMagic);
  return true;
}

// A page this copy has alone gets a fresh mutex when its mutex is not
// free: one its holder left taken when the machine went down would keep
// every writer waiting, and no one is left to be told that it died. A free
// one is left as it is, so that a page opened and closed without a change
// stays byte for byte as it was; its sizes stay too (they are taken only
// under their change number).
bool renew_mutex(uint8_t* base) {
  return shared_mutex_free(base + kMutexAt) || shared_mutex_init(base + kMutexAt);
}

// Whether the page is of this layout and its mutex may be handed to the C
// library: the file is anyone's who may write the directory, and one bad
// sector is enough, while the library trusts a mutex's bytes and aborts the
// process on some it does not expect.
bool is_sound(const uint8_t* base) { return is_made(base) && shared_mutex_sound(base + kMutexAt); }

// The page as map_page takes it: used, renewed or made. Touching it runs
// under the mapping guard, since a file system with no room left for the
// page answers the first touch with SIGBUS: the page is then not used.
struct PageCheck {
  uint8_t* base;
  bool alone;
};
bool check_page(void* context) {
  const PageCheck& check = *static_cast<const PageCheck*>(context);
  const bool sound = is_sound(check.base);
  return check.alone ? (sound ? renew_mutex(check.base) : make_page(check.base)) : sound;
}

// With the file's first byte locked: the file one page long and mapped.
// alone (no other copy has the page open) makes a page that is not sound
// (no layout, another layout, a damaged mutex) afresh, and renews a sound
// page's mutex; otherwise the page is used as the others made it when it is
// sound, and not at all when not (they may be holding its mutex: only a
// copy alone may make it again).
MappedRegion map_page(int handle, bool alone) {
  FileInfo info;
  if (file_info(handle, &info) != 0) return {};
  if (info.size < static_cast<FileOffset>(kPageBytes) && file_truncate(handle, kPageBytes) != 0) return {};
  MappedRegion region = map_shared(handle, kPageBytes, true);
  if (!region.base) return region;
  PageCheck check{region.base, alone};
  if (!mapped_guarded(check_page, &check)) unmap(region);
  return region;
}

// Byte 0 of the page file is locked while a copy makes or checks the page;
// every copy that has the page open holds a shared lock of byte 1, so a
// copy that can lock byte 1 for itself alone knows it is the only one.
constexpr FileOffset kMakingByte = 0;
constexpr FileOffset kPresentByte = 1;

}  // namespace

struct ChangePage {
  MappedRegion region;
  int handle;  // holds the shared lock that says this copy has the page open
};

ChangePage* change_page_open(const char* path, int mode) {
  static_assert(kMutexAt % 8 == 0 && kMutexAt + 64 <= kPageBytes);
  if (!setting_on(EnvVar::change_page, true) || kMutexAt + kSharedMutexBytes > kPageBytes) return nullptr;
  const int handle = file_open(path, OpenMode::read_write | OpenMode::create, mode);
  if (handle < 0) return nullptr;
  MappedRegion region;
  if (mapping_suits(handle) && file_lock_range(handle, kMakingByte, 1, true, true, false)) {
    const bool alone = file_lock_range(handle, kPresentByte, 1, true, false, false);
    region = map_page(handle, alone);
    // Present from now on (a lock held alone becomes the shared one).
    if (region.base && !file_lock_range(handle, kPresentByte, 1, true, true, true)) unmap(region);
    file_lock_range(handle, kMakingByte, 1, false, false, false);
  }
  ChangePage* page = region.base ? new (std::nothrow) ChangePage{region, handle} : nullptr;
  if (!page) {
    unmap(region);
    file_close(handle);  // its locks go with it
  }
  return page;
}

void change_page_close(ChangePage* page) {
  if (!page) return;
  unmap(page->region);
  file_close(page->handle);
  delete page;
}

void* change_page_queue(ChangePage* page) { return page->region.base + kMutexAt; }

void change_page_publish(ChangePage* page, uint64_t number, const ChangeSizes& sizes) {
  uint8_t* base = page->region.base;
  // A sequence lock with one writer (who holds the writer lock): the number
  // goes to 0 while the sizes change, so a reader that loads the same
  // number before and after them read them whole.
  __atomic_store_n(word(base, kNumberAt), uint64_t{0}, __ATOMIC_RELAXED);
  __atomic_thread_fence(__ATOMIC_RELEASE);
  __atomic_store_n(word(base, kDataSizeAt), sizes.data, __ATOMIC_RELAXED);
  __atomic_store_n(word(base, kIndexSizeAt), sizes.index, __ATOMIC_RELAXED);
  __atomic_store_n(word(base, kJournalSizeAt), sizes.journal, __ATOMIC_RELAXED);
  __atomic_store_n(word(base, kNumberAt), number, __ATOMIC_RELEASE);
}

bool change_page_sizes(const ChangePage* page, uint64_t number, ChangeSizes* sizes) {
  const uint8_t* base = page->region.base;
  if (number == 0 || __atomic_load_n(word(base, kNumberAt), __ATOMIC_ACQUIRE) != number) return false;
  sizes->data = __atomic_load_n(word(base, kDataSizeAt), __ATOMIC_RELAXED);
  sizes->index = __atomic_load_n(word(base, kIndexSizeAt), __ATOMIC_RELAXED);
  sizes->journal = __atomic_load_n(word(base, kJournalSizeAt), __ATOMIC_RELAXED);
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  return __atomic_load_n(word(base, kNumberAt), __ATOMIC_RELAXED) == number;
}

bool change_page_names_index(const char* path) {
  const int handle = file_open(path, OpenMode::read, 0);
  if (handle < 0) return false;
  uint8_t head[kMutexAt];
  const bool read = file_pread_full(handle, head, sizeof head, 0) == static_cast<ByteCount>(sizeof head);
  file_close(handle);
  uint64_t number = 0, index_size = 0;
  if (read) {
    std::memcpy(&number, head + kNumberAt, sizeof number);
    std::memcpy(&index_size, head + kIndexSizeAt, sizeof index_size);
  }
  return read && std::memcmp(head, kMagic, sizeof kMagic) == 0 && number != 0 && index_size != 0;
}

}  // namespace vorn
