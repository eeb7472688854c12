// emdump: prints a compiled process from its EM file: the control block,
// the sub-files record by record, the data-list table and the code
// disassembled.
//
//   emdump [--root DATA_ROOT] APPL VER NAME
//
// NAME is the EM file's 8-character name (the name the loader gives it from
// the process's name stamp); DATA_ROOT defaults to VORNPATH. Exit status: 0
// when the file was printed whole, 1 when it cannot be opened or is damaged
// (what could be read is printed), 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/loader/em_dump.h"
#include "platform/environment.h"
#include "vornseed/seed_sink.h"

namespace {

constexpr const char* kUsage = "usage: emdump [--root DATA_ROOT] APPL VER NAME\n";

int usage_error(const char* what) {
  std::fprintf(stderr, "emdump: %s\n%s", what, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  if (const char* env = vorn::env_value(vorn::EnvVar::vornpath)) root = env;
  std::vector<std::string_view> words;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--root") {
      if (++i == argc) return usage_error("--root needs a directory");
      root = argv[i];
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      words.push_back(arg);
    }
  }
  if (words.size() != 3) return usage_error("three words are needed");
  if (words[0].size() > 3 || words[1].size() > 2 || words[2].size() > 8)
    return usage_error("APPL is at most 3 characters, VER 2 and NAME 8");
  if (root.empty()) return usage_error("no data root (give --root or set VORNPATH)");
  std::string error;
  if (!vorn::seed::start_engine_on(root, error)) {
    std::fprintf(stderr, "emdump: cannot start on %s: %s\n", root.c_str(), error.c_str());
    return 1;
  }
  std::string out;
  const bool whole = vorn::dump_em_file(words[0], words[1], words[2], out);
  std::fputs(out.c_str(), stdout);
  return whole ? 0 : 1;
}
