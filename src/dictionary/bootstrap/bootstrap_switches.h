// The environment switches of the bootstrap import: KELDRAN lets "-b" run
// at all; NO_0AD, NO_0LA, NO_0DB and NO_0SA leave out the design files the
// design summary would make for that system application.
#pragma once

#include <span>

namespace vorn {

struct SystemApplication {
  const char* id;  // "0AD", "0LA", "0DB", "0SA"
  bool (*skipped)();
};

// The four system applications, in the order the import makes their
// design files.
std::span<const SystemApplication> system_applications();

// True when KELDRAN is set.
bool bootstrap_allowed();

}  // namespace vorn
