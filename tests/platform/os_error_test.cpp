// The platform's error values: every kind the engine tests comes from the
// system's numbers, an error the engine sets reads back as the same kind,
// and the number and text stay the system's for messages.
#include "platform/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace vorn {
namespace {

// Leaves errno as it found it, so that no case sees another's error.
class LastErrorKept {
 public:
  LastErrorKept() : saved_(errno) {}
  // As a destructor this runs however the test body is left, and after its last check.
  ~LastErrorKept() { errno = saved_; }

 private:
  int saved_;
};

TEST(OsError, SystemNumbersReadAsTheirKinds) {
  LastErrorKept kept;
  // ENFILE and EMFILE share one kind, so only the number tells them apart. EAGAIN and EWOULDBLOCK
  // are the same number on Linux; both names are listed so that either reads as would_block.
  // ENOTDIR stands for the numbers without a kind of their own: it reads as other, yet keeps its
  // number and text.
  const struct {
    int number;
    OsErrorKind kind;
  } cases[] = {
      {0, OsErrorKind::none},
      {ENOENT, OsErrorKind::no_such_file},
      {EEXIST, OsErrorKind::exists},
      {ENOSPC, OsErrorKind::no_space},
      {EDQUOT, OsErrorKind::over_quota},
      {EFBIG, OsErrorKind::too_big},
      {ENFILE, OsErrorKind::too_many_files},
      {EMFILE, OsErrorKind::too_many_files},
      {EACCES, OsErrorKind::access_denied},
      {EPERM, OsErrorKind::not_permitted},
      {EROFS, OsErrorKind::read_only_disk},
      {EXDEV, OsErrorKind::across_devices},
      {EINTR, OsErrorKind::interrupted},
      {EAGAIN, OsErrorKind::would_block},
      {EWOULDBLOCK, OsErrorKind::would_block},
      {EBADF, OsErrorKind::bad_handle},
      {ENAMETOOLONG, OsErrorKind::name_too_long},
      {EIO, OsErrorKind::input_output},
      {ENOMEM, OsErrorKind::no_memory},
      {ENOTDIR, OsErrorKind::other},
  };
  for (const auto& c : cases) {
    errno = c.number;
    // Taken as a copy before any check runs, so that nothing the checks call can change the errno
    // being tested.
    const OsError error = last_os_error();
    EXPECT_EQ(error.kind, c.kind) << c.number;
    EXPECT_EQ(error.number, c.number) << "the number stays the system's, for messages";
    EXPECT_STREQ(os_error_text(error), std::strerror(c.number));
  }
}

TEST(OsError, SetKindsReadBackAndSavedErrorsComeBackWhole) {
  LastErrorKept kept;
  for (OsErrorKind kind : {OsErrorKind::no_such_file, OsErrorKind::too_many_files, OsErrorKind::would_block,
                           OsErrorKind::bad_handle, OsErrorKind::name_too_long, OsErrorKind::input_output,
                           OsErrorKind::no_memory}) {
    set_last_os_error(kind);
    EXPECT_EQ(last_os_error().kind, kind) << static_cast<int>(kind);
  }
  // Two system numbers read as this kind, so setting it has to settle on one of them.
  set_last_os_error(OsErrorKind::too_many_files);
  EXPECT_EQ(last_os_error().number, ENFILE) << "the engine's own refusal reads as the system's table full";

  // EMFILE shows that restoring uses the saved number: going by the kind alone would bring back
  // ENFILE, as the check above shows. The clear in between makes sure the value was really put
  // back and not just left standing.
  errno = EMFILE;
  const OsError saved = last_os_error();
  clear_last_os_error();
  EXPECT_EQ(last_os_error().kind, OsErrorKind::none);
  restore_last_os_error(saved);
  EXPECT_EQ(last_os_error().number, EMFILE);
}

TEST(OsError, OutOfSpaceMeansFullDiskQuotaOrFileLimit) {
  const struct {
    OsErrorKind kind;
    bool out_of_space;
  } cases[] = {{OsErrorKind::no_space, true},     {OsErrorKind::over_quota, true},
               {OsErrorKind::too_big, true},      {OsErrorKind::input_output, false},
               {OsErrorKind::access_denied, false}, {OsErrorKind::none, false}};
  // The number is 0 in every row, so the answer has to come from the kind alone.
  for (const auto& c : cases) EXPECT_EQ(is_out_of_space(OsError{c.kind, 0}), c.out_of_space);
}

}  // namespace
}  // namespace vorn
