// The process runtime on a seeded data root: the sources under data/ and
// the fixtures runtime-first, runtime and file-opening (application RTA 01
// with its database RTA, its files, processes whose statements are written
// as display lines, and the error display "ERROR MESSAGE" of 0LA), compiled by
// the loader when a test first runs them. The engine runs in the test's
// process with the messages of language "00", the interpreter, the loader
// and the runtime started as the program starts them.
//
// EventPointScript stands between the event-point runner and the
// interpreter: it notes every event point that runs ("CALLEE 1") and runs a
// test's action in place of the code of an event point it names; the
// others run their compiled code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "compiler/process_build/process_build.h"
#include "core/event_points.h"
#include "core/process_request.h"
#include "core/startup_seams.h"
#include "interpreter/interpreter_seams.h"
#include "runtime/process/process_control.h"
#include "runtime/process/process_types.h"
#include "support/test_env.h"

namespace vorn {
class HeadlessBackend;
}

namespace vorn::test {

class EventPointScript {
 public:
  using Action = std::function<void(ep_ctx&, ProcessControl&)>;
  EventPointScript();
  ~EventPointScript();
  EventPointScript(const EventPointScript&) = delete;
  EventPointScript& operator=(const EventPointScript&) = delete;

  // The action replaces the code of event point ep of the process.
  void on(const std::string& process, uint16_t ep, Action action) { actions_[{process, ep}] = std::move(action); }
  // The event point leaves its level with code.
  void leave(const std::string& process, uint16_t ep, uint32_t code);
  // "NAME ep" of every event point run, in order.
  const std::vector<std::string>& runs() const { return runs_; }

 private:
  static uint32_t dispatch(ep_ctx* ctx);
  std::map<std::pair<std::string, uint16_t>, Action> actions_;
  std::vector<std::string> runs_;
  uint32_t (*saved_)(ep_ctx*) = nullptr;
};

// A process type's phases (start, run, run_other, end) replaced while it
// lives; its other steps stay as installed. A start or end given as null
// is the type without one.
class TypeRoutinesGuard {
 public:
  TypeRoutinesGuard(uint8_t type, ProcessType routines) : type_(type), saved_(process_types[type]) {
    ProcessType& entry = process_types[type];
    entry.start = routines.start ? routines.start : no_type_start;
    entry.run = routines.run;
    entry.run_other = routines.run_other;
    entry.end = routines.end ? routines.end : no_type_end;
  }
  ~TypeRoutinesGuard() { process_types[type_] = saved_; }

 private:
  uint8_t type_;
  ProcessType saved_;
};

// A process's name without its trailing blanks.
std::string name_of(const ProcessControl& p);

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the engine and the runtime on the seeded root as SetUp does.
  void start_runtime();
  // In a forked child: ends the runtime and the compiled processes of the
  // copy forked and starts a fresh engine, to be a second running copy on
  // the same root (the caller makes the descriptor cache afresh first).
  void restart_runtime_in_child();
  // The fixture directories the data root is seeded from.
  virtual std::vector<std::string> fixtures() const { return {"runtime-first", "runtime", "file-opening"}; }
  // Whether the seed takes the system's processes under data/ as well. The
  // runtime's fixtures bring stand-ins of their own (the error display of
  // "runtime", the service processes of "services"), named as the real
  // ones, so by default they are left out.
  virtual bool with_data_processes() const { return false; }

  // A request for a process of RTA (application blank: the database's),
  // DETACHED unless said otherwise, with no parent.
  std::array<uint8_t, kInvocReqSize> request(const std::string& name, uint8_t type = kProcSubroutine,
                                              uint8_t invoc_type = kInvocDetached, const char* appl = "RTA");
  // Runs a request as the session loop does, at a level of its own that
  // starts the family and surface levels: the code that level was left with.
  uint32_t run_at_session_level(uint8_t* request, bool* started = nullptr);
  // Runs the named Subroutine of RTA that way; its result.
  uint32_t run(const std::string& name);
  static uint32_t result_of(const uint8_t* request) { return get_u32(request, kInvocReq.field("proc_result").offset); }

  // Starts the window manager on the headless screen (keymap "vorn-test"),
  // which the test closes (tm_close_window) in its TearDown; the screen.
  HeadlessBackend* start_headless_screen();

  // Adds system records (USER, DATABASE, DBXAP, PROFILE) to the seeded root.
  static void write_user(const std::string& user_id, const std::string& profile, const std::string& db = "   ");
  static void write_profile(const std::string& name, const std::string& db, std::vector<uint32_t> classes);
  static void write_dbxap(const std::string& db, const std::string& appl, uint8_t phase);

  TempDataRoot scratch;
  const std::string root = scratch.path() + "/root";
  CapturedReports reports;
  StartupSeams saved_startup_;
  ProcessSeams saved_process_;
  ShowCompileErrors saved_show_errors_ = nullptr;
};

}  // namespace vorn::test
