#include "runtime/runtime_wiring.h"

#include "runtime/debugger/debugger_control.h"
#include "runtime/debugger/debugger_screen.h"
#include "runtime/debugger/watch_list.h"
#include "runtime/editor_host/statement_editor_host.h"
#include "runtime/frames/image_instruction_seams.h"
#include "runtime/keaterm/keaterm_exchange.h"
#include "runtime/port/port_calls.h"
#include "runtime/print/print_view.h"
#include "runtime/process/file_arguments.h"
#include "runtime/report/output/output_wiring.h"
#include "runtime/report/report_wiring.h"
#include "runtime/restructure/db_restruct.h"
#include "runtime/scan/scan_setup.h"
#include "runtime/services/runtime_services.h"
#include "runtime/trace/trace_functions.h"
#include "runtime/types/input/input_process.h"
#include "runtime/types/menu_process.h"
#include "runtime/types/query/query_edit_functions.h"
#include "runtime/types/query/query_registration.h"
#include "runtime/types/query/query_driver.h"
#include "runtime/types/query/query_session_files.h"
#include "runtime/types/recorddriven/record_driven_run.h"
#include "runtime/types/subroutine_process.h"
#include "runtime/types/suspend/process_suspend.h"

namespace vorn {

namespace {

// The services the higher rooms give the process phases and the data
// set-up: the suspension into a session of its own and the resume from
// it, the parent's pending queries and the query files of the primary
// file's scopes; and the debugger's stops shown on the terminal unless the
// caller brought a screen of its own.
RuntimeServices with_engine_services(RuntimeServices services) {
  services.suspend = pi_suspend;
  services.resume = pi_resume;
  services.add_pending_queries = add_parents_pending_queries;
  services.open_query_files = open_query_files;
  if (services.show_debugger_stop == no_debugger_screen) services.show_debugger_stop = dbg_screen;
  return services;
}

}  // namespace

void wire_runtime(const RuntimeServices& services) {
  use_runtime_services(with_engine_services(services));
  // A file passed by PASS ... FILE reaches CALL and RUN as its access block
  // or its physical path.
  install_file_arguments();
  // The image instructions (AT FIELD, POSITION, the attribute verbs, BLANK
  // and DISPLAY, DEFINE) see the image the process shows.
  install_image_instruction_seams();
  // A Menu process runs its first frame.
  install_menu_process();
  // An Input process runs its frames over its primary file.
  install_input_process();
  // A Subroutine started from a screen leaves its messages for that screen.
  install_subroutine_process();
  install_record_driven_processes();
  // Output processes build their reports in the report manager's buffers;
  // PRINT and the report's item updates reach them.
  install_report_manager();
  // ILF code and total items add into the summary chain of the running
  // process (its entries and the bucket of the current level).
  install_output_processes();
  // The scan's routines (set-up, list, clean-up) for the SCAN processes,
  // and the record a scan hands to SCAN statements.
  register_scan_functions();
  // "PRINT ON SCREEN" pages through its parent's print file by CALL.
  register_print_view_functions();
  // The debugger: its checks in the interpreter, TRAP, the error stop and
  // the break request.
  register_debugger_control();
  // The debugger's watched fields ("WATCH FIELD" sets and lists watches by
  // CALL).
  register_debugger_watch_functions();
  // The run-time services and the engine's routines ILF code calls by name.
  register_runtime_services();
  // ILF code switches the event trace on and off by CALL.
  register_trace_functions();
  wire_statement_editor();
  // The KEATERM processes talk to the terminal emulator by CALL.
  register_keaterm_functions();
  // Queries: active queries end with their recovery level.
  register_query_driver();
  // The query's editing screens check what the user types by CALL.
  register_query_edit_functions();
  // Query session files and the pending-query file: made at start-up,
  // carried into suspended children and through a session of their own.
  register_query_sessions();
  // A design process moves a file to and from its PORT text by CALL.
  register_port_functions();
  register_restructure_functions();
}

}  // namespace vorn
