// Connects the subsystems above the core to the core's upward calls
// (core/core_hooks.h). Each subsystem adds its slot here when it exists.
#include "engine_wiring.h"

#include "compiler/loader/em_relocate.h"
#include "compiler/loader/process_loader.h"
#include "compiler/process_build/process_build.h"
#include "compiler/statements/statement_list.h"
#include "core/break_request.h"
#include "core/command_line.h"
#include "core/error_report.h"
#include "conversions/conversion_block.h"
#include "core/core_hooks.h"
#include "session/messages.h"
#include "core/startup_seams.h"
#include "session/system_params.h"
#include "session/token_cache.h"
#include "dictionary/bootstrap/bootstrap_import.h"
#include "dictionary/dictionary_compile.h"
#include "dictionary/record_fields.h"
#include "dictionary/struct_file_description.h"
#include "editors/image/image_calls.h"
#include "editors/statement_record.h"
#include "files/front/driver_selection.h"
#include "files/front/file_manager.h"
#include "files/utilities/flat_file.h"
#include "files/memory/memory_file_driver.h"
#include "files/native/native_driver.h"
#include "files/utilities/record_analyser.h"
#include "files/utilities/root_description.h"
#include "interpreter/error_display.h"
#include "interpreter/internal_functions.h"
#include "interpreter/interpreter.h"
#include "interpreter/interpreter_seams.h"
#include "net/host_side.h"
#include "net/remap_client.h"
#include "net/remap_host.h"
#include "net/thin_client.h"
#include "runtime/frames/current_image.h"
#include "runtime/debugger/debugger_control.h"
#include "runtime/files/file_processes.h"
#include "runtime/frames/image_execution.h"
#include "runtime/frames/image_writing.h"
#include "runtime/types/input/input_process.h"
#include "runtime/process/invocation.h"
#include "runtime/process/loader_display.h"
#include "runtime/types/menu_process.h"
#include "runtime/process/process_verbs.h"
#include "runtime/process/runtime_start.h"
#include "runtime/process/call_arguments.h"
#include "runtime/runtime_wiring.h"
#include "sql/sql_driver.h"
#include "terminal/keys/key_input.h"
#include "terminal/keys/replay_queue.h"
#include "terminal/keyboard_definition/keyboard_definition.h"
#include "terminal/dialogs/login_dialogs.h"
#include "terminal/screen/window_hooks.h"
#include "terminal/test_scripts/screen_snapshot.h"
#include "terminal/window_manager/status_window.h"
#include "terminal/window_manager/window_manager.h"

namespace vorn {

namespace {

const uint8_t* appl_record(const char* appl, const char* ver) {
  return pi_get_appl(std::string_view(appl, 3), std::string_view(ver, 2));
}

bool start_messages() {
  la_init();
  return true;
}

// A client that could not connect or log in has said why on the screen; it
// ends with 1, not as a session that ran.
int run_thin_client(int argc, char** argv) { return cli_main(argc, argv) ? 0 : 1; }

// The client login dialog hands what was typed to the thin client.
void hand_client_login(const ClientLoginParams& p) {
  cli_set_login(p.user.c_str(), p.password.c_str(), p.host.c_str(), p.port.c_str(), p.remap ? 1 : 0);
}

bool select_language(const char language[2], uint32_t level) {
  char code[2] = {language[0], language[1]};
  return la_slct(code, level);
}

// The statement compiler's pool, and its SC_STMT_LIST among the internal
// functions; the list goes to a file of the calling process.
void start_statement_compiler() {
  sc_init();
  ii_set_internal_function("SC_STMT_LIST", SC_STMT_LIST);
}

// DD_CMPL by CALL: the 13-byte request and the two levels of the message
// log, files of the caller.
uint32_t call_dd_cmpl(pcb* caller, std::span<const CallArg> args) {
  if (!services::has_arg(args, 0, kDictRequestSize) || args.size() < 3) return 0;
  arb* first = services::arg_file(args[1]);
  arb* second = services::arg_file(args[2]);
  if (!first || !second) return 0;
  return static_cast<uint32_t>(DD_CMPL(caller, args[0].address, first, second));
}

// The process compiler's start-up checks that every work file of its
// catalogue can be described; a failure is a fault of this build, reported
// at start-up rather than at the first compile.
void start_process_compiler() {
  if (!pc_init()) sys_err("PC", __LINE__, "pc_init() - work file description failed");
}

// The native driver's status window while it upgrades a file or rebuilds
// its index: the window manager's one-row status window, kept until the
// driver removes it. None is attached before a screen was shown.
wnd* native_status = nullptr;
// The maintenance window comes and goes inside one open, between two edits:
// in test mode it is a snapshot of its own, so that a run shows it.
void show_native_status(const char* text) {
  native_status = wm_add_stat(text);
  if (native_status) tm_snapshot();
}
void remove_native_status() {
  if (native_status) wm_del_stat(native_status);
  native_status = nullptr;
}

// A file passed by PASS ... FILE comes as its file control area, which
// names the open access block; any other argument names no file.
arb* calling_process_file(pcb*, const CallArg& file) { return services::arg_file(file); }

}  // namespace

void wire_engine() {
  core_hooks.mm_fill_vector = mm_fill_vector;
  file_systems.native = DriverStart{u_init, &u_vector};
  file_systems.walk_native_key = u_walk_key;
  file_systems.sql = DriverStart{sb_init, &sb_vector};
  // An SQL table's columns are the fields the file's dictionary describes.
  sql_field_source.read = dd_record_fields;
  core_hooks.fm_init = fm_init;
  core_hooks.fm_clr_scope = fm_clr_scope;
  file_utilities.brf_load = brf_load;
  file_utilities.brf_unload = brf_unload;
  file_utilities.brf_anal = brf_anal;
  // -i makes, -v and -vr check, a data file as its stored structure says.
  set_root_description_source(struct_file_description);
  startup_seams.cv_init = cv_init;
  install_token_cache();
  startup_seams.la_init = start_messages;
  startup_seams.la_slct = select_language;
  startup_seams.pi_get_sysparm = pi_get_sysparm;
  startup_seams.dd_init_defaults = dd_init_defaults;
  startup_seams.se_init = se_init;
  date_mask_records.pi_get_appl = appl_record;
  date_mask_records.pi_get_sysparm = pi_get_sysparm;
  // Long-running loops take keys typed meanwhile into the terminal's
  // pending list.
  set_message_pump(tm_pump_step);
  // A test script's CANCEL reaches a run's break poll as a typed one does.
  set_break_source(tm_replay_break);
  startup_seams.term_start = tm_start_hook;
  // "-login": the session's user comes from the login dialog, after its
  // password was checked.
  set_login_dialog(tm_session_login);
  startup_seams.pc_init = start_process_compiler;
  startup_seams.pl_init = pl_init;
  startup_seams.rt_cmpl_err = rt_cmpl_err;
  startup_seams.sc_init = start_statement_compiler;
  statement_list_seams.output_file = calling_process_file;
  startup_seams.ii_init = ii_init;
  // The file statements open files with the key arrays relocation made;
  // the null shortcut of a move finds a file field's null value in the
  // file's null record image.
  process_seams.file_keys = pl_file_keys;
  process_seams.compiled_file_ref = pl_null_value;
  // The process runtime's rooms, with the real clock, user, process runner
  // and session launcher.
  wire_runtime(RuntimeServices{});
  // With a host socket ("-f=N") the window manager's terminal is a thin
  // client at the other end of it.
  startup_seams.wm_init = srv_wm_init;
  // A host run's last word to its client: FINISH with the exit code.
  startup_seams.host_end_run = srv_end_run;
  startup_seams.cli_main = run_thin_client;
  // The thin client logs in through the client login dialog.
  tm_set_client_login_sink(hand_client_login);
  cli_set_login_dialog(tm_login);
  // "-k": the keyboard definition; on a host socket the host's side of a
  // thin client's REMAP, whose client runs the same dialogue.
  startup_seams.keys_main = keys_main;
  startup_seams.vornkeys = vornkeys;
  cli_set_remap(cli_keys_remap);
  startup_seams.wm_end_run = wm_end_run;
  core_hooks.wm_release = wm_release;
  native_status_window.show = show_native_status;
  native_status_window.remove = remove_native_status;
  // The process runtime: the request template, the session's processes,
  // the process verbs of ILF code, and what the loader shows while it gets
  // a process.
  startup_seams.pi_init = pi_init;
  startup_seams.pi_request_template = pi_request_template;
  startup_seams.pi_exec = pi_exec;
  process_seams.invoke_process = invoke_from_code;
  // DEFINE's pending items and the item instructions reach the running
  // frame's window through the frame processor.
  process_seams.pending_items = fp_pending_items;
  process_seams.frame_window = fp_frame_window;
  // ILF code sets characteristics of the running image by CALL.
  ii_set_internal_function("FP_UPD_CHR", FP_UPD_CHR);
  // Frames run their images through exec_img; the Menu process's message
  // line and the Input process's status line are built once the window
  // manager started.
  startup_seams.fp_init = fp_init;
  startup_seams.mp_init = mp_init;
  startup_seams.ip_init = ip_init;
  // A data file's event process runs through the runtime's routines; the
  // debugger lets go of it when it ends.
  file_process_seams = file_process_routines(dbg_cleanup_process);
  pl_show_message = show_loader_message;
  pc_show_compile_errors = show_compile_errors;
  // The dictionary compiler by CALL.
  ii_set_internal_function("DD_CMPL", call_dd_cmpl);
  // "-b" imports the system applications from their SUMMARY and raw files.
  install_bootstrap_import();
  // The image editor's IE_INIT and IE_EDIT, which the image painter calls.
  image_editor::register_image_editor();
}

}  // namespace vorn
