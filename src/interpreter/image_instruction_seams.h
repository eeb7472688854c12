// What the image instructions reach of the image a process shows: the
// current image with its items, the cursor, the user's security bits, the
// items' characteristic records and their redisplay. The process runtime
// fills these slots (runtime/frames/image_instruction_seams.cpp); tests install
// fakes. With current_image empty no process shows an image, and every
// image instruction only advances.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/process_blocks.h"
#include "interpreter/image_values.h"
#include "terminal/window_manager/characteristics.h"

namespace vorn {

struct wnd;

// One item of the current image: its compiled item (compiled_records.h
// kCitm) and the two words of its item-table entry that the attribute
// verbs change.
struct ImageItemRef {
  uint32_t index = 0;              // the item-table index
  const uint8_t* citm = nullptr;
  uint8_t* input = nullptr;        // 1: the item is open for input
  uint32_t* attributes = nullptr;  // the mask its characteristic records are applied under
};

// The image the process shows now.
struct ImageView {
  ImageValues* values = nullptr;  // the process's, never null in a view
  uint32_t image_id = 0;
  std::vector<ImageItemRef> items;  // in item-table order
  wnd* window = nullptr;            // the process's current window; null: none attached
  // The current frame has a scroll region, and it is the current window.
  bool scroll_region = false;
  bool scroll_is_current = false;
  // Items go to the report (an Output process, or an Inquiry process whose
  // frame is not a screen), not to the window.
  bool output_case = false;
  uint8_t mode = 0;   // the current mode: 1 add, 2 delete, 3 inquire, 6 select, 7 change
  uint8_t level = 0;  // the entry group the process has reached
  uint16_t screen_rows = 0, screen_columns = 0;
};

// Cursor requests of the next show.
namespace image_cursor {
constexpr uint8_t kToItem = 1, kToPosition = 4;
}  // namespace image_cursor

struct ImageInstructionSeams {
  // Fills the view; false when the process shows no image or its compiled
  // process has no items.
  bool (*current_image)(pcb* process, ImageView& view) = nullptr;
  // Where the cursor stands, and moving it there now.
  CursorPlace (*cursor)(pcb* process) = nullptr;
  void (*set_cursor)(pcb* process, CursorPlace at) = nullptr;
  // Where the next show places the cursor (image_cursor request).
  void (*request_cursor)(pcb* process, uint8_t request, CursorPlace at) = nullptr;
  // True when the user holds security bit `bit` (-1: no bit, always true).
  bool (*has_security_bit)(pcb* process, int32_t bit) = nullptr;
  // The item's characteristic records in key order; false when the
  // characteristic file cannot be read.
  bool (*item_chrs)(pcb* process, const ImageItemRef& item, std::vector<Chr>& out) = nullptr;
  // Shows the item again with attribute under mask: from its value, or
  // blank until its next redisplay. False when the window refuses it;
  // *pending_input set when the window asks for input to be taken first.
  bool (*show_item)(pcb* process, const ImageItemRef& item, bool blank, uint32_t attribute, uint32_t mask,
                    bool* pending_input) = nullptr;
  // The report side of an output process: the item and one of its
  // characteristic records. Empty until reports take items.
  void (*report_item)(pcb* process, const ImageItemRef& item, uint32_t attribute, uint32_t mask) = nullptr;
  void (*report_chr)(pcb* process, const ImageItemRef& item, const Chr& chr, uint32_t mask) = nullptr;
  // DEFINE: the bytes of a field in the process's data, at offset in the
  // data area of the application's area code; null when the process has
  // no such area.
  uint8_t* (*field_data)(pcb* process, std::string_view application, uint32_t area_code, uint32_t offset) = nullptr;
};
extern ImageInstructionSeams image_instruction_seams;

}  // namespace vorn
