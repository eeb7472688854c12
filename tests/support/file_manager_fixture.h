// The file manager started on a temporary data root with its real drivers,
// for tests that create and use files through it.
#pragma once

#include <gtest/gtest.h>

#include "core/control_block.h"
#include "core/core_hooks.h"
#include "files/front/driver_selection.h"
#include "files/front/file_manager.h"
#include "files/memory/memory_file_driver.h"
#include "files/driver_interface/record_calls.h"
#include "support/test_env.h"

namespace vorn::test {

class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_hooks = CoreHooks{};
    core_hooks.mm_fill_vector = mm_fill_vector;
    core_hooks.fm_clr_scope = fm_clr_scope;
    fresh_engine();
    file_systems = default_file_systems();
    ASSERT_TRUE(fm_init());
  }
  void TearDown() override {
    record_calls = direct_record_calls();
    core_hooks = CoreHooks{};
  }

  TempDataRoot root;
  CapturedReports reports;
};

}  // namespace vorn::test
