// Recovery levels: the protected call and the jump back to a level.
//
// A protected call runs its body one level deeper. Work that must be
// abandoned (CANCEL in the error window, memory exhausted, the interpreter's
// leave and error paths, the process runtime's results) calls level_jump with
// a code, which unwinds to the protected call of the current level. Whether
// the body returned or a jump came back, the level is then released in a
// fixed order: its restore list, windows and surfaces, query files, files and
// pools of that level and above. The caller reads the result: 1 for a normal
// return, else the jump code.
//
// The jump is the C++ exception LevelJump. It must never cross a C boundary
// (ODBC, ncurses, routines called through CALL, signal handlers): catch it
// there.
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

#include "core/control_block.h"

namespace vorn {

// Well-known jump codes.
constexpr uint32_t kJumpNormal = 1;  // what a normal return leaves
constexpr uint32_t kJumpCancel = 3;
constexpr uint32_t kJumpChain = 19;

class LevelJump : public std::exception {
 public:
  LevelJump(uint32_t code, uint32_t target_level) : code_(code), target_(target_level) {}
  uint32_t code() const { return code_; }
  uint32_t target_level() const { return target_; }
  const char* what() const noexcept override { return "recovery level jump"; }

 private:
  uint32_t code_;
  uint32_t target_;
};

// Leaves the current level with a non-zero code. With no recovery point at
// the current level the program ends with a message and a non-zero exit code.
[[noreturn]] void level_jump(uint32_t code);

// The hook run before a level's release (ut_level_hook; main uses
// bi_depth_hook). Both do nothing.
using LevelHook = void (*)(uint32_t level);
void ut_level_hook(uint32_t level);
void bi_depth_hook(uint32_t level);

// Steps of a protected call, for callers that cannot pass a lambda. Prefer
// protected_call.
bool level_enter();                                    // false: levels exhausted (reported)
bool level_catch(const LevelJump& jump, uint32_t level);  // records the code; false when aimed further out
uint32_t level_leave(LevelHook hook, uint32_t level);  // releases level, returns level_result

// Runs prepare() (the caller's settings of family_level and surface_level)
// and body() one level deeper. Returns 1 after a normal return, else the jump
// code. Nesting past the last level is refused: an internal error, then a
// cancel of the current level.
template <typename Body, typename Prepare>
uint32_t protected_call(Body&& body, Prepare&& prepare, LevelHook hook = ut_level_hook) {
  if (!level_enter()) level_jump(kJumpCancel);
  const uint32_t level = ctl.cur_level;
  try {
    std::forward<Prepare>(prepare)();
    std::forward<Body>(body)();
    ctl.level_result = kJumpNormal;
  } catch (const LevelJump& jump) {
    // A jump aimed at an outer level releases this one on its way there.
    if (!level_catch(jump, level)) {
      level_leave(hook, level);
      throw;
    }
  } catch (...) {
    level_leave(hook, level);
    throw;
  }
  return level_leave(hook, level);
}

template <typename Body>
uint32_t protected_call(Body&& body) {
  return protected_call(std::forward<Body>(body), [] {});
}

// Restore list: saves length bytes of source, written to target when level
// ends (entries played back in the order they were saved).
void ut_save_reset(uint32_t level, void* target, const void* source, uint8_t length);
void ut_reset_level(level_rec* rec);

}  // namespace vorn
