// Running a program as a shell would, for tests of whole runs.
#pragma once

#include <string>

namespace vorn::test {

struct ProgramRun {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit code, -1 when it did not exit normally
};

// Runs program with args (shell words) in directory dir (empty: here), with
// no input.
ProgramRun run_program(const std::string& program, const std::string& args, const std::string& dir = "");

// The same, with input given to the program as its standard input.
ProgramRun run_program_with_input(const std::string& program, const std::string& args, const std::string& input,
                                  const std::string& dir = "");

}  // namespace vorn::test
