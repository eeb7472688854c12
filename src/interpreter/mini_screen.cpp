/*
 * Builds a small message window, shows it until ENTER or CANCEL, and hands the answer back as a
 * flag. mini_scr creates two surfaces, attaches the window to the front one and writes the text
 * from prompt_of and window_text into it as one block. Then answer runs the dialogue on both
 * surfaces. The window is detached before the surfaces are destroyed.
 */
#include "interpreter/mini_screen.h"

#include <algorithm>
#include <string>

#include "core/control_block.h"
#include "core/error_report.h"
#include "session/messages.h"
#include "session/option_tokens.h"
#include "core/text_utils.h"
#include "terminal/window_manager/composition.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/window_manager.h"

namespace vorn {

namespace {

constexpr int32_t kWindowRows = 5;
// Equal to kIdentityLength, so the identification line fits even when the prompt is short or
// empty.
constexpr int32_t kMinWindowColumns = 15;
constexpr int kIdentityLength = 15;  // "APP VV FILENAME "

// A message without text gives an empty prompt. Padding at the end is cut off because the prompt's
// length sets the window's width and the centring.
std::string prompt_of(uint32_t message) {
  txt_desc text;
  la_xlate(message, &text);
  std::string prompt(text.text ? text.text : "", text.text ? text.len : 0);
  prompt.resize(static_cast<size_t>(ut_trim_len(prompt.data(), static_cast<int>(prompt.size()))));
  return prompt;
}

// The window's text: the prompt centred in row 2, the file's application,
// version and name centred in row 4.
std::string window_text(const std::string& prompt, const uint8_t* description, int32_t columns) {
  // The rows lie end to end in one string, so row n starts at (n - 1) * columns: with 26 columns,
  // row 2 starts at 26 and row 4 at 78.
  std::string text(static_cast<size_t>(kWindowRows * columns), ' ');
  ut_center(&text[static_cast<size_t>(columns)], columns, prompt.data(), static_cast<int>(prompt.size()));
  std::string identity(kIdentityLength, ' ');
  const auto* d = reinterpret_cast<const char*>(description);
  identity.replace(0, 3, d + 4, 3);
  identity.replace(4, 2, d + 7, 2);
  identity.replace(7, 8, d + 9, 8);
  ut_center(&text[static_cast<size_t>(3 * columns)], columns, identity.data(), kIdentityLength);
  return text;
}

void report(int line, const char* text) { sys_err("II", line, "%s", text); }

// Shows the surfaces until the answer is CANCEL or ENTER.
uint32_t answer(srf* front, srf* back, int32_t top, int32_t left) {
  ShowBlock show;
  show.front = front;
  show.back = back;
  show.flags = kEditRepaint | kEditInput;
  show.cursor_mode = kCursorFront;
  show.cursor.front_row = top, show.cursor.front_col = left;
  for (;;) {
    wm_show(&show, nullptr);
    if (show.option == kOptCancel || show.option == kOptEnter) return show.option;
    // The beep flag is set only from the second showing on, so the first one is silent.
    show.flags = kEditRepaint | kEditInput | kEditBeep;
  }
}

}  // namespace

bool mini_scr(ep_ctx&, uint32_t message, const uint8_t* description) {
  if (!wm_started()) {
    report(__LINE__, "mini_scr() - unable to create surface");  // no window manager
    return true;
  }
  const int32_t rows = std::max<int32_t>(ctl.screen_rows - kWmStatusRows, kWindowRows);
  const int32_t columns = ctl.screen_cols;
  srf* front = wm_create_srf(rows, columns, ctl.surface_level);
  // Stays null when the front surface failed, so the single test of back below covers both.
  srf* back = front ? wm_create_srf(rows, columns, ctl.surface_level) : nullptr;
  // The failure paths below never change this value, so they make the function return true.
  uint32_t option = kOptCancel;
  if (!back) {
    report(__LINE__, "mini_scr() - unable to create surface");
  } else {
    const std::string prompt = prompt_of(message);
    wm_attach_block block;
    block.rows = kWindowRows;
    block.columns = std::max<int32_t>(static_cast<int32_t>(prompt.size()) + 6, kMinWindowColumns);
    // On a 24 by 80 screen a 20-character prompt gives 26 columns, placed at row 22 / 2 - 3 = 8
    // and column 54 / 2 = 27.
    block.row = std::max(1, (ctl.screen_rows - 2) / 2 - 3);
    block.column = std::max(1, (ctl.screen_cols - block.columns) / 2);
    if (!wm_attach(&block, front, ctl.surface_level)) {
      report(__LINE__, "mini_scr() - unable to attach window");
    } else {
      // A failed write is only reported; the dialogue still runs and its answer counts.
      if (!wm_write_reg(block.window, window_text(prompt, description, block.columns).data(), nullptr))
        report(__LINE__, "mini_scr() - unable to write region");
      option = answer(front, back, block.row, block.column);
      if (!wm_detach(block.window, true)) report(__LINE__, "mini_scr() - unable to detach window");
    }
  }
  if (back) wm_destroy_srf(back);
  if (front) wm_destroy_srf(front);
  return option == kOptCancel;
}

}  // namespace vorn
