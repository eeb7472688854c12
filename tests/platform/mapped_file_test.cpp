// Reads out of a shared mapping of a file another process may cut: a guarded
// copy over a page that left the file answers false, every time, also when a
// fatal-signal handler installed over the guard (as the terminal's is) takes
// the fault first and enters with SIGBUS blocked.
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace vorn {
namespace {

using test::TempDataRoot;

constexpr size_t kPage = 4096;

struct sigaction g_guard_action;

// What the terminal's handler does: hand a guarded copy's fault back, else
// put the earlier action back and let the fault repeat under it.
void blocking_fatal_handler(int sig) {
  mapped_fault_return(sig);
  ::sigaction(sig, &g_guard_action, nullptr);
}

// A read of two mappings' bytes under one guard: a guarded copy of the first
// page (still in the file), then a plain load from the second (cut off). The
// inner guard must leave the outer one standing for the load after it.
bool copy_then_load(void* context) {
  const uint8_t* base = static_cast<const uint8_t*>(context);
  char first[16];
  if (!mapped_copy(first, base, sizeof first) || first[0] != 'x') std::_Exit(7);
  return *reinterpret_cast<const volatile char*>(base + kPage) == 'x';
}

// Maps two pages of a file, cuts the file to its first page and reads from
// the second page three times, by copies, loads and a guarded read; exits 0
// when every one answered false.
[[noreturn]] void copy_from_cut_file(const std::string& path, bool handler_over_guard) {
  const int handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  std::vector<char> bytes(2 * kPage, 'x');
  if (handle < 0 || ::write(handle, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::_Exit(2);
  MappedRegion region = map_shared(handle, 2 * kPage, false);
  if (!region.base) std::_Exit(3);
  char out[16];
  uint64_t word = 0;
  if (!mapped_copy(out, region.base + kPage, sizeof out) || out[0] != 'x') std::_Exit(4);
  if (!mapped_load_u64s(region.base + kPage, &word, 1) || word != 0x7878787878787878) std::_Exit(4);
  if (handler_over_guard) {
    struct sigaction action {};
    action.sa_handler = blocking_fatal_handler;  // no SA_NODEFER: entered with SIGBUS blocked
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_guard_action);
  }
  if (!mapped_guarded(copy_then_load, region.base)) std::_Exit(4);
  if (::ftruncate(handle, kPage) != 0) std::_Exit(5);
  uint64_t words[2];
  for (int i = 0; i < 3; ++i)
    if (mapped_copy(out, region.base + kPage, sizeof out) || mapped_load_u64s(region.base + kPage, words, 2) ||
        mapped_guarded(copy_then_load, region.base))
      std::_Exit(6);
  std::_Exit(0);
}

TEST(MappedFile, EveryReadFromACutFileAnswersFalse) {
  TempDataRoot root;
  for (const bool handler_over_guard : {false, true}) {
    const std::string path = root.path() + (handler_over_guard ? "/over" : "/plain");
    EXPECT_EXIT(copy_from_cut_file(path, handler_over_guard), ::testing::ExitedWithCode(0), "")
        << (handler_over_guard ? "with a blocking handler over the guard" : "under the guard alone");
  }
}

}  // namespace
}  // namespace vorn
