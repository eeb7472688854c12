// Writing an image into its window: its text, items and characteristics,
// the start of the cursor, and the redisplay of items marked for refresh.
//
// The start cursor: the lowest-numbered item with a characteristic record
// that, under the item's characteristic mask, has both cursor bits; else,
// when no cursor request is pending, the image's entry cursor table (ten
// {row, column}, 0x7FFF unset) at the entry position (Menu process, add
// mode), at 0 (select mode) or at 9 (change mode); else the default cursor.
#pragma once

#include <cstdint>
#include <span>

#include "compiled/call_args.h"
#include "runtime/process/process_control.h"
#include "terminal/window_manager/item.h"

namespace vorn {

// The current image (p.frame.image) into window: a first write places its
// text, items and characteristics; a re-attachment updates the items only.
// Then every item's characteristic records are applied under its mask and
// the start cursor is requested (set_curs_pos).
void fp_write_img(ProcessControl& p, wnd* window, bool reattached);

// Every item of image with refresh pending is shown again from its display
// source (its value, save area or previous-value copy, which the value then
// holds); an item whose display security bit is denied is shown closed.
// "dspl_itm() - wm_upd_itm failed" when the window refuses an item.
void dspl_itm(ProcessControl& p, uint32_t image);

// The window manager's image of an item: its place, its conversion block
// pointed at the item's value and previous-value copy, its refresh flag as
// the convert flag and its input state as the byte the window manager sets
// when the user's entry was converted. False when the compiled conversion
// block is refused.
bool item_image(const ProcessControl& p, ItemEntry& entry, ItemImage& image);

// FP_UPD_CHR, called by name from ILF code: five u32 arguments {bits, row,
// column, rows, columns}; sets the bits over that rectangle of the current
// image's window, the bits as both value and mask. The window manager's
// answer (1 or 0); 0 without a window or without five 4-byte arguments.
uint32_t FP_UPD_CHR(pcb* process, std::span<const CallArg> args);

}  // namespace vorn
