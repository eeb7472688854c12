// Screen composition: which window of which surface shows on which part of
// the screen, and bringing the terminal's screen up to date from it.
//
// The screen shows, in rows 1 to R-3, the front surface's windows and,
// where the front surface has only its background, the back surface's
// windows at the back surface's pan offset; rows R-2 to R show the window
// manager's status surface. The composition is kept as trect records
// (terminal/window_manager/trect_file.h) and built again only when the surfaces shown, the
// pan offset or a surface's windows changed; only changed rows are sent,
// and regions that moved are scrolled on the screen instead of redrawn.
#pragma once

#include <cstdint>

#include "core/characteristic_bits.h"
#include "files/driver_interface/access_block.h"
#include "terminal/window_manager/surface.h"
#include "terminal/window_manager/trect_file.h"

namespace vorn {

// Screen rows and columns (R and C) and the rows of the processes' surfaces.
constexpr int32_t kWmScreenRows = 24;
constexpr int32_t kWmScreenColumns = 80;
constexpr int32_t kWmProcessRows = kWmScreenRows - 3;
constexpr int32_t kWmStatusRows = 3;

// Attribute bits an inactive window does not show, and the field-start bit
// a run loses when it starts left of what is drawn.
constexpr uint32_t kInactiveAttrBits = 0x1245;
constexpr uint32_t kRunFieldStartBit = chr::kCursorLow;

struct WmComposition {
  arb* trect_file = nullptr;
  srf* status_surface = nullptr;
  // The surfaces of the last composition and the back surface's pan offset
  // then (surfaces by id: a surface may be gone since).
  srf* front = nullptr;
  srf* back = nullptr;
  uint32_t composed_front = 0, composed_back = 0;
  int32_t composed_pan_row = 0, composed_pan_col = 0;
  bool composed = false;
};

// The window manager's composition state; its trect file is made on first
// use at the system level unless the start-up made one.
WmComposition& wm_composition();
// Starts again with no composition and no trect file (a fresh engine).
void wm_reset_composition();
// Forgets a surface that is being destroyed, so that the next update builds
// the screen again.
void wm_forget_surface(const srf* surface);

// Builds the trect records again when needed for a show of front and back
// (either may be null) and the status surface. False when the trect file
// cannot be written.
bool bld_trect(srf* front, srf* back);
// Cuts one piece of the front surface (front coordinates) against the back
// surface and writes what shows there.
bool bld_log_trect(ScreenPiece piece, srf* back);
// Composes and brings the screen up to date for front and back.
bool upd_scr(srf* front, srf* back);

}  // namespace vorn
