// The window manager started for real: a freshly seeded data root on the
// native driver, the conversions and language "00", and the headless
// terminal (keymap "vorn-test"), whose input queue the test fills.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "conversions/conversion_block.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "session/messages.h"
#include "platform/term_backend.h"
#include "support/front_fixture.h"
#include "support/seeded_root.h"
#include "terminal/keys/key_input.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/window_manager/window_manager.h"

namespace vorn::test {

class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(seed_data_root(root.path()));
    ASSERT_TRUE(start_file_manager_on_native_driver(root));
    cv_init();
    la_init();
    char language[] = "00";
    ASSERT_TRUE(la_slct(language, ctl.sys_level));
    std::memcpy(ctl.keymap_name, "vorn-test ", 10);
    auto backend = std::make_unique<HeadlessBackend>();
    keys = backend.get();
    tm_use_backend(std::move(backend));
    tm_reset_input();
    ASSERT_EQ(wm_init(), 0u);
  }
  // A shown screen makes later system errors go to the error window; once
  // the window is closed the next test must find errors reported the plain
  // way again, as a fresh program does.
  void TearDown() override {
    tm_close_window();
    reset_error_reporting();
    // The message layer reads MESSAGE through this root's file manager:
    // a later test's error report must not reach it after the root is gone.
    la_end();
  }

  TempDataRoot root;
  CapturedReports reports;
  HeadlessBackend* keys = nullptr;
};

}  // namespace vorn::test
