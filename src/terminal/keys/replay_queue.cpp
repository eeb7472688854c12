#include "terminal/keys/replay_queue.h"

#include <memory>
#include <vector>

#include "core/option_codes.h"
#include "terminal/keys/key_chars.h"
#include "terminal/keys/key_codes.h"

namespace vorn {

namespace {

struct MacroBlock {
  ReplayEntry entries[kMacroBlockEntries];
};

ReplayQueue g_replay;
// Each macro's blocks in chain order; the entries point into them, so a
// block stays where it is until its macro is defined again.
std::vector<std::unique_ptr<MacroBlock>> g_macros[kMacroSlots];
MacroBlock* g_open_block = nullptr;  // where the definition records
int g_open_count = 0;
ScriptRecorder g_recorder = nullptr;
ReplayStepHook g_step_hook = nullptr;
// Where a test script stood when a macro began to play: the script goes on
// there when the macro ends.
struct ScriptPlace {
  bool saved = false;
  bool active = false;  // false: the script was paused (step mode)
  const ReplayEntry* entries = nullptr;
  uint32_t index = 0;
  uint32_t position = 0;
};
ScriptPlace g_script_place;
// The script entry a break poll took last: it asks to stop once.
const ReplayEntry* g_break_taken = nullptr;
constexpr uint32_t kBreakKeyCode = 3;  // Ctrl+C as the raw terminal sends it

void stop_replay() {
  g_script_place.saved = false;
  g_break_taken = nullptr;
  g_replay.entries = nullptr;
  g_replay.index = g_replay.position = 0;
  g_replay.active = false;
  g_replay.playing = kNoMacro;
}

}  // namespace

ReplayQueue& tm_replay() { return g_replay; }

bool tm_macro_next(int32_t* key, uint8_t* is_option) {
  while (g_replay.active && g_replay.entries) {
    const ReplayEntry& entry = g_replay.entries[g_replay.index];
    switch (entry.kind) {
      case kReplayOption:
        if (g_step_hook && g_replay.playing == kNoMacro) {
          const ReplayStep step = g_step_hook(entry.value);
          if (step == ReplayStep::end) {
            stop_replay();
            return false;
          }
          if (step == ReplayStep::pause) {
            g_replay.active = false;
            return false;
          }
        }
        *is_option = 1;
        *key = static_cast<int32_t>(entry.value);
        ++g_replay.index;
        return true;
      case kReplayText: {
        const uint32_t offset = entry.value & 0xFFFF, length = entry.value >> 16;
        if (!g_replay.text_area || g_replay.position >= length) {  // an empty text types nothing
          g_replay.position = 0;
          ++g_replay.index;
          continue;
        }
        *is_option = 0;
        *key = static_cast<uint8_t>(g_replay.text_area[offset + g_replay.position]);
        if (++g_replay.position >= length) {
          g_replay.position = 0;
          ++g_replay.index;
        }
        return true;
      }
      case kReplayContinue:
        g_replay.entries = entry.next;
        g_replay.index = 0;
        continue;
      case kReplayChar:
        *is_option = 0;
        *key = static_cast<uint8_t>(entry.value);
        ++g_replay.index;
        return true;
      case kReplayKey: return false;  // the keyboard's: tm_replay_key
      default:
        if (g_replay.playing != kNoMacro && g_script_place.saved) {
          g_replay.entries = g_script_place.entries;
          g_replay.index = g_script_place.index;
          g_replay.position = g_script_place.position;
          g_replay.playing = kNoMacro;
          g_replay.active = g_script_place.active;
          g_script_place.saved = false;
          continue;
        }
        stop_replay();
        return false;
    }
  }
  return false;
}

bool tm_replay_break() {
  if (!g_replay.active || !g_replay.entries || g_replay.playing != kNoMacro) return false;
  const ReplayEntry& entry = g_replay.entries[g_replay.index];
  const bool stops = (entry.kind == kReplayOption && entry.value == kOptCancel) ||
                     (entry.kind == kReplayKey && (entry.value == kBreakKeyCode || entry.value == special_key(kVkEscape)));
  if (!stops || g_break_taken == &entry) return false;
  g_break_taken = &entry;
  return true;
}

bool tm_replay_key(uint16_t* key) {
  if (!g_replay.active || !g_replay.entries) return false;
  const ReplayEntry& entry = g_replay.entries[g_replay.index];
  if (entry.kind != kReplayKey) return false;
  *key = static_cast<uint16_t>(entry.value);
  ++g_replay.index;
  return true;
}

void tm_macro_add(uint32_t kind, uint32_t value) {
  const uint16_t slot = g_replay.defining;
  if (slot >= kMacroSlots) return;
  if (kind == kMacroStart) {
    // A macro redefined while it plays stops playing first: its blocks go.
    if (g_replay.playing == slot) stop_replay();
    g_macros[slot].clear();
    g_open_block = nullptr;
    g_open_count = 0;
    return;
  }
  if (kind == kReplayOption && value == kMacroKey) return;
  if (kind == kReplayEnd && !g_open_block) return;
  if (!g_open_block) {
    g_open_block = g_macros[slot].emplace_back(std::make_unique<MacroBlock>()).get();
    g_open_count = 0;
  } else if (g_open_count == kMacroBlockEntries - 1) {
    MacroBlock* next = g_macros[slot].emplace_back(std::make_unique<MacroBlock>()).get();
    g_open_block->entries[g_open_count] = {kReplayContinue, 0, next->entries};
    g_open_block = next;
    g_open_count = 0;
  }
  g_open_block->entries[g_open_count++] = {kind, kind == kReplayChar ? (value & 0xFF) : value, nullptr};
  if (kind == kReplayEnd) {
    g_open_block = nullptr;
    g_open_count = 0;
  }
}

void tm_script_rec(int32_t key, uint8_t is_option, bool hidden) {
  // A test script records what the user typed: the keys a macro plays are
  // left out (the option that started it is in the script, and replays
  // it). A macro being defined records too, so that a script recorded
  // while defining one replays the same.
  if (g_recorder && g_replay.playing == kNoMacro) g_recorder(key, is_option, hidden);
  if (g_replay.defining == kNoMacro) return;
  if (is_option) {
    tm_macro_add(kReplayOption, static_cast<uint32_t>(key));
    return;
  }
  // A key is kept as the character it types (the keypad's digits and the
  // space bar as theirs, not as the low byte of their key codes).
  uint8_t ch = static_cast<uint8_t>(key);
  tm_key_types_char(key, 0, &ch);
  tm_macro_add(kReplayChar, ch);
}

ScriptRecorder tm_set_script_recorder(ScriptRecorder recorder) {
  ScriptRecorder old = g_recorder;
  g_recorder = recorder;
  return old;
}

ReplayStepHook tm_set_replay_step_hook(ReplayStepHook hook) {
  ReplayStepHook old = g_step_hook;
  g_step_hook = hook;
  return old;
}

bool tm_replay_resume() {
  g_replay.active = g_replay.entries != nullptr;
  return g_replay.active;
}

void tm_macro_define(uint16_t number) {
  g_replay.defining = number;
  tm_macro_add(kMacroStart, 0);
}

void tm_macro_end_define() {
  tm_macro_add(kReplayEnd, 0);
  g_replay.defining = kNoMacro;
}

bool tm_macro_stored(uint16_t number) { return number < kMacroSlots && !g_macros[number].empty(); }

bool tm_macro_play(uint16_t number) {
  if (!tm_macro_stored(number)) return false;
  // A macro started by a test script plays, then the script goes on.
  g_script_place = {g_replay.entries && g_replay.playing == kNoMacro, g_replay.active, g_replay.entries,
                    g_replay.index, g_replay.position};
  g_replay.entries = g_macros[number].front()->entries;
  g_replay.index = g_replay.position = 0;
  g_replay.active = true;
  g_replay.playing = number;
  return true;
}

void tm_replay_start(const ReplayEntry* entries, const char* text_area) {
  g_script_place.saved = false;
  g_break_taken = nullptr;
  g_replay.entries = entries;
  g_replay.text_area = text_area;
  g_replay.index = g_replay.position = 0;
  g_replay.active = entries != nullptr;
  g_replay.playing = kNoMacro;
}

}  // namespace vorn
