// The native driver's ends of a write or an open the system refuses, each
// run in a child process. Out of space while writing is reported and the
// write fails with the file as it was, and the program goes on; no
// descriptor left for an open, and an older-format file met before any
// current one, end the program with a message on the error output and a
// non-zero exit status.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/fork_child.h"
#include "native_driver_fixture.h"

namespace vorn::native_test {
namespace {

class NativeFatal : public NativeDriverTest {
 protected:
  // Runs body in a child whose error output goes to a file; the child's
  // exit status and what it wrote there.
  std::pair<int, std::string> in_child(const std::function<void()>& body) {
    const std::string err = root_.path() + "/stderr.txt";
    const std::string root = root_.path();
    const int pid = test::fork_child([&] {
      const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 2);
      ::close(fd);
      test::reset_descriptor_cache();
      set_sys_err_sink(nullptr);  // reports go where the program sends them
      u_init();
      body();
      return 0;  // not reached when the body ends the program
    });
    const int status = test::wait_child(pid);
    std::ifstream in(err);
    return {status, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
  }
  // The two-key file made and closed, so that a child opens it afresh.
  std::string made() {
    NativeFile& f = file();
    arb* a = f.stream();
    EXPECT_TRUE(f.create(a));
    EXPECT_TRUE(f.close(a));
    return f.path();
  }
};

// The child writes until the file is too big for its limit: the write that
// does not fit is refused with 200380 after the report that names the file,
// and every record written before it is there, found by both keys, when
// the file is opened afresh with room again. The program goes on to its
// own end (status 0).
TEST_F(NativeFatal, RunningOutOfSpaceFailsTheWriteAndKeepsTheRecordsBeforeIt) {
  const std::string path = made();
  const std::string root = root_.path();
  auto [status, err] = in_child([&] {
    NativeFile f(two_key_spec(), root);
    arb* a = f.stream();
    if (!f.open(a)) std::_Exit(10);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const rlimit limit{64 * 1024, before.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
    int written = 0;
    while (written < 100000 && write(a, record("R" + std::to_string(written), 1))) ++written;
    if (a->status != kFmWriteFailed) std::_Exit(11);
    setrlimit(RLIMIT_FSIZE, &before);
    if (!f.close(a)) std::_Exit(12);
    arb* again = f.stream();
    if (!f.open(again)) std::_Exit(13);
    const std::vector<std::string> by_name = keys_in_order(f, 0);
    const std::vector<std::string> by_group = keys_in_order(f, 1);
    if (written == 0 || by_name.size() != size_t(written) || by_group.size() != size_t(written)) std::_Exit(14);
    // And the file takes the refused record now that there is room.
    if (!write(again, record("R" + std::to_string(written), 1))) std::_Exit(15);
    std::_Exit(0);
  });
  EXPECT_EQ(status, 0) << err;
  EXPECT_NE(err.find("OUT OF SPACE while writing " + path), std::string::npos) << err;
  EXPECT_EQ(err.find("exit code"), std::string::npos) << err;
}

rlimit descriptors_before{};

TEST_F(NativeFatal, NoDescriptorLeftEndsTheProgram) {
  made();
  const std::string root = root_.path();
  auto [status, err] = in_child([&] {
    NativeFile f(two_key_spec(), root);
    arb* a = f.stream();
    const int lowest = ::open("/dev/null", O_RDONLY);
    ::close(lowest);
    // The limit comes back at exit, for what runs then (a sanitizer's checks).
    getrlimit(RLIMIT_NOFILE, &descriptors_before);
    std::atexit([] { setrlimit(RLIMIT_NOFILE, &descriptors_before); });
    const rlimit limit{static_cast<rlim_t>(lowest), descriptors_before.rlim_max};
    setrlimit(RLIMIT_NOFILE, &limit);
    f.open(a);
    std::_Exit(12);
  });
  EXPECT_EQ(status, 255);
  EXPECT_NE(err.find("TOO MANY OPEN FILES, exiting"), std::string::npos) << err;
}

TEST_F(NativeFatal, AnOldFileMetBeforeAnyCurrentOneEndsTheProgram) {
  NativeSpec spec = two_key_spec();
  spec.application = "0SA";
  spec.name = "SYSOLD";
  spec.options = 0;
  const std::string root = root_.path();
  auto [status, err] = in_child([&] {
    NativeFile f(spec, root);
    write_version_one(f.path());
    arb* a = f.stream();
    f.open(a);
    std::_Exit(13);
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "Attempting to run 2.0.0 against 1.8.40-Apps and Sys Admin files\n");
}

}  // namespace
}  // namespace vorn::native_test
