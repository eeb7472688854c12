// vorn: the one program. Everything from start-up to the exit code is the
// core's start-up (session/startup.h); here the subsystems are wired in and the
// engine's exit code is mapped onto the 0-255 that Linux passes on.
#include "core/exit_codes.h"
#include "session/startup.h"
#include "engine_wiring.h"

int main(int argc, char** argv) {
  using namespace vorn;
  wire_engine();
  return exit_status_for(bi_main(argc, argv));
}
