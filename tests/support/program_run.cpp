#include "support/program_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vorn::test {

ProgramRun run_program(const std::string& program, const std::string& args, const std::string& dir) {
  ProgramRun r;
  char err_path[] = "/tmp/vorn-stderr-XXXXXX";
  const int fd = mkstemp(err_path);
  if (fd < 0) return r;
  std::string cmd = dir.empty() ? "" : "cd '" + dir + "' && ";
  cmd += "'" + program + "' " + args + " 2>'" + err_path + "' </dev/null";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::ifstream in(err_path, std::ios::binary);
  r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(err_path);
  return r;
}

}  // namespace vorn::test
