// Starting other programs: posix_spawn with an argument vector, never a
// shell (a command line goes to /bin/sh only where running one is the job).
// Started programs run on by themselves; their exit statuses are collected
// by reap_children so that none is left as a zombie.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vorn {

// Starts path with the arguments (argv[0] included) and the program's
// environment. Detached: in a session of its own with standard input from
// /dev/null, so that it neither reads the terminal nor gets its signals.
// Returns the process id, or -1 with errno set.
pid_t spawn_program(const std::string& path, const std::vector<std::string>& args, bool detached);
// The same, detached, with standard output and error appended to
// output_path (/dev/null when empty or when that file cannot be opened),
// so that a program started behind a screen says nothing across it.
pid_t spawn_program_quietly(const std::string& path, const std::vector<std::string>& args,
                            const std::string& output_path);

// The same, detached and quiet, with the program's environment less the
// variables named in left_out (a name ending in "*" leaves out every
// variable that begins with what precedes it).
pid_t spawn_program_without(const std::string& path, const std::vector<std::string>& args,
                            const std::vector<std::string>& left_out);

// Runs a program found on PATH (args[0] names it) with the arguments, no
// shell, and waits for it: its exit status (0-255), or -1 when it could not
// be started or did not exit by itself.
int run_program(const std::vector<std::string>& args);

// How a program run to its end ended.
struct ProgramOutcome {
  bool started = false;  // false: it could not be started (errno in error)
  bool exited = false;   // it exited by itself (else a signal ended it)
  int status = -1;       // its exit status when it exited
  int error = 0;
};

// Runs path with the arguments (argv[0] included), no shell, and waits for
// it. It runs in a session of its own with standard input from /dev/null
// and standard output and error appended to output_path (/dev/null when
// empty or when that file cannot be opened), so that nothing it says
// reaches the terminal.
ProgramOutcome run_program_quietly(const std::string& path, const std::vector<std::string>& args,
                                   const std::string& output_path);

// Collects the statuses of started programs that have ended; with wait set,
// waits for every one still running. Returns how many were collected.
int reap_children(bool wait);

}  // namespace vorn
