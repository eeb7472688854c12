// Files created for the system files of "0SA" (users and their passwords)
// are not readable by other users; data files stay shared.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "files/record_file/record_file.h"
#include "support/test_env.h"

namespace vorn {
namespace {

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

TEST(PrivateFiles, CreatedZeroSixFortyOnlyWhenAsked) {
  test::TempDataRoot root;
  const mode_t old_mask = umask(022);
  struct Case {
    const char* name;
    int flags;
    mode_t mode;
  };
  for (const Case c : {Case{"SHARED", kBrfCreate, 0644}, Case{"USER", kBrfCreate | kBrfPrivate, 0640},
                       Case{"SYSPARM", kBrfCreate | kBrfExclusive | kBrfPrivate, 0640}}) {
    SCOPED_TRACE(c.name);
    const std::string path = root.path() + "/" + c.name;
    uint16_t status = 0;
    brf_file* f = brf_open(&status, path.c_str(), c.flags, 100);
    ASSERT_NE(f, nullptr) << status;
    EXPECT_TRUE(brf_close(f));
    EXPECT_EQ(mode_of(path + ".dat"), c.mode);
    EXPECT_EQ(mode_of(path + ".key"), c.mode);
  }
  umask(old_mask);
}

}  // namespace
}  // namespace vorn
