// The terminal-emulator exchange by CALL from compiled statements, on the
// headless backend: what KEA TALK sends reaches the backend in order (never
// standard output), the answer it reads is bounded by the length it gives
// and by its field, and a process of the design application "0AD" (the
// KEATERM processes a session runs with VORN_KEATERM) loads like any other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/term_backend.h"
#include "runtime/keaterm/keaterm_exchange.h"
#include "runtime/runtime_fixture.h"
#include "terminal/screen/terminal_session.h"
#include "support/internal_function_guard.h"

namespace vorn::test {
namespace {

class KeatermExchange : public RuntimeTest {
  // SetUp registers CALL routines; the table is put back after the test.
  const test::SavedInternalFunctions saved_routines_;

 protected:
  std::vector<std::string> fixtures() const override { return {"runtime-first", "runtime", "keaterm"}; }
  void SetUp() override {
    RuntimeTest::SetUp();
    register_keaterm_functions();
    screen = start_headless_screen();
  }
  void TearDown() override {
    tm_close_window();
    RuntimeTest::TearDown();
  }
  HeadlessBackend* screen = nullptr;
};

// The emulator answers "WORLD, AT LENGTH" and a NUL: KEA TALK keeps the
// first 8 characters it asked for and sends them back; the lines of its
// file go as one device control string, in key order, without their
// trailing blanks.
TEST_F(KeatermExchange, WhatAProcessSendsAndReadsPassesThroughTheTerminal) {
  ASSERT_NE(screen, nullptr);
  screen->push_bytes(std::string("WORLD, AT LENGTH\0after", 22));
  run("KEA TALK");
  EXPECT_EQ(screen->passed_through(), "$START$ HELLO                $STOP$"
                                      "$START$ WORLD, A             $STOP$"
                                      "\x1bP4.zFIRST LINE\nSECOND LINE\n\x1b\\");
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
}

// Without an answer (the end of input) the text keeps what it held.
TEST_F(KeatermExchange, TheEndOfInputIsAnEmptyAnswer) {
  ASSERT_NE(screen, nullptr);
  run("KEA TALK");
  const std::string sent = screen->passed_through();
  EXPECT_NE(sent.find("$START$ HELLO                $STOP$$START$                      $STOP$"), std::string::npos)
      << sent;
}

// Processes of "0AD" (the KEATERM processes) are compiled, kept and run
// like any other, without the loader's "can't open EM" (status 200180: the
// design application's own compiled files were looked for under no
// application).
TEST_F(KeatermExchange, TheDesignApplicationsKeatermProcessesLoadAndRun) {
  for (const char* name : {"KEATERM (START OF IMAGE)", "KEATERM (AFTER CHILD)"}) {
    SCOPED_TRACE(name);
    auto r = request(name, kProcSubroutine, kInvocDetached, "0AD");
    bool started = false;
    run_at_session_level(r.data(), &started);
    EXPECT_TRUE(started);
    EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
  }
}

}  // namespace
}  // namespace vorn::test
