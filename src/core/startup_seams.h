// The subsystems the start-up and the session loop call, reached through one
// table of slots.
//
// main starts every subsystem in a fixed order and runs the session through
// the process runtime, but most of those subsystems sit above the core. The
// program fills these slots at start (src/engine_wiring.cpp) as each
// subsystem exists; tests fill them with fakes. What an empty slot means is
// said per slot: an initialiser without a result is skipped (the subsystem is
// not part of the build), a call whose outcome the start-up depends on
// answers as that subsystem's absence would.
#pragma once

#include <cstdint>

namespace vorn {

struct StartupSeams {
  // ---- the four ways to run
  // The thin client: runs the whole program; its result is the exit code (0
  // after its session, 1 when it could not connect or log in). Empty: the
  // program says the thin client is not part of the build and ends with 1.
  int (*cli_main)(int argc, char** argv) = nullptr;
  // The bootstrap import of option "b" (refuses unless KELDRAN is set); its
  // result is the exit code. Empty: not available, exit code 1.
  uint8_t (*bs_main)() = nullptr;
  // The keyboard definition utility of option "k" (keys_main) and the host
  // side's keymap exchange (vornkeys, when a host socket was given). Each
  // answers the program's exit code: 1 after the keymap records were
  // written, 0 after a failure or a stop. Empty: not available, exit code 1.
  int (*keys_main)() = nullptr;
  int (*vornkeys)() = nullptr;

  // ---- start-up, in the order main calls them
  void (*term_start)() = nullptr;  // the terminal module's start hook
  void (*cv_init)() = nullptr;     // the conversion layer
  // Prepares the invocation layer and its request template (144 bytes),
  // which main copies for its first, start-up and exit processes. Empty: the
  // template is zero with blank identity fields.
  void (*pi_init)() = nullptr;
  const uint8_t* (*pi_request_template)() = nullptr;
  // The message layer: la_init, then la_slct of a language at a level; true
  // when the language's MESSAGE file was selected. An empty la_slct means no
  // MESSAGE file can be selected: a start-up failure.
  bool (*la_init)() = nullptr;
  bool (*la_slct)(const char language[2], uint32_t level) = nullptr;
  // The window manager's start: 0, or the failure code. Empty: skipped.
  uint32_t (*wm_init)() = nullptr;
  // The other subsystems' initialisers, each run once in this order.
  void (*pc_init)() = nullptr;           // process compiler
  void (*pl_init)() = nullptr;           // process loader
  void (*rt_cmpl_err)() = nullptr;       // compile-error display of the run-time routines
  void (*sc_init)() = nullptr;           // statement compiler
  void (*ii_init)() = nullptr;           // interpreter
  void (*se_init)() = nullptr;           // statement editor
  void (*rm_init)() = nullptr;           // report manager
  void (*fp_init)() = nullptr;           // frame processor
  void (*mp_init)() = nullptr;           // menu process
  void (*ip_init)() = nullptr;           // input process
  void (*ap_open_alog)() = nullptr;      // action log
  void (*qp_create_pend)() = nullptr;    // query process
  void (*dd_init_defaults)() = nullptr;  // dictionary compile

  // ---- the session
  // The SYSPARM record (cached by its owner), or null when there is none.
  // Empty: no record.
  const uint8_t* (*pi_get_sysparm)() = nullptr;
  // Runs the process a 144-byte request names and leaves its result in the
  // request's proc_result; may leave by a jump to the caller's level (codes
  // 24, 25, 19, 3, ...). Empty: the program names the first process it
  // would run, says the process runtime is not part of the build and ends
  // with 1 instead of running the session.
  bool (*pi_exec)(uint8_t* request) = nullptr;
  // The window manager's end of the run. Empty: skipped.
  void (*wm_end_run)() = nullptr;
  // The end of a run as a thin client's host (a host socket was given, by
  // the options or, for a run that ended before they were read, on the
  // command line): tells the client the exit code. Empty: skipped.
  void (*host_end_run)(int64_t exit_code) = nullptr;
};

extern StartupSeams startup_seams;

// Copies the process runtime's request template (144 bytes) into request,
// or a zero request with blank identity fields while there is none.
void copy_request_template(uint8_t* request);

}  // namespace vorn
