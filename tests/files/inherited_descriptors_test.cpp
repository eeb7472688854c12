// A child started by the engine inherits none of the engine's files: every
// descriptor the engine opens (record and index files, the statistics file,
// the descriptor trace, the system-error log) carries close-on-exec, so a
// child can neither write them nor keep their record locks alive.
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "session/messages.h"
#include "native_driver_fixture.h"
#include "platform/process_spawn.h"

namespace vorn::native_test {
using namespace vorn::test;
namespace {

struct Listing {
  std::set<std::string> targets;
  std::string text;
};

// Starts the lister through the engine's own spawn and reads what it saw.
Listing child_descriptors(const std::string& out) {
  const pid_t pid = spawn_program(VORN_FD_LISTER, {VORN_FD_LISTER, out}, false);
  EXPECT_GT(pid, 0);
  reap_children(true);
  std::ifstream in(out);
  Listing listing;
  std::string line;
  while (std::getline(in, line)) {
    listing.text += line + "\n";
    const size_t blank = line.find(' ');
    if (blank != std::string::npos) listing.targets.insert(line.substr(blank + 1));
  }
  return listing;
}

TEST_F(NativeDriverTest, AChildInheritsNoneOfTheEnginesFiles) {
  const std::string before_out = root_.path() + "/before.txt";
  const Listing before = child_descriptors(before_out);
  ASSERT_FALSE(before.text.empty()) << "the lister wrote nothing";

  setenv("VORN_UNIXIO_STATS", (root_.path() + "/stats").c_str(), 1);
  setenv("VORN_FD_CACHE_LOG", (root_.path() + "/fdcache.log").c_str(), 1);
  setenv("VORN_SYS_ERR_LOG", (root_.path() + "/syserr.log").c_str(), 1);
  u_init();
  la_init();
  NativeFile& f = file();
  arb* a = f.stream();
  ASSERT_TRUE(f.create(a)) << a->status;
  ASSERT_TRUE(write(a, record("K1", 1)));
  ASSERT_GE(fd_cache_open_count(), 2);  // the data and index files are open now

  const Listing after = child_descriptors(root_.path() + "/after.txt");
  for (const std::string& target : after.targets) {
    EXPECT_EQ(target.rfind(root_.path(), 0), std::string::npos) << "inherited: " << target << "\n" << after.text;
    EXPECT_TRUE(before.targets.count(target))
        << "inherited: " << target << "\n" << after.text;
  }
  la_end();
  unsetenv("VORN_UNIXIO_STATS");
  unsetenv("VORN_FD_CACHE_LOG");
  unsetenv("VORN_SYS_ERR_LOG");
}

}  // namespace
}  // namespace vorn::native_test
