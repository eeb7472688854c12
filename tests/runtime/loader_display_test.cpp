// What the loader shows while pi_exec gets a process: on the headless
// screen of the window manager, the compile message centred on the first
// row, shown once without waiting for a key.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiler/loader/process_loader.h"
#include "core/control_block.h"
#include "platform/term_backend.h"
#include "runtime/process/loader_display.h"
#include "runtime/runtime_fixture.h"
#include "terminal/keys/key_input.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/window_manager/window_manager.h"

namespace vorn::test {
namespace {

class LoaderDisplay : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    screen = start_headless_screen();
    saved_ = pl_show_message;
    // The first screen row after each message.
    pl_show_message = [this](uint32_t message, std::string_view title, uint8_t type) {
      show_loader_message(message, title, type);
      rows.push_back(screen->shown_row(0));
    };
  }
  void TearDown() override {
    pl_show_message = saved_;
    tm_close_window();
    RuntimeTest::TearDown();
  }
  static std::string centred(const std::string& text) {
    const size_t left = (80 - text.size()) / 2;
    return std::string(left, ' ') + text + std::string(80 - left - text.size(), ' ');
  }
  HeadlessBackend* screen = nullptr;
  std::vector<std::string> rows;
  decltype(pl_show_message) saved_;
};

// HOOKED is compiled and its compiled process saved (RTA keeps them): each
// step's message is on the screen while it runs; a second run finds the
// process compiled and shows nothing.
TEST_F(LoaderDisplay, TheCompileAndSaveMessagesAreShownOnce) {
  EXPECT_EQ(run("HOOKED"), 2u);
  EXPECT_EQ(rows, (std::vector<std::string>{centred("Compiling the process, please wait."),
                                            centred("Saving the compiled process.")}));
  EXPECT_EQ(run("HOOKED"), 2u);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(screen->queued(), 0u);
  EXPECT_TRUE(reports.texts().empty());
}

}  // namespace
}  // namespace vorn::test
