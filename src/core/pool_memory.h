// Pool memory.
//
// Every module allocates from a named pool tied to a recovery level. Leaving
// a level frees every pool of that level and above at once (mm_free_level).
// Each block has a header with a validity mark and may carry guard words after
// its data; VORN_CHECK_MEM verifies every list on every allocation and free,
// VORN_ZERO_MALLOC zero-fills new blocks, VORN_TRAILER_COUNT sets the number
// of guard pairs. Data handed out is 16-byte aligned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/lists.h"

namespace vorn {

constexpr uint32_t kMarkLive = 0xBABE;
constexpr uint32_t kMarkFreed = 0xFFFF4541;  // the complement of the live mark
constexpr int kPoolNameLen = 11;

struct Pool {
  ListLink global;          // link in the global block list
  uint32_t mark;
  uint32_t bytes;           // heap bytes of the pool's blocks, headers and guards included
  uint32_t blocks;          // live blocks
  uint16_t level;
  char name[kPoolNameLen];  // blank-padded; all zero for an unnamed pool
  ListAnchor* bucket;
  ListLink bucket_link;
  ListAnchor block_list;
  // What the pool belongs to, and what must go when the pool goes: a memory
  // file keeps its block and page pool outside its data pool and frees them
  // here, so leaving the data pool's level takes the whole file.
  void* owner;
  void (*on_free)(Pool* pool);
};

// Directly before the data of every block.
struct BlockHeader {
  ListLink global;
  uint32_t mark;
  uint32_t size;  // the size asked for
  Pool* pool;
  ListLink pool_link;
};
static_assert(sizeof(BlockHeader) % 16 == 0, "block data must stay 16-byte aligned");

// Reads the environment, empties the buckets (freeing any pools left from an
// earlier start), creates the system pool "   MMPOOL  " and has the memory-file
// driver fill its operation vector (core_hooks.mm_fill_vector). Always true.
bool mm_init();
// How many times mm_init has run: a block kept with the count of its
// pools' start belongs to the pools now live only while the count holds.
uint32_t mm_start_count();

// The pool of that name (11 characters, or null for a new unnamed pool) and
// level, created when missing.
Pool* mm_get_pool(const char* name, uint32_t level, uint32_t unused = 0);
// The pool of that name and level, or null; never creates one.
Pool* mm_find_pool(const char* name, uint32_t level);
Pool* mm_new_pool(Pool* insert_before, ListAnchor* bucket, const char* name, uint32_t level);

void* mm_alloc(Pool* pool, uint32_t size);
void mm_free(void* ptr);
void mm_free_pool(Pool* pool);
void mm_free_level(uint32_t level);

// count x size bytes, size rounded up to even.
void* mm_alloc_arr(Pool* pool, uint32_t size, uint32_t count);
struct mem_desc {
  uint16_t length = 0;
  void* address = nullptr;
};
void* mm_alloc_desc(Pool* pool, mem_desc* desc, uint16_t n);
// Blocks of the general pool " <LEIOMAH> " of the system level, which
// outlive every process level.
void* mm_alloc_gen(uint32_t n);
void mm_free_gen(void* block);

// Total heap bytes and live blocks over all pools; 1.
int MM_ALLOC_INFO(void* unused, uint32_t* total, uint32_t* count);

bool mm_check_pools();
bool mm_check_memory(Pool* pool);
bool dbg_trailer(BlockHeader* block);

// Out of memory: reports and leaves the current level with code 3.
[[noreturn]] void mm_panic();

// The system pool of the memory-file driver.
Pool* mm_system_pool();

// Number of pools currently alive (for diagnosis and tests).
size_t mm_pool_count();

}  // namespace vorn
