#include "platform/mapped_file.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/vfs.h>

#include <atomic>
#include <cstring>

namespace vorn {

namespace {

// Filesystems whose pages every process on this machine shares: what a
// mapping shows is what the last pwrite left. (Network filesystems, FUSE and
// anything unknown are read with pread.)
constexpr unsigned long kLocalFilesystems[] = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x9123683E,  // btrfs
    0x01021994,  // tmpfs
    0x794C7630,  // overlayfs
    0x2FC12FC1,  // zfs
    0xF2F52010,  // f2fs
    0x52654973,  // reiserfs
    0x3153464A,  // jfs
};

// The copy under way, if any. The handler reads it, so its stores must stay
// where they are around the copy (volatile, and the signal fences below).
thread_local sigjmp_buf* volatile t_guard = nullptr;
struct sigaction g_previous;                 // the SIGBUS action before ours
bool g_installed = false;

void on_bus_error(int sig, siginfo_t* info, void* context) {
  mapped_fault_return(sig);
  // Not a guarded copy: what was there before us decides.
  if ((g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_sigaction) {
    g_previous.sa_sigaction(sig, info, context);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN && g_previous.sa_handler) {
    g_previous.sa_handler(sig);
  } else {
    // Returning repeats the fault under the default action.
    ::signal(sig, SIG_DFL);
  }
}

void install_guard() {
  if (g_installed) return;
  g_installed = true;
  struct sigaction action {};
  action.sa_sigaction = on_bus_error;
  // SA_NODEFER: the jump out of the handler leaves SIGBUS unblocked without
  // a signal-mask call per copy.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &g_previous);
}

// Runs work with a SIGBUS of a page the file no longer reaches (or, on a
// store, a page the filesystem has no room for) turned into false. The
// guard of an enclosing call is put back either way, so guards nest.
template <typename Work>
bool under_guard(Work&& work) {
  sigjmp_buf* const outer = t_guard;
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {  // the handler cleared t_guard
    t_guard = outer;
    return false;
  }
  t_guard = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const bool answer = work();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_guard = outer;
  return answer;
}

bool guarded_copy(void* to, const void* from, size_t count) {
  return under_guard([&] {
    std::memcpy(to, from, count);
    return true;
  });
}

}  // namespace

bool mapping_suits(int handle) {
  struct statfs info {};
  if (::fstatfs(handle, &info) != 0) return false;
  for (unsigned long type : kLocalFilesystems)
    if (static_cast<unsigned long>(info.f_type) == type) return true;
  return false;
}

MappedRegion map_shared(int handle, size_t length, bool writable) {
  install_guard();
  const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
  void* base = ::mmap(nullptr, length, protection, MAP_SHARED | MAP_NORESERVE, handle, 0);
  if (base == MAP_FAILED) return MappedRegion{};
  return MappedRegion{static_cast<uint8_t*>(base), length};
}

void unmap(MappedRegion& region) {
  if (region.base) ::munmap(region.base, region.length);
  region = MappedRegion{};
}

bool mapped_copy(void* to, const void* from, size_t count) {
  return guarded_copy(to, from, count);
}

bool mapped_store(void* to, const void* from, size_t count) { return guarded_copy(to, from, count); }

bool mapped_load_u64(const void* from, uint64_t* value) { return mapped_load_u64s(from, value, 1); }

bool mapped_load_u64s(const void* from, uint64_t* values, size_t count) {
  return under_guard([&] {
    const uint64_t* words = static_cast<const uint64_t*>(from);
    for (size_t i = 0; i < count; ++i) values[i] = __atomic_load_n(words + i, __ATOMIC_ACQUIRE);
    return true;
  });
}

bool mapped_guarded(bool (*read)(void* context), void* context) {
  return under_guard([&] { return read(context); });
}

void mapped_fault_return(int sig) {
  if (sig != SIGBUS || !t_guard) return;
  sigjmp_buf* jump = t_guard;
  t_guard = nullptr;
  // The handler that called us may have been entered with SIGBUS blocked
  // (the terminal's fatal-signal handler is): the jump does not restore the
  // mask, and a blocked SIGBUS on the next cut file would kill the process.
  sigset_t bus;
  sigemptyset(&bus);
  sigaddset(&bus, SIGBUS);
  ::pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
  siglongjmp(*jump, 1);
}

}  // namespace vorn
