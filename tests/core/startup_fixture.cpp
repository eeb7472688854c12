/*
 * Runs the real start-up against fakes and writes down what it does. SetUp points the start-up's
 * seams and the release hooks at small functions that append a line to the shared startup_log, in
 * call order; start() builds an argument vector and calls bi_start, and runs() picks the process
 * runs out of the log. Tests write their user or session files, and any scripted outcomes, between
 * SetUp and start(), since SetUp clears the log and its script.
 */
#include "startup_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/recovery_levels.h"
#include "session/startup.h"
#include "core/startup_seams.h"
#include "core/system_services.h"
#include "session/user_passwords.h"

namespace vorn::test {

// Global because the seams are lambdas without captures; it holds both the calls made and the
// answers the fakes are to give.
StartupLog startup_log;

namespace {

void log(std::string line) { startup_log.calls.push_back(std::move(line)); }

// Record fields are blank-padded and have no terminator, hence the explicit length; a field of
// blanks gives an empty string.
std::string trimmed(const void* p, size_t n) {
  std::string s(static_cast<const char*>(p), n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Lives outside the fixture because the seam hands out a pointer to it.
uint8_t request_template[kInvocReqSize];

// Stands in for running a process. It reads the request by position: application at 0, version at
// 3, type at 5, name at 6 and the invocation byte at 36. The levels are logged as they stand at
// the call.
bool fake_pi_exec(uint8_t* r) {
  char line[200];
  std::snprintf(line, sizeof line, "pi_exec %s %s %u %s invoc=%u db=%s level=%u family=%u surface=%u",
                trimmed(r, 3).c_str(), trimmed(r + 3, 2).c_str(), r[5], trimmed(r + 6, 30).c_str(), r[36],
                trimmed(ctl.cur_db, 3).c_str(), ctl.cur_level, ctl.family_level, ctl.surface_level);
  log(line);
  ScriptedRun run;
  // Each run uses up one scripted outcome; with none left, the default ScriptedRun applies.
  if (!startup_log.runs.empty()) {
    run = startup_log.runs.front();
    startup_log.runs.pop_front();
  }
  // The result is stored before a jump, so it is in the request even if the jump does not come
  // back here.
  put_uint(r, kInvocReq.field("proc_result"), run.result);
  if (run.jump) level_jump(run.jump);
  return true;
}

}  // namespace

void StartupTest::SetUp() {
  FrontTest::SetUp();
  startup_log = StartupLog{};
  reports.clear();
  ut_forget_user_pw_file();
  // The system dictionary's structure stamp of USER, as the file manager's
  // start-up would have cached it, and USER's directory entry with it.
  const uint32_t stamp[2] = {0x100, 0x200};
  front.struct_dates.put(StructDateCache::key("0SA", "00", "USER    "), stamp);
  sysdir = appl = database = sysdflt = nullptr;
  // The directory entry must carry the same stamp pair as the cached one above, 0x100 and 0x200,
  // for the two to agree on USER's structure.
  put_sysdir("   ", "0SA", "  ", "USER", 1, std::array<uint32_t, 2>{0x100, 0x200});
  unsetenv("VORN_KEATERM");
  core_hooks.wm_release = [](uint32_t level) { log("wm_release " + std::to_string(level)); };
  core_hooks.pb_release = [](uint32_t level) { log("pb_release " + std::to_string(level)); };
  // Unlike the two hooks before it, this one also does the real work after logging.
  core_hooks.fm_clr_scope = [](uint32_t level) {
    log("fm_clr_scope " + std::to_string(level));
    fm_clr_scope(level);
  };
  // The template the runtime would prepare.
  std::memset(request_template, 0, sizeof request_template);
  // The first 36 bytes, application to name, are blank and the rest stays zero, so the invocation
  // byte at 36 starts as 0.
  std::memset(request_template, ' ', 36);
  startup_seams = StartupSeams{};
  startup_seams.cv_init = [] { log("cv_init"); };
  startup_seams.pi_init = [] { log("pi_init"); };
  startup_seams.pi_request_template = [] { return static_cast<const uint8_t*>(request_template); };
  startup_seams.la_init = [] { return log("la_init"), true; };
  startup_seams.la_slct = [](const char language[2], uint32_t level) {
    log("la_slct " + std::string(language, 2) + " " + std::to_string(level));
    return startup_log.la_slct_ok;
  };
  // The answer is read from the log at the call, so a test can still change it after SetUp.
  startup_seams.wm_init = [] { return log("wm_init"), startup_log.wm_init_code; };
  startup_seams.pc_init = [] { log("pc_init"); };
  startup_seams.pl_init = [] { log("pl_init"); };
  startup_seams.rt_cmpl_err = [] { log("rt_cmpl_err"); };
  startup_seams.sc_init = [] { log("sc_init"); };
  startup_seams.ii_init = [] { log("ii_init"); };
  startup_seams.se_init = [] { log("se_init"); };
  startup_seams.rm_init = [] { log("rm_init"); };
  startup_seams.fp_init = [] { log("fp_init"); };
  startup_seams.mp_init = [] { log("mp_init"); };
  startup_seams.ip_init = [] { log("ip_init"); };
  startup_seams.ap_open_alog = [] { log("ap_open_alog"); };
  startup_seams.qp_create_pend = [] { log("qp_create_pend"); };
  startup_seams.dd_init_defaults = [] { log("dd_init_defaults"); };
  // An empty sysparm stands for no parameter record and gives null; otherwise the pointer is into
  // startup_log and holds only while that vector is unchanged.
  startup_seams.pi_get_sysparm = [] {
    return startup_log.sysparm.empty() ? nullptr : static_cast<const uint8_t*>(startup_log.sysparm.data());
  };
  startup_seams.pi_exec = fake_pi_exec;
  startup_seams.wm_end_run = [] { log("wm_end_run"); };
}

// Also called in the middle of a test, paired with SetUp, to begin a new case; the fixture's own
// settings go before the base class takes down its part.
void StartupTest::TearDown() {
  startup_seams = StartupSeams{};
  unsetenv("VORN_KEATERM");
  FrontTest::TearDown();
}

// Taken from the running login, so a user record made with it matches on whatever account the
// tests run.
std::string StartupTest::os_user() const {
  const txt_desc name = ss_login_name();
  return std::string(name.text, name.len);
}

std::vector<uint8_t> StartupTest::user(const std::string& id, const std::string& os_name, const std::string& start_db,
                                       const std::string& start_appl, uint8_t start_type,
                                       const std::string& start_proc, char menu_return) {
  // Fields not set below stay blank, such as the start process's version.
  std::vector<uint8_t> rec(kUser.size, ' ');
  put_text(rec.data(), kUser.field("user_id"), id);
  put_text(rec.data(), kUser.field("os_name"), os_name);
  put_text(rec.data(), kUser.field("start_db"), start_db);
  put_text(rec.data(), kUser.field("start_appl"), start_appl);
  put_uint(rec.data(), kUser.field("start_proc_type"), start_type);
  put_text(rec.data(), kUser.field("start_proc"), start_proc);
  rec[kUser.field("menu_return").offset] = static_cast<uint8_t>(menu_return);
  return rec;
}

void StartupTest::make_user_file(const std::vector<std::vector<uint8_t>>& records) {
  // Closed again, so that the start-up's open finds it as on disk.
  arb* access = make_file(described(fd_user), records);
  ASSERT_NE(access, nullptr);
  ASSERT_TRUE(fm_close(access, 0));
}

// With no records this still creates the file, which is a different case from a missing one. It is
// closed so that the start-up opens it itself.
void StartupTest::make_session_file(const std::string& key, const std::vector<std::vector<uint8_t>>& records) {
  Description d;
  fd_init(d.fd, kDiskFile, 32767, 1, nullptr, 0);
  fd_name(d.fd, "0LA", "00", key, kDirSess);
  arb* access = make_file(d, records);
  ASSERT_NE(access, nullptr);
  ASSERT_TRUE(fm_close(access, 0));
}

std::vector<uint8_t> StartupTest::request(const std::string& appl, const std::string& ver, uint8_t type,
                                          const std::string& name) {
  // Zero-filled rather than blank, so the invocation byte is 0 unless a test sets it.
  std::vector<uint8_t> r(kInvocReqSize, 0);
  put_text(r.data(), kInvocReq.field("application"), appl);
  put_text(r.data(), kInvocReq.field("version"), ver);
  put_uint(r.data(), kInvocReq.field("proc_type"), type);
  put_text(r.data(), kInvocReq.field("name"), name);
  return r;
}

int64_t StartupTest::start(const std::vector<std::string>& args) {
  std::vector<std::string> words{"vorn"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of words, which must not grow or move from here on.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The count includes the program name but not the closing null: one option gives 2.
  ctl.arg_count = static_cast<uint16_t>(words.size());
  ctl.arg_vector = argv.data();
  const int64_t code = bi_start(static_cast<int>(words.size()), argv.data());
  // argv ends with this call, so the global must not keep pointing at it.
  ctl.arg_vector = nullptr;
  return code;
}

std::vector<std::string> StartupTest::runs() const {
  std::vector<std::string> out;
  for (const std::string& c : startup_log.calls)
    if (c.rfind("pi_exec", 0) == 0) out.push_back(c);
  return out;
}

}  // namespace vorn::test
