/*
 * Supplies the program with key codes and commands from four sources, taken in a fixed order: the
 * replay queue, the pending list, items held by the decoder, and the backend. tm_getkey blocks on
 * them, while the pump and tm_discard_typeahead poll through the same read_event with a timeout of
 * 0. Keys the pump reads go to g_pending, so tm_getkey has to empty that list before it reads
 * newer input. The decoder, the end of the input and the last press are shared by these paths and
 * last from one call to the next.
 */
#include "terminal/keys/key_input.h"

#include <cstdio>

#include "core/break_request.h"
#include "core/pool_memory.h"
#include "core/lists.h"
#include "session/option_tokens.h"
#include "session/startup.h"
#include "terminal/keys/key_codes.h"
#include "terminal/keys/key_decoder.h"
#include "terminal/keys/menu_choice.h"
#include "terminal/keys/replay_queue.h"
#include "terminal/screen/attributes.h"
#include "terminal/screen/frame_lines.h"
#include "terminal/screen/screen_image.h"
#include "terminal/screen/screen_output.h"
#include "terminal/screen/terminal_session.h"

namespace vorn {

namespace {

// ut_add_to_lst gets both the node and its link; g_pending.first is read back as the node itself,
// not as the link.
struct PendingEvent {
  ListLink link;
  TermEvent event;
};

uint32_t token_lookup(std::string_view name) { return ut_get_token(name); }

// Ctrl+C: the raw terminal delivers it as the character 3.
constexpr uint16_t kBreakKey = 3;

ListAnchor g_pending;
KeyDecoder g_decoder;
// Never null: tm_set_option_lookup puts token_lookup in place of a null, so click_command calls it
// unchecked.
OptionLookup g_lookup = token_lookup;
// The input has ended (its kind), once the keys before the end are out.
TermInput::Kind g_ended = TermInput::Kind::timeout;
// The last press of the left button, for double clicks.
bool g_have_press = false;
MouseReport g_last_press;
uint64_t g_last_press_ms = 0;

// none comes back only for a timeout_ms of 0 or more; ended comes back on later calls too, since
// g_ended keeps the reason.
enum class Read { event, none, ended };

TermEvent from_decoded(const DecodedInput& d, uint64_t time_ms) {
  TermEvent event;
  // Whatever is not a mouse report becomes a key event, so an item that decoded to nothing passes
  // as key 0, which tm_getkey skips.
  event.kind = d.kind == DecodedInput::Kind::mouse ? TermEvent::Kind::mouse : TermEvent::Kind::key;
  event.key = d.key;
  event.mouse = d.mouse;
  event.time_ms = time_ms;
  return event;
}

bool input_over(TermInput::Kind kind) {
  return kind == TermInput::Kind::end || kind == TermInput::Kind::hangup || kind == TermInput::Kind::terminate;
}

// The next event from the backend, waiting up to timeout_ms (-1: as long as
// it takes).
Read read_event(TermEvent* event, int timeout_ms) {
  TermBackend* backend = tm_backend();
  uint64_t last_time = 0;
  for (;;) {
    DecodedInput d;
    // Whole items go out before anything new is read: one read may bring several keys, and the
    // rest stay in the decoder for later calls.
    if (g_decoder.next(&d, false)) {
      *event = from_decoded(d, last_time);
      return Read::event;
    }
    // No more bytes can complete a sequence now, so the held ones are decoded as final: a lone ESC
    // still comes out as Escape before the end is reported.
    if (input_over(g_ended) || !backend) {
      if (g_decoder.next(&d, true)) {
        *event = from_decoded(d, last_time);
        return Read::event;
      }
      if (!backend) g_ended = TermInput::Kind::end;
      return Read::ended;
    }
    // While bytes are held the wait is kEscapeWaitMs, whatever the caller asked for. With -1 a
    // lone ESC would otherwise hang until the next key; with 0 a sequence would be cut while its
    // rest is on the way.
    TermInput in = backend->read_input(g_decoder.holding() ? kEscapeWaitMs : timeout_ms);
    last_time = in.time_ms;
    switch (in.kind) {
      case TermInput::Kind::bytes: g_decoder.feed(in.bytes); break;
      case TermInput::Kind::key:
      case TermInput::Kind::mouse:
        event->kind = in.kind == TermInput::Kind::key ? TermEvent::Kind::key : TermEvent::Kind::mouse;
        event->key = in.key;
        event->mouse = in.mouse;
        event->time_ms = in.time_ms;
        return Read::event;
      case TermInput::Kind::resize:
        *event = TermEvent{TermEvent::Kind::resize};
        return Read::event;
      case TermInput::Kind::timeout:
        // The wait ran out, so the held bytes are all there is. If they give no item, a poll
        // returns none and a caller with -1 goes on waiting.
        if (g_decoder.next(&d, true)) {
          *event = from_decoded(d, last_time);
          return Read::event;
        }
        if (timeout_ms >= 0) return Read::none;
        break;
      case TermInput::Kind::end:
      case TermInput::Kind::hangup:
      // Only notes the end; the next turn of the loop hands out what the decoder still holds, one
      // item a call.
      case TermInput::Kind::terminate: g_ended = in.kind; break;
    }
  }
}

// Never returns. The window is closed before the message is written, so that the line does not
// land on a screen still in use.
[[noreturn]] void end_of_input() {
  tm_close_window();
  const char* why = g_ended == TermInput::Kind::terminate ? "the program was told to end"
                    : g_ended == TermInput::Kind::hangup  ? "the terminal hung up"
                                                          : "the terminal's input has ended";
  std::fprintf(stderr, "vorn: %s; ending the program\n", why);
  std::fflush(stderr);
  throw ProgramEnd(g_ended == TermInput::Kind::terminate ? kExitTerminated : kExitInputEnded);
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_word_char(uint8_t c) { return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A left-button release at a cell: a push button, an input cell, a key
// legend "n)" or an option's name. False when the click means nothing.
bool click_command(int row, int col, uint32_t* command) {
  if (row < 0 || row > kScreenRows || col < 0 || col > kScreenCols) return false;
  // A button or an input cell wins over the characters shown there, so digits typed into an input
  // field are not taken for a legend.
  if (const int32_t button = tm_button_option(row, col); button != kNoButton) {
    *command = static_cast<uint32_t>(button);
    return true;
  }
  if (attr_is_input(tm_screen().attr(row, col))) {
    *command = kCommandInputClick;
    return true;
  }
  auto at = [row](int c) -> uint8_t { return c >= 0 && c <= kScreenCols ? tm_shown_char(row, c) : ' '; };
  int c = col;
  // The ")" and the blank before a legend count as part of it. With "12)" in columns 5 to 7, a
  // click on column 7 steps back to 6, the digits are followed left to 5 and the command is 12.
  if (at(c) == ')' && c > 0) --c;
  if (at(c) == ' ') ++c;
  if (is_digit(at(c))) {
    while (c > 0 && is_digit(at(c - 1))) --c;
    // The cap keeps a long run of digits from overflowing: the largest step is 100000 * 10 + 9,
    // and a capped number still fails the limit of 255.
    uint32_t number = 0;
    while (c <= kScreenCols && is_digit(at(c))) number = std::min<uint32_t>(number * 10 + (at(c++) - '0'), 100000);
    if (number > 255 || at(c) != ')') return false;
    *command = number;
    return true;
  }
  while (c > 0 && is_word_char(at(c - 1))) --c;
  // The name is looked up in capitals, so a click on any letter of "Save" asks for "SAVE".
  std::string word;
  for (; c <= kScreenCols && is_word_char(at(c)); ++c) {
    const uint8_t ch = at(c);
    word.push_back(static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch));
  }
  // Empty, for one, when the blank clicked is followed by another blank.
  if (word.empty()) return false;
  const uint32_t code = g_lookup(word);
  if (code == kUnknownOptionCode) return false;
  *command = code;
  return true;
}

// A mouse report: true with a command when it gives one.
bool mouse_command(const TermEvent& event, uint32_t* command, uint16_t* row, uint16_t* col) {
  const MouseReport& m = event.mouse;
  const bool left = m.button == MouseReport::Button::left;
  bool double_click = m.action == MouseReport::Action::double_click && left;
  if (m.action == MouseReport::Action::press && left) {
    // With a press at 1000 ms, a second on the same cell at 1400 ms is a double click; at 1501 ms
    // it is a new first press.
    double_click = g_have_press && g_last_press.row == m.row && g_last_press.col == m.col &&
                   event.time_ms - g_last_press_ms <= kDoubleClickMs;
    // A double click uses up its pair, so a quick third press starts a new pair instead of making
    // a second double click.
    g_have_press = !double_click;
    g_last_press = m;
    g_last_press_ms = event.time_ms;
    if (!double_click) return false;
  }
  // Single clicks act on the release. One that cannot name its button counts as left while a left
  // press is on record.
  uint32_t code = 0;
  if (double_click) {
    code = kCommandDoubleClick;
  } else if (m.action != MouseReport::Action::release ||
             !(left || (m.button == MouseReport::Button::unknown && g_have_press)) ||
             !click_command(m.row, m.col, &code)) {
    return false;
  }
  *command = code;
  // The cell is written only along with a command; otherwise the caller's values stay as they
  // were.
  if (row) *row = m.row;
  if (col) *col = m.col;
  return true;
}

// The right button's press opens its menu: not every terminal tells which
// button a release is of.
bool right_press(const TermEvent& event) {
  return event.mouse.button == MouseReport::Button::right && event.mouse.action == MouseReport::Action::press &&
         event.mouse.row < kScreenRows && event.mouse.col < kScreenCols;
}

// Runs an open menu on the terminal's events: true with the command of the
// item chosen. The end of the input while it is open ends the program as
// anywhere else.
bool menu_command(MenuSession& menu, uint32_t* code) {
  // Events already pending work the menu before new ones. A read with -1 never gives none, so a
  // failure here can only be the end of the input.
  const auto next = [](TermEvent& event) { return tm_pop_event(&event) || read_event(&event, -1) == Read::event; };
  switch (tm_run_menu(menu, next)) {
    case MenuOutcome::chosen: *code = menu.chosen(); return true;
    case MenuOutcome::closed: return false;
    case MenuOutcome::input_ended: end_of_input();
  }
  return false;
}

}  // namespace

void tm_push_event(const TermEvent& event) {
  auto* element = static_cast<PendingEvent*>(mm_alloc_gen(sizeof(PendingEvent)));
  // Without memory the event is dropped.
  if (!element) return;
  new (element) PendingEvent{{}, event};
  ut_add_to_lst(element, &element->link, &g_pending);
}

bool tm_pop_event(TermEvent* event) {
  auto* element = static_cast<PendingEvent*>(g_pending.first);
  if (!element) return false;
  *event = element->event;
  // The event has to be copied out before this: the node's memory goes back to the pool below.
  ut_remove_from_lst(element, &element->link, &g_pending);
  mm_free_gen(element);
  return true;
}

uint16_t tm_getkey(uint32_t* command, uint16_t* row, uint16_t* col) {
  for (;;) {
    // A test script's key code stands for the terminal's next key.
    if (uint16_t replayed = 0; tm_replay_key(&replayed)) {
      // Returned as a key, kKeyCommand would send the caller to *command, which nothing has set
      // here.
      if (replayed == 0 || replayed == kKeyCommand) continue;
      return replayed;
    }
    TermEvent event;
    if (!tm_pop_event(&event)) {
      // Needed only before a wait; pending events are taken without it.
      tm_flush();
      if (read_event(&event, -1) == Read::ended) end_of_input();
    }
    uint32_t code = 0;
    switch (event.kind) {
      case TermEvent::Kind::key:
        if (event.key == 0 || event.key == kKeyCommand) continue;  // never a key
        if (const int menu = menu_bar_index(event.key); menu >= 0) {
          MenuSession bar = MenuSession::bar(menu, tm_frame_layer().mode);
          // A menu closed without a choice is no key: the wait goes on.
          if (!menu_command(bar, &code)) continue;
          if (command) *command = code;
          return kKeyCommand;
        }
        if (is_alt_letter(event.key)) continue;  // the mnemonic of no menu
        return event.key;
      case TermEvent::Kind::mouse:
        if (right_press(event)) {
          const MouseReport& m = event.mouse;
          MenuSession popup = MenuSession::popup(m.row, m.col, attr_is_input(tm_screen().attr(m.row, m.col)));
          if (!menu_command(popup, &code)) continue;
          if (command) *command = code;
          if (row) *row = m.row;
          if (col) *col = m.col;
          return kKeyCommand;
        }
        if (!mouse_command(event, &code, row, col)) continue;
        if (command) *command = code;
        return kKeyCommand;
      case TermEvent::Kind::resize: tm_repaint(); continue;
    }
  }
}

bool tm_discard_typeahead() {
  bool escape = false;
  auto note = [&escape](const TermEvent& event) {
    // With the modifiers masked off, Shift+Escape counts as Escape too.
    const auto unmodified = static_cast<uint16_t>(event.key & ~(kKeyShift | kKeyCtrl | kKeyAlt));
    if (event.kind == TermEvent::Kind::key && unmodified == special_key(kVkEscape)) escape = true;
  };
  TermEvent event;
  while (tm_pop_event(&event)) note(event);
  // Without this test read_event would record the end of the input merely because there is no
  // backend.
  if (tm_backend())
    while (read_event(&event, 0) == Read::event) note(event);
  return escape;
}

PumpResult tm_pump_step() {
  if (!tm_backend()) return PumpResult::none;
  TermEvent event;
  // Takes at most one event a call. The end is only reported here; g_ended keeps it, and tm_getkey
  // ends the program once the pending keys are used up.
  switch (read_event(&event, 0)) {
    case Read::none: return PumpResult::none;
    case Read::ended: return PumpResult::quit;
    case Read::event: break;
  }
  if (event.kind == TermEvent::Kind::resize) {
    tm_repaint();
    return PumpResult::other;
  }
  // Keys wait for tm_getkey; clicks made while the program is busy mean
  // nothing.
  if (event.kind == TermEvent::Kind::mouse) return PumpResult::other;
  // CANCEL or the break key typed while code runs asks it to stop; the key
  // still waits for the next screen as any other.
  if (event.key == kBreakKey || event.key == special_key(kVkEscape)) ss_request_break();
  tm_push_event(event);
  return PumpResult::key;
}

OptionLookup tm_set_option_lookup(OptionLookup lookup) {
  // The old lookup goes back to the caller, who can restore it with a second call.
  OptionLookup old = g_lookup;
  g_lookup = lookup ? lookup : token_lookup;
  return old;
}

void tm_reset_input() {
  TermEvent dropped;
  while (tm_pop_event(&dropped)) {
  }
  g_decoder.reset();
  // timeout stands for "not ended"; left at an end, read_event would never ask the backend again.
  // The option lookup is not reset.
  g_ended = TermInput::Kind::timeout;
  g_have_press = false;
}

}  // namespace vorn
