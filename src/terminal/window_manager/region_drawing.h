// Drawing a window's regions into one piece of the composed screen: the rows
// that must be sent, the regions that moved (scrolled on the screen rather
// than drawn again), and the rows a window no longer fills.
//
// A region remembers how it was last drawn (its rectangle and grid column,
// 0 = not shown) and has a byte per row saying what changed since; a window
// remembers its fill marks as last drawn. These are compared with the
// current layout at each update and taken over by finish_drawing.
#pragma once

#include <vector>

#include "terminal/window_manager/region.h"
#include "terminal/window_manager/region_layout.h"
#include "terminal/window_manager/surface.h"
#include "terminal/window_manager/trect_file.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

// Whether the window's pieces, all unchanged, together show all of the
// window that the screen can show, so that moving its content on the screen
// moves all of it; *whole is then that part of the window as one piece.
bool window_shown_whole(const std::vector<ScreenPiece>& pieces, const wnd* window, const srf* surface,
                        ScreenPiece* whole);

// Scrolls the screen, within whole, for the regions that moved since they
// were drawn (vertically; horizontally in a window of regions side by side);
// a region that moved to another grid column or row is marked not shown
// instead.
void scroll_moved_regions(const ScreenPiece& whole, wnd* window);
// Marks every region whose place changed since it was drawn as not shown.
void forget_moved_regions(wnd* window);
// Clears, within the piece, the rows each grid column no longer fills.
void clear_emptied_columns(const ScreenPiece& piece, wnd* window);

// Sends the rows of the window's regions inside the piece that must be
// drawn: all of them in a changed piece or a region not shown, else the
// rows whose row byte is set.
void draw_window_piece(const ScreenPiece& piece, wnd* window);
// Sends the rows of one part of a region inside overlap (surface
// coordinates, within the piece).
void upd_rect(const ScreenPiece& piece, wnd* window, reg* region, const RegionPart& part, int32_t overlap_top,
              int32_t overlap_left, int32_t overlap_bottom, int32_t overlap_right, bool all_rows);

// After an update: the window's layout flags cleared, its fill marks and
// its regions' places taken as drawn, the row bytes cleared.
void finish_drawing(wnd* window);

}  // namespace vorn
