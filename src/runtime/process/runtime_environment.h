// The services the runtime takes from its surroundings: the clock, the
// user of record, the terminal side of a debugger stop, the runner of the
// processes it starts for its own routines (cascades, scan prompts,
// service processes, a query's edits), the level of a process's query
// areas and the launcher of a session of its own; and the engine services of the runtime's higher rooms that the
// phases and the data set-up call (the suspension and the resume, the
// parent's pending queries, the query files of the primary file). The
// runtime uses one set at a time; the engine's wiring hands it the real
// ones, and a test swaps in stand-ins for what it must fix (a clock, a
// child that ends on a locked record) while everything else runs as in
// production.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/event_points.h"
#include "core/session_launcher.h"
#include "core/system_services.h"
#include "interpreter/register_block.h"
#include "runtime/process/invocation.h"
#include "runtime/process/process_control.h"

namespace vorn {

// The session's user id (3 characters), as record stamps take it.
void session_user_id(char out[3]);

// The level whose QSORT work file holds the process's sorts: that of the
// pool of the process owning its areas of class 7 (the query areas of
// "0LA"); the family level when no block owns them.
uint32_t query_area_level(const ProcessControl& p);

// No session of its own can be started (before the wiring gave the
// launcher): the suspending process runs on in this session.
bool no_session_of_its_own(const char key[8], const uint8_t* print_area, size_t print_area_len);

// Without the suspension (a runtime not yet wired): the process runs in
// this session, after a message that says so.
bool runs_in_this_session(ProcessControl& p);
// Without the suspension no session is resumed and no pending queries are
// carried.
void resumes_nothing(ProcessControl& p, const char key[8]);
void carries_no_queries(ProcessControl& p);
// Without the query driver a saved sort's selection (the query scopes the
// data set-up puts first) cannot be read through: the primary file is read
// under the process's other scopes.
scb* skips_query_scopes(ProcessControl& p, scb* scopes);
// No debugger screen (before the wiring gave the real one): a stop shows
// nothing and the code goes on.
bool no_debugger_screen(ep_ctx& ctx, ii_blk& blk, uint32_t& answer);

struct RuntimeServices {
  // The current local date and time: day number and hundredths of a second.
  void (*now)(uint32_t* day, uint32_t* hundredths) = ss_now;
  // The user id stamped on a written record (3 characters).
  void (*user_id)(char out[3]) = session_user_id;
  // Shows a debugger stop of the running process to the user and takes the
  // user's action: answer receives what the debugger does next. False when
  // nothing could be shown.
  bool (*show_debugger_stop)(ep_ctx& ctx, ii_blk& blk, uint32_t& answer) = no_debugger_screen;
  // Runs a request of the runtime's own (a cascade child, a scan prompt, a
  // service process of the screen, a query's edit); false when the process
  // did not start.
  bool (*run_process)(uint8_t* request) = pi_exec;
  // The level of the process's query areas (its QSORT file).
  uint32_t (*query_level)(const ProcessControl& p) = query_area_level;
  // Starts a session of its own on the suspend file named by key.
  // print_area is the process's print request area (its byte 650 "_":
  // start the session minimised), null when it has none. False when no
  // session could be started.
  bool (*start_session)(const char key[8], const uint8_t* print_area, size_t print_area_len) = ss_start_session;

  // The engine's services of the higher rooms, which the runtime's wiring
  // fills: until then each one is the stand-alone answer beside it.
  //
  // Writes the process to a session file and starts a new session of the
  // program for it; false when it could not (the process runs in this one).
  bool (*suspend)(ProcessControl& p) = runs_in_this_session;
  // A process started for a suspended one takes its areas back from the
  // session file named by the key.
  void (*resume)(ProcessControl& p, const char key[8]) = resumes_nothing;
  // A suspended process takes its parent's pending queries.
  void (*add_pending_queries)(ProcessControl& p) = carries_no_queries;
  // Opens the query files of the primary file's query scopes (the query
  // driver's pb_open_all); answers the scopes the primary file is read
  // under.
  scb* (*open_query_files)(ProcessControl& p, scb* scopes) = skips_query_scopes;
};

// The set in use; until the wiring hands over the real ones, every service
// is real but a session of its own is never started.
const RuntimeServices& runtime_services_in_use();
void use_runtime_services(const RuntimeServices& services);

}  // namespace vorn
