/*
 * Builds a seeded data root and a fresh engine for each test, then starts messages, loader,
 * interpreter and runtime on it and tears them down again. SetUp seeds the root and hands over to
 * start_runtime, which saves the global seams before installing the runtime's own; TearDown puts
 * them back. Tests fill a request from the template and run it at a protected level, reading the
 * outcome from that same request buffer. An EventPointScript can sit in the interpreter's hook
 * meanwhile, logging event points and replacing chosen ones.
 */
#include "runtime/runtime_fixture.h"

#include <cstring>
#include <filesystem>
#include <memory>

#include "compiler/process_build/process_build.h"
#include "compiler/loader/em_relocate.h"
#include "compiler/loader/process_loader.h"
#include "compiler/statements/statement_list.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "session/messages.h"
#include "core/recovery_levels.h"
#include "session/system_params.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "interpreter/error_display.h"
#include "interpreter/interpreter.h"
#include "platform/term_backend.h"
#include "runtime/process/invocation.h"
#include "terminal/keys/key_input.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/window_manager/window_manager.h"
#include "runtime/process/loader_display.h"
#include "runtime/process/process_verbs.h"
#include "runtime/process/runtime_start.h"
#include "runtime/process/system_lookups.h"
#include "support/design_builders.h"
#include "support/seeded_root.h"
#include "vornseed/seed_sink.h"

namespace vorn::test {

namespace {
// The hook is a plain function pointer and carries no object, so dispatch finds its script here;
// one script may live at a time.
EventPointScript* current_script = nullptr;
}

// A name of blanks alone gives an empty string: find_last_not_of returns npos, and adding 1 wraps
// it to 0, so everything is erased.
std::string name_of(const ProcessControl& p) {
  std::string n(p.proc_name());
  return n.erase(n.find_last_not_of(' ') + 1);
}

EventPointScript::EventPointScript() : saved_(event_point_hooks.ii_exec) {
  current_script = this;
  event_point_hooks.ii_exec = dispatch;
}

EventPointScript::~EventPointScript() {
  event_point_hooks.ii_exec = saved_;
  current_script = nullptr;
}

// The code is captured by value because the action runs long after this call has returned.
void EventPointScript::leave(const std::string& process, uint16_t ep, uint32_t code) {
  on(process, ep, [code](ep_ctx&, ProcessControl&) { level_jump(code); });
}

uint32_t EventPointScript::dispatch(ep_ctx* ctx) {
  EventPointScript& s = *current_script;
  ProcessControl* p = as_process(ctx->process);
  const std::string name = p ? name_of(*p) : std::string("?");
  // Noted before the action is looked up, so replaced event points appear in runs() too, as does
  // one that leaves its level by a jump.
  s.runs_.push_back(name + " " + std::to_string(ctx->event_point));
  auto it = s.actions_.find({name, ctx->event_point});
  // Without an action, or without a process to hand it, the hook found at construction runs; if
  // there was none, the event point counts as returning 0.
  if (it == s.actions_.end() || !p) return s.saved_ ? s.saved_(ctx) : 0;
  it->second(*ctx, *p);
  return 0;
}

void RuntimeTest::SetUp() {
  // What the tests before left (a window manager that showed a screen and
  // holds the error window, its keymaps) goes first; the start-up below
  // starts the rest afresh.
  fresh_engine();
  std::string error;
  std::filesystem::remove_all(root);  // a test may start afresh within itself
  ASSERT_TRUE(seed_data_root_with(root, fixtures(), error, with_data_processes())) << error;
  start_runtime();
}

void RuntimeTest::start_runtime() {
  std::string error;
  ASSERT_TRUE(seed::start_engine_on(root, error)) << error;
  la_init();
  char language[] = "00";
  ASSERT_TRUE(la_slct(language, ctl.sys_level));
  // The lookups keep records, and for some files misses as well, so what an earlier root answered
  // must be dropped before this one is asked.
  pi_forget_params();
  pi_forget_lookups();
  saved_startup_ = startup_seams;
  saved_process_ = process_seams;
  pl_init();
  rt_cmpl_err();
  sc_init();
  ii_init();
  pi_init();
  startup_seams.pi_exec = pi_exec;
  startup_seams.pi_request_template = pi_request_template;
  process_seams.invoke_process = invoke_from_code;
  process_seams.file_keys = pl_file_keys;
  saved_show_errors_ = pc_show_compile_errors;
  pc_show_compile_errors = show_compile_errors;
  std::memcpy(ctl.user_id, "TUS", 3);
  // Requests without a parent resolve in this database, so it has to be set before a test runs
  // one.
  std::memcpy(ctl.cur_db, "RTA", 3);
}

// Unlike SetUp this neither removes nor seeds the root, since the parent process is still using
// it.
void RuntimeTest::restart_runtime_in_child() {
  pi_end();
  pl_end();
  fresh_engine();
  start_runtime();
}

void RuntimeTest::TearDown() {
  pi_end();
  pl_end();
  // The files of this start go before a test starts the engine again (the
  // next start forgets the lists that hold them).
  fm_clr_scope(0);
  startup_seams = saved_startup_;
  process_seams = saved_process_;
  pc_show_compile_errors = saved_show_errors_;
  // A test that showed a screen sent reports to the error window from then
  // on; the tests after it without this fixture report as before the first
  // screen again.
  reset_error_reporting();
}

std::array<uint8_t, kInvocReqSize> RuntimeTest::request(const std::string& name, uint8_t type, uint8_t invoc_type,
                                                         const char* appl) {
  std::array<uint8_t, kInvocReqSize> r{};
  // Fields not set below keep the template's values.
  std::memcpy(r.data(), pi_request_template(), r.size());
  put_text(r.data(), kInvocReq.field("application"), appl);
  put_uint(r.data(), kInvocReq.field("proc_type"), type);
  put_text(r.data(), kInvocReq.field("name"), name);
  put_uint(r.data(), kInvocReq.field("invoc_type"), invoc_type);
  return r;
}

uint32_t RuntimeTest::run_at_session_level(uint8_t* r, bool* started) {
  // Stays true when a jump leaves the level before pi_exec returns, so started turns false only if
  // pi_exec itself answers false.
  bool ran = true;
  const uint32_t code = protected_call([&] { ran = pi_exec(r); },
                                       [] { ctl.family_level = ctl.surface_level = ctl.cur_level; });
  if (started) *started = ran;
  return code;
}

// The code the level was left with is dropped; the answer is the result field of the request.
uint32_t RuntimeTest::run(const std::string& name) {
  auto r = request(name);
  run_at_session_level(r.data());
  return result_of(r.data());
}

HeadlessBackend* RuntimeTest::start_headless_screen() {
  std::memcpy(ctl.keymap_name, "vorn-test ", 10);
  auto backend = std::make_unique<HeadlessBackend>();
  // Taken before the move, which hands ownership to the terminal; the returned pointer is borrowed
  // and must not be deleted.
  HeadlessBackend* screen = backend.get();
  tm_use_backend(std::move(backend));
  tm_reset_input();
  EXPECT_EQ(wm_init(), 0u);
  return screen;
}

void RuntimeTest::write_user(const std::string& user_id, const std::string& profile, const std::string& db) {
  LayoutRecord u(kUser);
  u.text("user_id", user_id).text("os_name", "tester " + user_id).text("profile", profile).text("start_db", db);
  ASSERT_TRUE(add_system_records(fd_user, {u}));
}

void RuntimeTest::write_profile(const std::string& name, const std::string& db, std::vector<uint32_t> classes) {
  LayoutRecord r(kProfile);
  r.text("profile", name).text("db", db);
  // One bit per class, lowest bit first: class 10 sets bit 2 (value 4) of byte 1. Classes must fit
  // the map, as the index is not checked.
  for (uint32_t c : classes) r.data()[kProfile.field("security_map").offset + c / 8] |= uint8_t(1u << (c % 8));
  ASSERT_TRUE(add_system_records(fd_profile, {r}));
}

// The phase selects the menu for a request without a name: 1 and 3 take their own PARAM menu if it
// is filled, while 2 takes the default.
void RuntimeTest::write_dbxap(const std::string& db, const std::string& appl, uint8_t phase) {
  LayoutRecord r(kDbxap);
  r.text("db", db).text("appl", appl).set("phase", phase);
  ASSERT_TRUE(add_system_records(fd_dbxap, {r}));
}

}  // namespace vorn::test
