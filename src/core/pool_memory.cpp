#include "core/pool_memory.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/control_block.h"
#include "core/core_hooks.h"
#include "core/error_report.h"
#include "core/recovery_levels.h"
#include "platform/environment.h"
#include "platform/memory_poison.h"

namespace vorn {

namespace {

struct MemoryState {
  ListAnchor buckets[256];
  ListAnchor global;        // every pool and every block
  uint64_t total = 0;       // heap bytes taken by all blocks
  uint32_t live_blocks = 0;
  size_t pools = 0;
  uint16_t trailer_count = 0;
  bool zero_fill = false;
  bool check = false;
  Pool* mm_pool = nullptr;
  uint32_t starts = 0;      // mm_init calls so far
};
MemoryState mem;

// Freed blocks and pool records are kept for a while before they go back to
// the heap, so that a second free of the same pointer finds the freed mark
// and is reported instead of touching released memory. Everything after the
// first `marked` bytes (the header with the mark) is poisoned meanwhile, so
// that the sanitizer build reports a use after free that the held memory
// would otherwise hide.
class Quarantine {
 public:
  void hold(void* p, size_t bytes, size_t marked) {
    if (bytes > kMaxBytes) {
      std::free(p);
      return;
    }
    while (count_ == kSlots || held_bytes_ + bytes > kMaxBytes) evict();
    poison_memory(static_cast<uint8_t*>(p) + marked, bytes - marked);
    slots_[(head_ + count_) % kSlots] = {p, bytes};
    ++count_;
    held_bytes_ += bytes;
  }
  ~Quarantine() {
    while (count_) evict();
  }

 private:
  static constexpr size_t kSlots = 256;
  static constexpr size_t kMaxBytes = 1 << 20;
  void evict() {
    unpoison_memory(slots_[head_].p, slots_[head_].bytes);
    std::free(slots_[head_].p);
    held_bytes_ -= slots_[head_].bytes;
    head_ = (head_ + 1) % kSlots;
    --count_;
  }
  struct Slot {
    void* p;
    size_t bytes;
  };
  Slot slots_[kSlots] = {};
  size_t head_ = 0, count_ = 0, held_bytes_ = 0;
};
Quarantine quarantine;

constexpr size_t kHeaderSize = sizeof(BlockHeader);
constexpr uint32_t round_even(uint32_t n) { return n + (n & 1); }

uint32_t block_total(uint32_t size) {
  return static_cast<uint32_t>(kHeaderSize + round_even(size) + 4u * mem.trailer_count);
}

uint8_t pool_hash(const char* name) {
  if (!name) return 127;
  unsigned h = static_cast<uint8_t>(name[0]);
  for (int i = 1; i < kPoolNameLen; ++i) h = (static_cast<uint8_t>(name[i]) + 2 * h) % 256;
  return static_cast<uint8_t>(h);
}

ListAnchor* bucket_of(const char* name, uint32_t level) {
  return &mem.buckets[pool_hash(name) % 128 + (level > ctl.sys_level ? 128 : 0)];
}

// Guard pairs after the data: 0xBABE, then the offset of the second word from
// the header XOR 0xBABE.
uint8_t* trailer_of(BlockHeader* b) { return reinterpret_cast<uint8_t*>(b) + kHeaderSize + round_even(b->size); }

void write_trailer(BlockHeader* b) {
  uint8_t* t = trailer_of(b);
  for (int i = 0; i < mem.trailer_count; ++i) {
    const uint16_t second_off = static_cast<uint16_t>(kHeaderSize + round_even(b->size) + 4 * i + 2);
    const uint16_t words[2] = {0xBABE, static_cast<uint16_t>(second_off ^ 0xBABE)};
    std::memcpy(t + 4 * i, words, 4);
  }
}

// Checks every guard pair; reports each damaged one with text.
void check_trailer(BlockHeader* b, const char* text) {
  const uint8_t* t = trailer_of(b);
  for (int i = 0; i < mem.trailer_count; ++i) {
    uint16_t words[2];
    std::memcpy(words, t + 4 * i, 4);
    const uint16_t second_off = static_cast<uint16_t>(kHeaderSize + round_even(b->size) + 4 * i + 2);
    if (words[0] != 0xBABE || words[1] != static_cast<uint16_t>(second_off ^ 0xBABE))
      sys_err("MM", __LINE__, "%s", text);
  }
}

// Name comparison as unsigned bytes; an unnamed pool sorts as all zeros.
int compare_names(const char* a, const char* b) {
  static const char zero[kPoolNameLen] = {};
  return std::memcmp(a ? a : zero, b ? b : zero, kPoolNameLen);
}

// Checks and releases one block of a pool that is being freed. False when the
// block is not a live one.
bool release_pool_block(BlockHeader* b) {
  if (b->mark == kMarkFreed) {
    sys_err("MM", __LINE__, "free_pool() - attempting to free freed memory");
    return false;
  }
  if (b->mark != kMarkLive) {
    sys_err("MM", __LINE__, "free_pool() - attempting to free unallocated memory");
    return false;
  }
  ut_remove_from_lst(b, &b->global, &mem.global);
  b->mark = kMarkFreed;
  check_trailer(b, "mm_free() - corrupted trailer");
  quarantine.hold(b, block_total(b->size), kHeaderSize);
  return true;
}

// run_owner_release is false only when the whole memory is reset: the owner's
// other blocks may already be gone then.
void free_pool_now(Pool* pool, bool run_owner_release = true) {
  if (run_owner_release && pool->on_free) {
    void (*release)(Pool*) = pool->on_free;
    pool->on_free = nullptr;
    release(pool);
  }
  // Blocks first: each is unlinked from the global list and released. A
  // block whose mark is wrong is left in place; the walk stops there, since
  // its links can no longer be trusted.
  for (void* e = pool->block_list.first; e;) {
    auto* b = static_cast<BlockHeader*>(e);
    void* next = b->pool_link.next;
    if (!release_pool_block(b)) break;
    e = next;
  }
  pool->block_list = {};
  pool->mark = kMarkFreed;
  mem.total -= pool->bytes;
  mem.live_blocks -= pool->blocks;
  ut_remove_from_lst(pool, &pool->bucket_link, pool->bucket);
  ut_remove_from_lst(pool, &pool->global, &mem.global);
  if (pool == mem.mm_pool) mem.mm_pool = nullptr;
  --mem.pools;
  quarantine.hold(pool, sizeof(Pool), offsetof(Pool, mark) + sizeof pool->mark);
}

bool check_memory_test(void* pool) { return mm_check_memory(static_cast<Pool*>(pool)); }
bool dbg_trailer_test(void* block) { return dbg_trailer(static_cast<BlockHeader*>(block)); }

}  // namespace

bool mm_init() {
  ++mem.starts;
  for (ListAnchor& b : mem.buckets)
    while (b.first) free_pool_now(static_cast<Pool*>(b.first), false);
  mem.global = {};
  mem.total = 0;
  mem.live_blocks = 0;
  const char* tc = env_value(EnvVar::trailer_count);
  mem.trailer_count = tc ? static_cast<uint16_t>(std::strtoul(tc, nullptr, 10)) : 0;
  mem.zero_fill = env_value(EnvVar::zero_malloc) != nullptr;
  mem.check = env_value(EnvVar::check_mem) != nullptr;
  mem.mm_pool = mm_get_pool("   MMPOOL  ", ctl.sys_level);
  if (core_hooks.mm_fill_vector) core_hooks.mm_fill_vector();
  return true;
}

Pool* mm_system_pool() { return mem.mm_pool; }
uint32_t mm_start_count() { return mem.starts; }
size_t mm_pool_count() { return mem.pools; }

namespace {

// A new unnamed pool. It is never the one asked for, and no name sorts
// below its blank one: it goes after every pool of its level or a higher
// one, before the first of a lower level. A bucket holds its pools by level
// from the highest down, so that place is found from the bucket's end, over
// the lower levels only, rather than from its start over every unnamed pool
// (they share one bucket: a memory file's pages take one each).
Pool* new_unnamed_pool(ListAnchor* bucket, uint32_t level) {
  void* e = bucket->last;
  while (e && static_cast<Pool*>(e)->level < level) e = static_cast<Pool*>(e)->bucket_link.prev;
  Pool* lower = static_cast<Pool*>(e ? static_cast<Pool*>(e)->bucket_link.next : bucket->first);
  return mm_new_pool(lower, bucket, nullptr, level);
}

}  // namespace

Pool* mm_get_pool(const char* name, uint32_t level, uint32_t) {
  ListAnchor* bucket = bucket_of(name, level);
  if (!name) return new_unnamed_pool(bucket, level);
  for (void* e = bucket->first; e; e = static_cast<Pool*>(e)->bucket_link.next) {
    Pool* p = static_cast<Pool*>(e);
    if (p->level < level) return mm_new_pool(p, bucket, name, level);
    if (p->level == level) {
      const int cmp = compare_names(p->name, name);
      if (cmp == 0) return p;
      if (cmp < 0) return mm_new_pool(p, bucket, name, level);
    }
  }
  return mm_new_pool(nullptr, bucket, name, level);
}

Pool* mm_find_pool(const char* name, uint32_t level) {
  ListAnchor* bucket = bucket_of(name, level);
  for (void* e = bucket->first; e; e = static_cast<Pool*>(e)->bucket_link.next) {
    Pool* p = static_cast<Pool*>(e);
    if (p->level < level) return nullptr;
    if (p->level == level) {
      const int cmp = compare_names(p->name, name);
      if (cmp == 0 && name) return p;
      if (cmp < 0) return nullptr;
    }
  }
  return nullptr;
}

Pool* mm_new_pool(Pool* insert_before, ListAnchor* bucket, const char* name, uint32_t level) {
  void* mem_for_pool = std::malloc(sizeof(Pool));
  if (!mem_for_pool) mm_panic();
  auto* pool = new (mem_for_pool) Pool{};
  pool->level = static_cast<uint16_t>(level);
  if (name) std::memcpy(pool->name, name, kPoolNameLen);
  pool->bucket = bucket;
  pool->mark = kMarkLive;
  if (insert_before) {
    pool->bucket_link.next = insert_before;
    ut_add_to_lst(pool, &pool->bucket_link, nullptr);
    if (bucket->first == insert_before) bucket->first = pool;
  } else {
    ut_add_to_lst(pool, &pool->bucket_link, bucket);
  }
  ut_add_to_lst(pool, &pool->global, &mem.global);
  ++mem.pools;
  return pool;
}

void* mm_alloc(Pool* pool, uint32_t size) {
  if (size == 0) {
    sys_err("MM", __LINE__, "mm_alloc() - zero bytes requested");
    return nullptr;
  }
  if (!pool) {
    sys_err("MM", __LINE__, "mm_alloc() - no pool specified");
    return nullptr;
  }
  if (pool->mark != kMarkLive) {
    sys_err("MM", __LINE__, "mm_alloc() - invalid pool id");
    return nullptr;
  }
  const uint32_t total = block_total(size);
  auto* b = static_cast<BlockHeader*>(std::malloc(total));
  if (!b) mm_panic();
  b->mark = kMarkLive;
  b->size = size;
  b->pool = pool;
  ut_add_to_lst(b, &b->pool_link, &pool->block_list);
  ut_add_to_lst(b, &b->global, &mem.global);
  write_trailer(b);
  void* data = reinterpret_cast<uint8_t*>(b) + kHeaderSize;
  if (mem.zero_fill) std::memset(data, 0, size);
  mem.total += total;
  ++mem.live_blocks;
  pool->bytes += total;
  ++pool->blocks;
  if (mem.check) mm_check_pools();
  return data;
}

void mm_free(void* ptr) {
  if (mem.check) mm_check_pools();
  if (!ptr) {
    sys_err("MM", __LINE__, "mm_free() - attempting to free unallocated memory");
    return;
  }
  auto* b = reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(ptr) - kHeaderSize);
  if (b->mark == kMarkFreed) {
    sys_err("MM", __LINE__, "mm_free() - attempting to free freed memory");
    return;
  }
  if (b->mark != kMarkLive) {
    sys_err("MM", __LINE__, "mm_free() - attempting to free unallocated memory");
    return;
  }
  ut_remove_from_lst(b, &b->global, &mem.global);
  b->mark = kMarkFreed;
  const uint32_t total = block_total(b->size);
  mem.total -= total;
  --mem.live_blocks;
  Pool* pool = b->pool;
  pool->bytes -= total;
  --pool->blocks;
  check_trailer(b, "mm_free() - corrupted trailer");
  ut_remove_from_lst(b, &b->pool_link, &pool->block_list);
  quarantine.hold(b, total, kHeaderSize);
}

void mm_free_pool(Pool* pool) {
  if (mem.check) mm_check_pools();
  if (!pool) return;
  if (pool->mark == kMarkFreed) {
    sys_err("MM", __LINE__, "free_pool() - attempting to free freed memory");
    return;
  }
  if (pool->mark != kMarkLive) {
    sys_err("MM", __LINE__, "free_pool() - attempting to free unallocated memory");
    return;
  }
  free_pool_now(pool);
  if (mem.check) mm_check_pools();
}

void mm_free_level(uint32_t level) {
  for (int i = 128; i < 256; ++i) {
    ListAnchor& bucket = mem.buckets[i];
    while (bucket.first && static_cast<Pool*>(bucket.first)->level >= level)
      free_pool_now(static_cast<Pool*>(bucket.first));
  }
  if (mem.check) mm_check_pools();
}

int MM_ALLOC_INFO(void*, uint32_t* total, uint32_t* count) {
  if (total) *total = static_cast<uint32_t>(mem.total);
  if (count) *count = mem.live_blocks;
  return 1;
}

bool mm_check_pools() {
  bool ok = true;
  for (ListAnchor& b : mem.buckets)
    ok = ut_lnk_verify(&b, offsetof(Pool, bucket_link), check_memory_test, "Pool List") && ok;
  return ok;
}

bool mm_check_memory(Pool* pool) {
  ut_lnk_verify(&pool->block_list, offsetof(BlockHeader, pool_link), dbg_trailer_test, "Memory List");
  return true;
}

bool dbg_trailer(BlockHeader* block) {
  if (block->mark != kMarkLive) {
    sys_err("MM", __LINE__, "pointer has not been allocated");
    return true;
  }
  check_trailer(block, "dbg_trailer() - corrupted trailer");
  return true;
}

void mm_panic() {
  err_format("mm_alloc - panic out of memory\n");
  os_sys_err("MM", __LINE__);
  level_jump(3);
}

// ---- allocation helpers

void* mm_alloc_arr(Pool* pool, uint32_t size, uint32_t count) {
  return mm_alloc(pool, ((size + 1u) & ~1u) * count);
}

void* mm_alloc_desc(Pool* pool, mem_desc* desc, uint16_t n) {
  void* block = mm_alloc(pool, n);
  desc->length = n;
  desc->address = block;
  return block;
}

namespace {
constexpr char kGeneralPool[] = " <LEIOMAH> ";
static_assert(sizeof kGeneralPool == kPoolNameLen + 1);
}  // namespace

void* mm_alloc_gen(uint32_t n) { return mm_alloc(mm_get_pool(kGeneralPool, ctl.sys_level), n); }

void mm_free_gen(void* block) { mm_free(block); }

}  // namespace vorn
