// The command line: arguments split at NUL bytes and read as the engine's
// options. The file-utility options (-a, -e, -i, -v) end the program, so
// inputs with one are passed over; the utilities themselves have targets of
// their own (flat_file, native_files).
#include <cstring>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/process_request.h"
#include "fuzz_support.h"

using namespace vorn;

namespace {

bool ends_the_program(const std::string& arg) {
  if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return false;
  return std::strchr("aAeEiIvV", arg[1]) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  fuzz::Input in(data, size);
  std::vector<std::string> args{"vorn"};
  while (in.left() > 0 && args.size() < 64) {
    args.emplace_back(in.part('\0'));
    if (ends_the_program(args.back())) return 0;
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  uint8_t request[kInvocReqSize] = {};
  char cur_db[3] = {' ', ' ', ' '};
  uint8_t mode = 0;
  os_parse_args(&argc, argv.data(), request, cur_db, &mode);
  return 0;
}
