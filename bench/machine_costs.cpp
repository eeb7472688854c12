// What the machine charges for the three kernel services the engine's short
// works spend most on, to read the application benchmark's ratios by: a
// system call that does nothing, a record lock taken and given back (two
// open-file-description lock calls on a lock byte, as every held record and
// every change's writer lock costs), and the first touch of a fresh page.
// Under a hypervisor that shadows the guest's page tables the last two cost
// many times what they cost on bare metal.
//
//   build/bench/bench_machine_costs
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr off_t kLockByte = 0x3FFFFFFF;  // where the engine's lock bytes begin
constexpr off_t kRecordLength = 82;      // the demo customer's, so bytes differ as in a run

void BM_EmptySystemCall(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(syscall(SYS_getppid));
}
BENCHMARK(BM_EmptySystemCall);

// One lock and one unlock of a record's lock byte, a different record each
// time (as a batch run walks its file).
void BM_RecordLockAndUnlock(benchmark::State& state) {
  char path[] = "/tmp/vorn-machine-costs-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  unlink(path);
  struct flock lock {};
  lock.l_whence = SEEK_SET;
  lock.l_len = 1;
  off_t record = 0;
  for (auto _ : state) {
    lock.l_start = kLockByte + record;
    lock.l_type = F_WRLCK;
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) state.SkipWithError("lock refused");
    lock.l_type = F_UNLCK;
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) state.SkipWithError("unlock refused");
    record = (record + kRecordLength) % (kRecordLength * 1000000);
  }
  close(fd);
}
BENCHMARK(BM_RecordLockAndUnlock);

// Per page: a fresh anonymous mapping of 256 pages written once a page.
void BM_FirstTouchOfAPage(benchmark::State& state) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  constexpr size_t kPages = 256;
  for (auto _ : state) {
    void* block = mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
      state.SkipWithError("no memory");
      break;
    }
    auto* bytes = static_cast<volatile uint8_t*>(block);
    for (size_t i = 0; i < kPages; ++i) bytes[i * page] = 1;
    munmap(block, kPages * page);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPages));
}
BENCHMARK(BM_FirstTouchOfAPage);

}  // namespace
