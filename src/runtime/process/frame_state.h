// What the frame processor keeps of a running process besides its tables:
// the current frame, image and item, the cursor the next show places, and
// the names of the five message work files the process tables make.
//
// The message files are the process tables' message_lists, by role:
//
//   msg_cur     every message the frame processor, the record I/O and ILF
//               code raise goes here (the block's current message file)
//   msg_prev    the messages the previous show of the image displayed
//   show_msg    current while "Post Display" and "Option Intercept" run;
//   show_other  its partner, swapped with it after each pass
//   dspl_msg    what the next wm_show displays
//
// A message record is the message layer's (core/message_record.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/lists.h"
#include "interpreter/image_values.h"

namespace vorn {

struct wnd;

// Indexes of the message files in ProcessTables::message_lists.
namespace msgfile {
constexpr size_t kCur = 0, kPrev = 1, kShow = 2, kShowOther = 3, kDisplay = 4;
}  // namespace msgfile

// Cursor request types of the next show (set_curs_pos).
namespace cursor_request {
constexpr uint8_t kNone = 0, kItem = 1, kSaved = 2, kAfterChild = 4, kDefault = 7;
}  // namespace cursor_request

struct CursorPosition {
  int32_t row = 0, col = 0;
};

struct FrameState {
  // Frame-table, image-table and item-table indexes of the current frame,
  // image and item; 0 none.
  uint32_t frame = 0;
  uint32_t image = 0;
  uint32_t item = 0;
  // The compiled child record invoc_chld is running; null none.
  const uint8_t* child = nullptr;
  // The cursor the next show places: the request type, and the positions
  // types 1, 2 and 7 name. Cleared by the show.
  uint8_t cursor_request = cursor_request::kNone;
  CursorPosition item_cursor;
  CursorPosition saved_cursor;
  CursorPosition default_cursor{-1, 1};
  // A Menu process's message line: its window on the status surface.
  wnd* status_window = nullptr;
  // The window whose cursor the show places; set by the screen show.
  wnd* show_window = nullptr;
  // Set when a show returned with fields the user changed.
  bool items_changed = false;
  // Items of scrolled regions (rows of a scrolling frame), which the item
  // file of the image does not name by position; RegionItem entries.
  ListAnchor region_items;
  // DEFINE's run-time items on the frame's window (PendingItem entries,
  // interpreter/pending_items.h).
  ListAnchor pending_items;
  // The image statements' cursor occurrence and POSITION's target
  // (interpreter/image_values.h).
  ImageValues image_values;
};

}  // namespace vorn
