#include "session/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/command_line.h"
#include "core/error_report.h"
#include "core/file_paths.h"
#include "core/message_file.h"
#include "core/process_request.h"
#include "core/recovery_levels.h"
#include "core/startup_seams.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "core/system_services.h"
#include "core/text_utils.h"
#include "files/driver_interface/record_calls.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "platform/environment.h"
#include "platform/file_io.h"
#include "platform/host_info.h"
#include "platform/notice.h"

namespace vorn {

StartupSeams startup_seams;

namespace {

// Open parameters of the USER file at start-up: one of the system's own
// files (no directory entry, no stored structure to check while the seed
// writes no system dictionaries), read-only, shared with everyone.
constexpr uint32_t kUserOpenOptions = fm_option::kSystemOwn;
constexpr uint8_t kReadAccess = 1;
constexpr uint8_t kShareAll = 15;
// The session file of a child session: variable-length records up to 32767
// bytes without keys, opened by name only.
constexpr uint32_t kSessionOpenOptions = fm_option::kTemporary | fm_option::kKeepOpen;
constexpr uint16_t kSessionRecordMax = 32767;
constexpr uint16_t kSessionBuffer = 304;
constexpr uint32_t kSessionDbOffset = 144;

constexpr uint32_t kNoKeymap = 300530;  // wm_init: no keymap for this terminal and user
constexpr int64_t kStartupFailure = 1;
constexpr int64_t kUnknownUserExit = 200020;  // the exit code of a user the USER file does not know
constexpr int64_t kBadOptionExit = 2;         // an argument that looks like an option but is none

constexpr char kSysAdminFiles[] =
    "\n\tUnable to open System Administration files,\n\tcheck file protections and VORNPATH";

uint8_t user_record[kUser.size];

const FieldLayout& req(const char* name) { return kInvocReq.field(name); }
const FieldLayout& usr(const char* name) { return kUser.field(name); }

bool blank(const char* text, size_t length) { return ut_all_chr(text, ' ', static_cast<int>(length)); }

uint32_t proc_result(const uint8_t* request) { return static_cast<uint32_t>(get_uint(request, req("proc_result"))); }


void run_if(void (*init)()) {
  if (init) init();
}

void close_reporting(arb* access, const char* failure) {
  if (!record_calls.close(access, 0)) err_report(access->status, failure, "BI", __LINE__);
}

// The USER file is missing when the open found no file or stopped before
// the file itself (no system dictionary, no structure file: a fresh
// install), and no USER data file is on disk either: one that is there but
// cannot be opened (without its index, damaged) is not a missing file.
bool user_file_missing(const fdb& fd) {
  if (fd.status != kFmFileNotFound && fd.status != kFmNoDesignFile && fd.status != kFmNoFileRecord &&
      fd.status != kFmNoStructFile)
    return false;
  return !ss_data_file_present(file_identity(fd), ctl.data_path, nullptr, nullptr);
}

// Where a system file lies: its path without ".dat" or ".key", for the
// reports about it.
std::string file_base_path(const fdb& fd, const char* name) {
  const txt_desc path = ss_fname(file_identity(fd), ctl.data_path, nullptr, nullptr);
  return path.text ? std::string(path.text) : name;
}

// A keyed file whose data is there and whose index is not. Its keys were
// defined only in the index, so no repair can rebuild it.
bool index_missing(const std::string& base) {
  return path_exists((base + ".dat").c_str()) && !path_exists((base + ".key").c_str());
}

std::string missing_index_advice() {
  return "put it back from a backup (vorn -vr= rebuilds a damaged index, not a missing one)";
}

std::string user_file_base() {
  SysFileDesc file;
  fd_user(file.fd, KeyArray(file.keys), SegArray(file.segs));
  return file_base_path(file.fd, "USER");
}

std::string data_root() { return std::string(ctl.data_path.text ? ctl.data_path.text : "", ctl.data_path.len); }

// A USER file that cannot be read lets nobody in, but the file utilities
// that check and mend it still run for the owner of the data root: the
// permissions of the files decide who may change them, as they always do.
bool may_verify_without_users(int argc, char** argv) {
  return only_verify_options(argc, argv) && effective_user_owns(data_root());
}

std::string unreadable_user_file(uint32_t status) {
  const std::string base = user_file_base();
  std::string text =
      index_missing(base)
          ? "\n\tThe index " + base + ".key of the USER file is missing (status " + std::to_string(status) +
                "):\n\t" + missing_index_advice()
          : "\n\tUnable to read the USER file " + base + ".dat (status " + std::to_string(status) +
                "),\n\tcheck file protections and VORNPATH";
  std::string owner = path_owner_name(data_root());
  if (owner.empty()) owner = "its owner";
  return text + ";\n\tvorn -v= and -vr= still run for " + owner + ", the owner of the data root " + data_root();
}

// No message file could be selected: the report names the file of the
// system's language, and says when it is not there at all, as in a data
// root that was never seeded (VORNPATH unset or naming another directory).
std::string sys_admin_failure() {
  fdb fd;
  kdb kd;
  key_seg seg;
  la_msg_file(fd, kd, seg, "00");
  const std::string base = file_base_path(fd, "MESSAGE");
  const std::string path = base + ".dat";
  if (index_missing(base))
    return std::string(kSysAdminFiles) + "\n\t(" + path + " cannot be opened: its index " + base +
           ".key is missing;\n\t" + missing_index_advice() + ")";
  const bool present = ss_data_file_present(file_identity(fd), ctl.data_path, nullptr, nullptr);
  return std::string(kSysAdminFiles) + "\n\t(" + path +
         (present ? " cannot be opened)" : " is missing: seed the data root with vornseed)");
}

// A file that answered "nothing there" to a start or read-next is empty.
bool nothing_there(uint32_t status) { return status == kFmNotFound || status == kFmKeyNotFound; }

std::string trimmed(const char* text, size_t length) {
  return std::string(text, static_cast<size_t>(ut_trim_len(text, static_cast<int>(length))));
}

// No keymap for the terminal: the report names the keymap looked for and
// the ways to another one.
std::string no_keymap_failure() {
  std::string text = "Can't find a keymap for this terminal/user\n\t(keymap \"" +
                     trimmed(ctl.keymap_name, sizeof ctl.keymap_name) + "\"";
  if (const std::string user = trimmed(ctl.keymap_user, sizeof ctl.keymap_user); !user.empty())
    text += " of user \"" + user + "\"";
  return text + ": define one with vorn -k, or name another with VORN_KEYMAP or -m=, such as xterm)";
}

// Leaves the program at once: result 25.
int64_t end_at_once() {
  if (startup_seams.wm_end_run) startup_seams.wm_end_run();
  return 0;
}

void set_identity(uint8_t* request, const char* appl, const char* ver, uint8_t type, const char* name) {
  put_text(request, req("application"), appl);
  put_text(request, req("version"), ver);
  put_uint(request, req("proc_type"), type);
  put_text(request, req("name"), name);
}

// Runs a request at a level of its own (surfaces and process family start
// there), whatever jump ends it. False when the process did not start
// (pi_exec answered false); one that left by a jump (LOGOUT, a cancel) ran.
bool exec_at_new_level(uint8_t* request) {
  bool started = true;
  protected_call([request, &started] { started = startup_seams.pi_exec(request); },
                 [] { ctl.family_level = ctl.surface_level = ctl.cur_level; }, bi_depth_hook);
  return started;
}

// Reads the first record of a child session's session file into the
// request and the current database. No record (or one too short to hold the
// database at 144): the session key is cleared.
void read_session_file(uint8_t* request) {
  fdb fd;
  fd_init(fd, kDiskFile, kSessionRecordMax, 1, nullptr, 0);
  fd_name(fd, "0LA", "00", std::string_view(session_key, sizeof session_key), kDirSess);
  if (!fm_open(fd, ctl.cur_level, kSessionOpenOptions, kReadAccess, 1)) return;
  arb* access = fd.arb;
  uint8_t record[kSessionBuffer] = {};
  access->record = record;
  access->buffer_size = sizeof record;
  access->mode = 0;
  if (record_calls.read_next(access) && access->record_length >= kSessionDbOffset + 3) {
    std::memcpy(ctl.cur_db, record + kSessionDbOffset, 3);
    std::memcpy(request, record, kInvocReqSize);
  } else {
    std::memset(session_key, ' ', sizeof session_key);
  }
  access->record = nullptr;
  access->buffer_size = 0;
  close_reporting(access, "can't close session");
}

// Result 37: the report comes back whether the user continues or cancels,
// since its window cancels to a level of its own.
void report_unrecoverable() {
  protected_call([] { sys_err("BI", __LINE__, "An unrecoverable error has occurred (signal), exiting"); },
                 [] {}, bi_depth_hook);
}

bool normal_end(uint32_t result) {
  return result == 1 || result == 2 || result == 3 || result == 4 || result == 24;
}

void say_no_runtime(const uint8_t* request) {
  std::fprintf(stderr,
               "vorn: the process runtime is not part of this build; the first process would be "
               "%.3s %.2s type %u \"%.30s\" (database \"%.3s\")\n",
               reinterpret_cast<const char*>(request), reinterpret_cast<const char*>(request) + 3,
               static_cast<unsigned>(request[5]), reinterpret_cast<const char*>(request) + 6, ctl.cur_db);
}

// Kept as the last notice too: a host run says it to its thin client.
int64_t not_in_build(const char* what) {
  show_line(std::string("vorn: ") + what + " is not part of this build");
  return 1;
}

}  // namespace

uint8_t* session_user_record() { return user_record; }

bool is_thin_client_arg(const char* arg) {
  return is_option(arg) && arg[1] == 'c';
}

void bi_startup_fail(const char* text, int64_t code) {
  err_format("VORN Startup Failure: %s", text ? text : "");
  os_sys_err("BI", __LINE__);
  throw ProgramEnd(code);
}

UserMatch bi_match_user(txt_desc os_name, uint32_t* status) {
  std::memset(ctl.user_id, ' ', sizeof ctl.user_id);
  ctl.user_rec = nullptr;
  *status = 0;
  SysFileDesc file;
  fd_user(file.fd, KeyArray(file.keys), SegArray(file.segs));
  if (!fm_open(file.fd, ctl.sys_level, kUserOpenOptions, kReadAccess, kShareAll)) {
    // Only a file that is not there means "no user control" (a fresh
    // install); one that is there but cannot be opened lets nobody in.
    *status = file.fd.status;
    return user_file_missing(file.fd) ? UserMatch::no_control : UserMatch::unreadable;
  }
  arb* access = file.fd.arb;
  std::memset(user_record, ' ', sizeof user_record);
  put_text(user_record, usr("os_name"), std::string_view(os_name.text ? os_name.text : "", os_name.len));
  access->record = user_record;
  access->buffer_size = sizeof user_record;
  access->key_number = 1;
  access->mode = arb_mode::kKeyEqual;
  UserMatch outcome;
  if (record_calls.read(access)) {
    std::memcpy(ctl.user_id, user_record, sizeof ctl.user_id);
    ctl.user_rec = user_record;
    outcome = UserMatch::known;
  } else if (!nothing_there(access->status)) {
    *status = access->status;
    outcome = UserMatch::unreadable;
  } else {
    // Not found: the file decides by whether it holds any record at all.
    uint8_t probe[kUser.size];
    access->mode = arb_mode::kFirst;
    if (!record_calls.start(access)) {
      *status = access->status;
      outcome = nothing_there(access->status) ? UserMatch::no_control : UserMatch::unreadable;
      if (outcome == UserMatch::unreadable) err_report(access->status, "can't start USER file", "BI", __LINE__);
    } else {
      access->record = probe;
      access->mode = 0;
      if (record_calls.read_next(access)) {
        outcome = UserMatch::unknown;
      } else {
        *status = access->status;
        outcome = nothing_there(access->status) ? UserMatch::no_control : UserMatch::unreadable;
      }
    }
    std::memset(user_record, ' ', sizeof user_record);
  }
  access->record = nullptr;
  access->buffer_size = 0;
  close_reporting(access, "can't close USER file");
  return outcome;
}

void set_main_menu(uint8_t* request) { set_identity(request, "0LA", "00", kProcMenu, "VORN MENU"); }

bool choose_first_process(uint8_t* request, bool named) {
  const uint8_t* user = static_cast<const uint8_t*>(ctl.user_rec);
  const bool user_returns = user && field_text(user, usr("menu_return"))[0] == '1';
  bool menu_return = false;
  if (named) {
    menu_return = user_returns;
    if (!blank(session_key, sizeof session_key)) read_session_file(request);
  } else if (user && !blank(reinterpret_cast<const char*>(user) + usr("start_db").offset, 3)) {
    put_text(request, req("application"), field_text(user, usr("start_appl")));
    put_text(request, req("version"), "");
    put_uint(request, req("proc_type"), get_uint(user, usr("start_proc_type")));
    put_text(request, req("name"), field_text(user, usr("start_proc")));
    std::memcpy(ctl.cur_db, user + usr("start_db").offset, 3);
    menu_return = user_returns;
  } else {
    set_main_menu(request);
  }
  if (ctl.session_mode) menu_return = false;
  return menu_return;
}

uint32_t run_keaterm_process(KeatermProcess which) {
  uint8_t request[kInvocReqSize];
  copy_request_template(request);
  char saved_db[3];
  std::memcpy(saved_db, ctl.cur_db, sizeof saved_db);
  put_text(request, req("application"), "0AD");
  put_text(request, req("version"), "00");
  put_text(request, req("name"), which == KeatermProcess::startup ? "KEATERM (STARTUP)" : "KEATERM (EXIT)");
  std::memset(ctl.cur_db, ' ', 3);
  const uint8_t* sysparm = startup_seams.pi_get_sysparm ? startup_seams.pi_get_sysparm() : nullptr;
  if (sysparm) {
    // Each field SYSPARM gives replaces the standard one; a blank one keeps
    // it (a request with a blank name would resolve to the main menu).
    const auto take = [&](const char* request_field, const char* sysparm_field) {
      const std::string_view value = field_text(sysparm, kSysparm.field(sysparm_field));
      if (value.find_first_not_of(' ') != std::string_view::npos) put_text(request, req(request_field), value);
    };
    take("name", which == KeatermProcess::startup ? "startup_proc" : "exit_proc");
    take("application", "startup_appl");
    take("version", "startup_ver");
    std::memcpy(ctl.cur_db, sysparm + kSysparm.field("db").offset, 3);
  }
  put_uint(request, req("proc_type"), kProcSubroutine);
  put_uint(request, req("invoc_type"), kInvocDetached);
  exec_at_new_level(request);
  std::memcpy(ctl.cur_db, saved_db, sizeof saved_db);
  return proc_result(request);
}

int64_t run_session(uint8_t* request, bool menu_return) {
  int64_t exit_code = 0;
  for (;;) {
    const bool started = exec_at_new_level(request);
    const uint32_t result = proc_result(request);
    if (result == 25) return end_at_once();
    // A process that could not start (it is missing, cannot be compiled or
    // run, or may not be run) is no normal end, whatever its result.
    if (started && normal_end(result)) {
      exit_code = 0;
    } else {
      if (result == 37) report_unrecoverable();
      exit_code = result;
    }
    if (!(menu_return && result == 4)) break;
    // Back to the main menu at a fresh level; the other fields stay.
    set_main_menu(request);
    menu_return = false;
  }
  if (ctl.keaterm && !ctl.session_mode) run_keaterm_process(KeatermProcess::exit);
  if (startup_seams.wm_end_run) startup_seams.wm_end_run();
  return exit_code;
}

int64_t bi_start(int argc, char** argv) {
  try {
    run_if(startup_seams.cv_init);
    std::memset(ctl.cur_db, ' ', 3);
    std::memset(ctl.cur_ap, ' ', 3);
    std::memset(ctl.cur_ver, ' ', 2);

    const txt_desc os_name = ss_login_name();
    uint32_t status = 0;
    bool users_unreadable = false;
    switch (bi_match_user(os_name, &status)) {
      case UserMatch::unknown:
        err_format("User System ID (%.*s) not found in USER File", os_name.len, os_name.text ? os_name.text : "");
        bi_startup_fail(std::string(errbuf).c_str(), kUnknownUserExit);
      case UserMatch::unreadable:
        if (!may_verify_without_users(argc, argv))
          bi_startup_fail(unreadable_user_file(status).c_str(), kStartupFailure);
        users_unreadable = true;
        break;
      case UserMatch::known:
      case UserMatch::no_control:
        break;
    }

    run_if(startup_seams.pi_init);
    uint8_t request[kInvocReqSize];
    copy_request_template(request);

    // The options are read from a copy: ctl keeps the command line as given
    // for the start-up parameters that ILF code asks for.
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    int arg_count = argc;
    uint8_t mode = kModeSession;
    const bool named = os_parse_args(&arg_count, args.data(), request, ctl.cur_db, &mode);
    // The file utilities end the program: nothing else runs without users.
    if (users_unreadable) bi_startup_fail(unreadable_user_file(status).c_str(), kStartupFailure);
    if (mode == kModeUsage) return 1;
    if (mode == kModeHelp) return 0;
    if (mode == kModeBadOption) return kBadOptionExit;
    if (mode == kModeBootstrap)
      return startup_seams.bs_main ? startup_seams.bs_main() : not_in_build("the bootstrap import (option -b)");

    if ((startup_seams.la_init && !startup_seams.la_init()) || !startup_seams.la_slct ||
        !startup_seams.la_slct("00", ctl.sys_level))
      bi_startup_fail(sys_admin_failure().c_str(), kStartupFailure);

    if (mode == kModeKeyboard) {
      int (*keys)() = ctl.host_socket ? startup_seams.vornkeys : startup_seams.keys_main;
      return keys ? keys() : not_in_build("the keyboard definition (option -k)");
    }

    if (startup_seams.wm_init) {
      if (const uint32_t code = startup_seams.wm_init(); code == kNoKeymap)
        bi_startup_fail(no_keymap_failure().c_str(), kStartupFailure);
      else if (code != 0)
        bi_startup_fail("Unable to Initialize Window Manager", code);
    }
    for (void (*init)() :
         {startup_seams.pc_init, startup_seams.pl_init, startup_seams.rt_cmpl_err, startup_seams.sc_init,
          startup_seams.ii_init, startup_seams.se_init, startup_seams.rm_init, startup_seams.fp_init,
          startup_seams.mp_init, startup_seams.ip_init, startup_seams.ap_open_alog, startup_seams.qp_create_pend,
          startup_seams.dd_init_defaults})
      run_if(init);

    const bool menu_return = choose_first_process(request, named);
    if (!startup_seams.pi_exec) {
      say_no_runtime(request);
      return not_in_build("the process runtime");
    }
    ctl.keaterm = env_value(EnvVar::keaterm) != nullptr;
    if (ctl.keaterm && !ctl.session_mode && run_keaterm_process(KeatermProcess::startup) == 25)
      return end_at_once();
    return run_session(request, menu_return);
  } catch (const ProgramEnd& end) {
    return end.code();
  }
}

namespace {

// The program when it is not a thin client: os_init and the rest.
int64_t run_engine(int argc, char** argv) {
  try {
    run_if(startup_seams.term_start);
    // os_init has printed its reason; a failed start is never a success.
    if (!os_init(argc, argv)) return kStartupFailure;
    return bi_start(argc, argv);
  } catch (const ProgramEnd& end) {
    return end.code();
  }
}

// A host run tells its client how it ended, however early that was.
void end_host_run(int argc, char** argv, int64_t code) {
  if (!startup_seams.host_end_run) return;
  if (!ctl.host_socket) ctl.host_socket = host_socket_argument(argc, argv);
  if (ctl.host_socket) startup_seams.host_end_run(code);
}

}  // namespace

int64_t bi_main(int argc, char** argv) {
  try {
    for (int i = 1; i < argc; ++i) {
      if (!is_thin_client_arg(argv[i])) continue;
      if (!startup_seams.cli_main) return not_in_build("the thin client");
      return startup_seams.cli_main(argc, argv);
    }
  } catch (const ProgramEnd& end) {
    return end.code();
  }
  const int64_t code = run_engine(argc, argv);
  end_host_run(argc, argv, code);
  return code;
}

// The request template of the process runtime, or a zero request with blank
// identity fields while there is none.
void copy_request_template(uint8_t* request) {
  if (startup_seams.pi_request_template) {
    std::memcpy(request, startup_seams.pi_request_template(), kInvocReqSize);
    return;
  }
  std::memset(request, 0, kInvocReqSize);
  for (const char* field : {"application", "version", "name"}) put_text(request, kInvocReq.field(field), "");
}

}  // namespace vorn
