// Calls from the core up into subsystems built on top of it.
//
// The core starts the file manager and releases a level's windows, query
// files and files, but those live in higher subsystems. They are reached
// through these slots, which the program fills at start (src/engine_wiring.cpp)
// and tests fill with fakes. An empty slot means the subsystem is not part of
// this build: os_init then skips its start-up and a level release skips it.
#pragma once

#include <cstdint>

namespace vorn {

struct CoreHooks {
  bool (*fm_init)() = nullptr;                   // file manager start-up
  void (*wm_release)(uint32_t level) = nullptr;  // windows and surfaces of level and above
  void (*pb_release)(uint32_t level) = nullptr;  // query, pointer and alternate files
  void (*fm_clr_scope)(uint32_t level) = nullptr;  // files opened at level and above
  void (*mm_fill_vector)() = nullptr;             // memory-file driver's vector, filled by mm_init
};

extern CoreHooks core_hooks;

}  // namespace vorn
