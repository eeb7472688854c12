// The error window: what os_sys_err shows once the first screen is up.
//
// A 12-row by 72-column window at row 6, column 5 tells the user that an
// internal error occurred, names the module and line and the current
// process, shows the text of errbuf and offers CANCEL (abandon the current
// process) and ENTER (continue). The text is built here; the window itself
// is the window manager's, reached through ErrorWindowHost.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/option_codes.h"

namespace vorn {

constexpr int kErrWinRow = 6;
constexpr int kErrWinCol = 5;
constexpr int kErrWinRows = 12;
constexpr int kErrWinCols = 72;

using ErrorWindowText = std::array<std::string, kErrWinRows>;  // each exactly 72 bytes

// The window's text for a report of module and line, with request the
// 144-byte image of the current process (null or a blank application id: no
// process line) and text the report.
ErrorWindowText error_window_text(std::string_view module, int line, const uint8_t* request,
                                  std::string_view text);

// The error window waits for kOptEnter or kOptCancel (core/option_codes.h).

// Show-block flags of the error window: the first showing, the flag added
// from the second on, and the redraw without the window.
constexpr uint16_t kErrShowFlags = 10;
constexpr uint16_t kErrShowAgainFlag = 4;
constexpr uint16_t kRedrawFlags = 2;

// What os_sys_err needs of the window manager. The window manager installs
// one when it starts; without one, every report goes to the notice.
class ErrorWindowHost {
 public:
  virtual ~ErrorWindowHost() = default;
  // Attaches a window at row, col of rows x cols over the first current
  // surface, or over a surface created at sys_level when there is none.
  // False when neither can be had.
  virtual bool attach(int row, int col, int rows, int cols) = 0;
  // Writes the text into the window's region.
  virtual bool write(const ErrorWindowText& text) = 0;
  // Shows the window in keyboard mode "DATA ENTRY" with the given flags.
  // False when the show failed; else *option holds the user's option code.
  virtual bool show(uint16_t flags, uint16_t* option) = 0;
  // Detaches the window, destroys a surface that attach created, and
  // redraws the screen without the window when redraw is set.
  virtual void detach(bool redraw) = 0;
};

// Installs the window manager's host (null: none). Returns the previous one.
ErrorWindowHost* set_error_window_host(ErrorWindowHost* host);
ErrorWindowHost* error_window_host();

}  // namespace vorn
