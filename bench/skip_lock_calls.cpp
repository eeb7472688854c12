// A preload for measuring what the lock calls of a run cost, and nothing
// else: bench/application.sh runs RAISE BALANCE on a private copy of a root,
// alone, with this library preloaded, so that no other process could have
// needed the locks it leaves out.
//
// VORN_BENCH_SKIP_LOCKS=whole: the whole-file lock calls (lock byte of seek
//                              0, which is the writer's lock of a change)
//                              answer success without a system call
// VORN_BENCH_SKIP_LOCKS=all:   every open-file-description lock call does
// Any other call goes to the C library's fcntl as it came.
#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr off_t kWholeFileLockByte = 0x3FFFFFFF;

bool skipped(int command, const void* argument) {
  if (command != F_OFD_SETLK && command != F_OFD_SETLKW) return false;
  static const char* which = std::getenv("VORN_BENCH_SKIP_LOCKS");
  if (!which) return false;
  if (std::strcmp(which, "all") == 0) return true;
  return std::strcmp(which, "whole") == 0 && static_cast<const struct flock*>(argument)->l_start == kWholeFileLockByte;
}

using Fcntl = int (*)(int, int, ...);

Fcntl next_definition(const char* name) { return reinterpret_cast<Fcntl>(dlsym(RTLD_NEXT, name)); }

}  // namespace

extern "C" int fcntl(int fd, int command, ...) {
  static const Fcntl real = next_definition("fcntl");
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return skipped(command, argument) ? 0 : real(fd, command, argument);
}

extern "C" int fcntl64(int fd, int command, ...) {
  static const Fcntl real = next_definition("fcntl64");
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return skipped(command, argument) ? 0 : real(fd, command, argument);
}
