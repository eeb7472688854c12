#include "platform/memory_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace vorn {

namespace {

constexpr uintptr_t kHugePage = static_cast<uintptr_t>(kHugePageBytes);

// Asks for huge pages over the whole huge pages inside [begin, end).
// Under a hypervisor that shadows the guest's page tables, every 4 KB page
// a process writes first costs a trip to the host that the guest cannot
// make ahead (the populate below does not spare it); one huge page costs
// one trip for 512 of them.
void advise_huge_pages(uintptr_t begin, uintptr_t end) {
#ifdef MADV_HUGEPAGE
  const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = end & ~(kHugePage - 1);
  // Only an advice: without huge pages the small ones serve as before.
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)begin, (void)end;
#endif
}

}  // namespace

void populate_memory(void* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (end <= begin) return;
  advise_huge_pages(begin, end);
  // The pages come on first touch when this fails: nothing is lost.
  (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)p, (void)bytes;
#endif
}

}  // namespace vorn
