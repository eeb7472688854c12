// Waiting for keys: tm_getkey, the pending events and the message pump.
//
// tm_getkey shows what changed on the screen, then waits for the next key
// or command. Keys come from a test script's key codes first (the replay
// queue's kind-6 entries), then from the pending list (keys typed while a
// long-running loop pumped input), then from the backend through the key
// decoder. An escape that may begin a sequence waits a moment for the rest.
// Mouse clicks become commands:
//
//   left double click                 20024 with the cell
//   left release over a push button   its option (frame_lines.h)
//   left release over an input cell   20023 with the cell
//   left release over a legend "n)"   n, when n is at most 255
//   left release over a word          the option code of that name
//   right press                       the item chosen from the right-button
//                                     menu, with the cell clicked
//
// Alt with a menu's mnemonic (Alt-O, Alt-A) opens the menu bar; the item
// chosen from it is a command too (menu_choice.h).
//
// When the input ends (an exhausted headless queue, end of file, the
// terminal hung up) or the program is told to end (SIGTERM, SIGINT,
// SIGQUIT), the terminal is given back, a line goes to standard error and
// the program ends through its recovery levels (ProgramEnd) with
// kExitInputEnded, or kExitTerminated after a signal to end. Neither is ever
// returned as a key.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/system_services.h"
#include "platform/term_backend.h"

namespace vorn {

constexpr int kExitInputEnded = 74;
constexpr int kExitTerminated = 143;

// The wait for the rest of an escape sequence, in milliseconds.
constexpr int kEscapeWaitMs = 50;
// Two presses of the left button on one cell within this many milliseconds
// are a double click.
constexpr uint64_t kDoubleClickMs = 500;

// One pending input event.
struct TermEvent {
  enum class Kind : uint8_t { key, mouse, resize };
  Kind kind = Kind::key;
  uint16_t key = 0;
  MouseReport mouse{};
  uint64_t time_ms = 0;
};

// Waits for the next key code; 0xFFFF with a command in *command (and a
// cell in *row and *col for clicks). Every out-pointer may be null.
uint16_t tm_getkey(uint32_t* command, uint16_t* row, uint16_t* col);

// The pending list: events taken from the terminal while a long-running
// loop pumped input, handed out by tm_getkey in the order they came.
void tm_push_event(const TermEvent& event);
bool tm_pop_event(TermEvent* event);

// Drops every key typed ahead (the pending list and what the terminal has
// ready, without waiting); true when Escape was among them. The pending
// CANCEL check of the field editor.
bool tm_discard_typeahead();

// One step of the message pump (installed with set_message_pump): takes what
// input there is without waiting; keys go to the pending list.
PumpResult tm_pump_step();

// Finds the option code of a clicked word (ut_get_token by default; the
// thin client asks its host). 278 is "no such option".
using OptionLookup = uint32_t (*)(std::string_view name);
OptionLookup tm_set_option_lookup(OptionLookup lookup);

// Forgets held bytes, the pending list and the click state (tests).
void tm_reset_input();

}  // namespace vorn
