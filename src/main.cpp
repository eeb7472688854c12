// vorn: the one program. Start-up, then the session at level 2.
#include <cstdio>

#include "core/control_block.h"
#include "core/exit_codes.h"
#include "core/recovery_levels.h"
#include "engine_wiring.h"

int main(int argc, char** argv) {
  using namespace vorn;
  wire_engine();
  if (!os_init(argc, argv)) return 1;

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
