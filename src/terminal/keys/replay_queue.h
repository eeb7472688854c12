// The replay queue and the keyboard macros.
//
// Keys can come from a recording instead of the keyboard: a keyboard macro
// or a test script. Both are arrays of entries that tm_macro_next hands out
// before any real key (tm_keymap_getkey asks it first).
//
//   kind 0  end: the replay stops
//   kind 1  an option code (value)
//   kind 2  script text: value = offset | length << 16 into the text area,
//           typed one character at a time
//   kind 3  go on in another array (next)
//   kind 4  one character (value)
//   kind 6  a key code as the keyboard sends it (value): tm_getkey hands it
//           out in place of the terminal's next key, so that it goes
//           through the keymap (or reaches the keyboard definition) as a
//           key typed there would
//
// A macro is recorded into a chain of blocks of five entries: when a fifth
// entry is needed it becomes kind 3 pointing at the next block. Macros 1-255
// live in a store of 256 slots for the whole run.
#pragma once

#include <cstdint>

namespace vorn {

enum ReplayKind : uint32_t {
  kReplayEnd = 0,
  kReplayOption = 1,
  kReplayText = 2,
  kReplayContinue = 3,
  kReplayChar = 4,
  kMacroStart = 5,  // tm_macro_add only: a definition begins
  kReplayKey = 6,
};

struct ReplayEntry {
  uint32_t kind = kReplayEnd;
  uint32_t value = 0;
  const ReplayEntry* next = nullptr;  // kind 3
};

constexpr int kMacroBlockEntries = 5;
constexpr int kMacroSlots = 256;
constexpr uint16_t kNoMacro = 0xFFFF;
constexpr uint32_t kMacroKey = 20020;  // the editing code that defines and resumes

struct ReplayQueue {
  const ReplayEntry* entries = nullptr;
  uint32_t index = 0;
  uint32_t position = 0;  // in the current text entry
  bool active = false;
  uint16_t playing = kNoMacro;
  uint16_t defining = kNoMacro;
  const char* text_area = nullptr;  // a script's texts (kind 2)
};

ReplayQueue& tm_replay();

// The next key of the replay; false when replay is not active (or just
// ended), and when its next entry is a key code (kind 6), which is left for
// tm_replay_key.
bool tm_macro_next(int32_t* key, uint8_t* is_option);
// The key code of a kind-6 entry when the replay stands on one (tm_getkey
// asks before it reads the terminal); false otherwise.
bool tm_replay_key(uint16_t* key);

// True once for the CANCEL option (or the break or Escape key code) that
// a test script holds next: a run that polls for a break request while the
// script stands there takes it as the user's CANCEL typed while it ran. The
// entry stays, for the next screen to read, as such a key does.
bool tm_replay_break();

// Records into the macro being defined: kind 5 empties its slot; option
// 20020 is not recorded; an end with nothing recorded is ignored.
void tm_macro_add(uint32_t kind, uint32_t value);

// The field editor's record of every key it reads: into the test script
// being recorded (unless a macro plays it) and into the macro being
// defined. hidden: the key typed a character into hidden input (a
// password), which a script never holds as it was typed.
void tm_script_rec(int32_t key, uint8_t is_option, bool hidden = false);
// The test-script recorder.
using ScriptRecorder = void (*)(int32_t key, uint8_t is_option, bool hidden);
ScriptRecorder tm_set_script_recorder(ScriptRecorder recorder);

// Step mode of a test script: before a script's option entry is delivered
// the hook decides whether it is, whether the replay ends there, or whether
// it pauses on that entry (replay inactive, the keyboard read) until
// tm_replay_resume.
enum class ReplayStep : uint8_t { deliver, end, pause };
using ReplayStepHook = ReplayStep (*)(uint32_t option);
ReplayStepHook tm_set_replay_step_hook(ReplayStepHook hook);
// Makes a paused replay active again; false when none is left to resume.
bool tm_replay_resume();

// Starts and ends the definition of a macro (1-255).
void tm_macro_define(uint16_t number);
void tm_macro_end_define();
// True when the slot holds a macro.
bool tm_macro_stored(uint16_t number);
// Starts playing a stored macro; false when the slot is empty. A test
// script that was replaying goes on where it stood once the macro ends.
bool tm_macro_play(uint16_t number);
// Replays an entry array (a test script's).
void tm_replay_start(const ReplayEntry* entries, const char* text_area);

}  // namespace vorn
