/*
 * Translates between errno and the engine's error kinds with one table searched in both
 * directions. An OsError carries the raw number beside the kind, so an error saved and later
 * restored keeps its exact number even when its kind is other.
 */
#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

namespace vorn {
namespace {

struct KindNumber {
  OsErrorKind kind;
  int number;
};

// The first row of a kind gives its number when the engine sets it.
constexpr KindNumber kKinds[] = {
    {OsErrorKind::no_such_file, ENOENT},   {OsErrorKind::exists, EEXIST},
    {OsErrorKind::no_space, ENOSPC},       {OsErrorKind::over_quota, EDQUOT},
    {OsErrorKind::too_big, EFBIG},         {OsErrorKind::too_many_files, ENFILE},
    {OsErrorKind::too_many_files, EMFILE}, {OsErrorKind::access_denied, EACCES},
    {OsErrorKind::not_permitted, EPERM},   {OsErrorKind::read_only_disk, EROFS},
    {OsErrorKind::across_devices, EXDEV},  {OsErrorKind::interrupted, EINTR},
    {OsErrorKind::would_block, EAGAIN},    {OsErrorKind::bad_handle, EBADF},
    {OsErrorKind::name_too_long, ENAMETOOLONG}, {OsErrorKind::input_output, EIO},
    {OsErrorKind::no_memory, ENOMEM},
};
// EWOULDBLOCK has no row of its own and relies on being equal to EAGAIN.
static_assert(EAGAIN == EWOULDBLOCK, "one kind for both");

OsErrorKind kind_of(int number) {
  if (number == 0) return OsErrorKind::none;
  for (const KindNumber& k : kKinds)
    if (k.number == number) return k.kind;
  return OsErrorKind::other;
}

// Not an exact inverse of kind_of: EMFILE reads as too_many_files, which is set as ENFILE, and
// other is set as EIO.
int number_of(OsErrorKind kind) {
  for (const KindNumber& k : kKinds)
    if (k.kind == kind) return k.number;
  return kind == OsErrorKind::none ? 0 : EIO;
}

}  // namespace

OsError last_os_error() { return OsError{kind_of(errno), errno}; }

void set_last_os_error(OsErrorKind kind) { errno = number_of(kind); }

void restore_last_os_error(OsError error) { errno = error.number; }

void clear_last_os_error() { errno = 0; }

const char* os_error_text(OsError error) { return std::strerror(error.number); }

}  // namespace vorn
