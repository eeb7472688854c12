// vorn: the one program. Start-up, then the session at level 2.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/command_line.h"
#include "core/control_block.h"
#include "core/conversion_block.h"
#include "core/exit_codes.h"
#include "core/process_request.h"
#include "core/recovery_levels.h"
#include "engine_wiring.h"

int main(int argc, char** argv) {
  using namespace vorn;
  wire_engine();
  if (!os_init(argc, argv)) return 1;
  cv_init();

  // The options are read from a copy: ctl keeps the command line as given
  // for the start-up parameters that ILF code asks for.
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  int arg_count = argc;
  uint8_t request[kInvocReqSize] = {};
  for (const char* field : {"application", "version", "name"}) put_text(request, kInvocReq.field(field), "");
  uint8_t mode = kModeSession;
  os_parse_args(&arg_count, args.data(), request, ctl.cur_db, &mode);
  switch (mode) {
    case kModeUsage:
      return 1;
    case kModeBootstrap:
      std::fprintf(stderr, "vorn: option -b (bootstrap import) is not available in this build\n");
      return 1;
    case kModeKeyboard:
      std::fprintf(stderr, "vorn: option -k (keyboard definition) is not available in this build\n");
      return 1;
    default:
      break;
  }

  // The session runs at level 2; its process runner comes with the process
  // runtime. Until then the session level is entered and left empty.
  uint32_t result = 0;
  try {
    result = protected_call(
        [] {
          std::fprintf(stderr, "vorn: started with data root %.*s; no process runtime in this build yet\n",
                       ctl.data_path.len, ctl.data_path.text);
        },
        [] { ctl.family_level = ctl.surface_level = ctl.cur_level; }, bi_depth_hook);
  } catch (const LevelJump& jump) {
    std::fprintf(stderr, "vorn: recovery jump with code %u escaped the session level\n", jump.code());
    return exit_status_for(jump.code());
  }
  (void)result;
  return 0;
}
