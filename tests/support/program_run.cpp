/*
 * Runs a shell command line and collects its standard output, standard error and exit code. Both
 * public functions share one helper that takes standard input from a path: /dev/null, or a
 * temporary file filled beforehand.
 */
#include "support/program_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vorn::test {

namespace {

ProgramRun run(const std::string& program, const std::string& args, const std::string& input_path,
               const std::string& dir) {
  ProgramRun r;
  char err_path[] = "/tmp/vorn-stderr-XXXXXX";
  const int fd = mkstemp(err_path);
  if (fd < 0) return r;
  close(fd);
  std::string cmd = dir.empty() ? "" : "cd '" + dir + "' && ";
  // The popen pipe carries only standard output, so standard error goes through a file. args stays
  // unquoted for the shell to split into words.
  cmd += "'" + program + "' " + args + " 2>'" + err_path + "' <'" + input_path + "'";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    // An exit with 3 gives 3; a shell ended by a signal gives -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::ifstream in(err_path, std::ios::binary);
  r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(err_path);
  return r;
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::string& args, const std::string& dir) {
  return run(program, args, "/dev/null", dir);
}

ProgramRun run_program_with_input(const std::string& program, const std::string& args, const std::string& input,
                                  const std::string& dir) {
  char in_path[] = "/tmp/vorn-stdin-XXXXXX";
  const int fd = mkstemp(in_path);
  if (fd < 0) return {};
  const bool written = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(fd);
  ProgramRun r = written ? run(program, args, in_path, dir) : ProgramRun{};
  // The shell opens the input by name, so the file must outlast the run.
  std::remove(in_path);
  return r;
}

}  // namespace vorn::test
