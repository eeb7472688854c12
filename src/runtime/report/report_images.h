// Report images: the images of an output process's frames, compiled into
// the report once when it starts, loaded before their items are filled for
// a record, and written into a buffer level (report_image_writing.h).
//
// The report keeps three files of them, which only the report manager
// reads, so they are maps the report block holds: the image file "IL" (the
// img_blk of each image by its number), the item file "RI" (rpt_itm by
// image, column and row) and the characteristic file "RC" (rpt_chr by
// image, row and column, one record per row).
//
// Image number 1 is whatever image the report's current-image pointer
// designates: the output process's empty image, which it writes with lines
// before or after to make blank lines, or the region of a PRINT statement
// for the time of one call.
//
// Attribute bits with an effect in a report: 0x10 hidden (printed as a
// blank), 0x10 with 0x20 printed as one blank, 0x40 bold, 0x100 underline,
// 0x1000 with 0x2000 the block glyph; 0x100 and 0x8000 make a row count as
// not blank.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "conversions/conversion_block.h"
#include "files/driver_interface/access_block.h"

namespace vorn {

struct rpt_blk;

constexpr uint32_t kImageMaxRows = 21;
constexpr uint32_t kImageMaxColumns = 255;
// The stored size of an image record: its text and 31 bytes; at most 5386.
constexpr uint32_t kImageRecordHead = 31;
constexpr uint32_t img_record_size(uint32_t rows, uint32_t columns) { return kImageRecordHead + rows * columns; }

namespace report_bits {
constexpr uint32_t kHidden = 0x10;
constexpr uint32_t kShownBlank = 0x20;     // with kHidden: one blank
constexpr uint32_t kBright = 0x40;         // printed bold
constexpr uint32_t kUnderline = 0x100;
constexpr uint32_t kRowKeeper = 0x8000;    // with kUnderline: a row that is never blank
constexpr uint32_t kNotBlankRow = kUnderline | kRowKeeper;
// A characteristic is kept in a report only when it carries one of these.
constexpr uint32_t kKept = 0x10 | 0x20 | 0x40 | 0x100 | 0x4000 | 0x8000;
}  // namespace report_bits

// Blank-row modes of an image.
enum BlankRowMode : uint8_t { kBlankRowsKept = 0, kBlankRowsToBottom = 1, kBlankRowsDropTrailing = 2, kBlankRowsSqueezed = 3 };

// The working area of one image: its text and one attribute per cell while
// it is filled, and a flag per row that a characteristic with 0x100 or
// 0x8000 covers.
struct ximg {
  std::string text;                   // rows x columns
  std::vector<uint32_t> attributes;   // per cell
  // Every attribute bit given to a cell since the attributes were last
  // cleared (a bit may have left its cells since): when a bit is not here,
  // no cell has it, and the scans for it are skipped.
  uint32_t attributes_given = 0;
  std::vector<uint8_t> extras;        // per cell
  std::array<uint8_t, kImageMaxRows + 1> row_flags{};  // index 1 to rows
};

// An image record (the image file "IL").
struct img_blk {
  uint16_t number = 0;          // given by cmpl_img
  uint16_t start_column = 1;    // in the buffer, from 1
  uint32_t rows = 0, columns = 0;
  uint8_t blank_row_mode = kBlankRowsKept;
  char separator = ' ';         // a blank: no separator line
  uint8_t lines_before = 0, lines_after = 0, lines_kept = 0;
  ximg* work = nullptr;         // its working area; none for an image without rows
  uint8_t loaded = 0;           // 1 once rm_exec_reg has loaded it
  std::string text;             // the compiled text, rows x columns, row by row
};

// An item of a report image (the item file "RI"): the compiled item with
// its first word the image number, and its place in the working text.
struct rpt_itm {
  uint16_t image = 0;
  uint32_t row = 0, column = 0;
  std::vector<uint8_t> citm;
  char* display = nullptr;            // set by rm_exec_reg
  uint32_t display_rows = 0, display_columns = 0;
  int8_t float_gap = -1;              // -1: the item does not float
};

// A characteristic of a report image (the characteristic file "RC"), one
// row each.
struct rpt_chr {
  uint16_t image = 0;
  uint32_t row = 0, column = 0;
  uint32_t length = 0;
  uint32_t attribute = 0;
  uint8_t extra = 0;
};

// Compiles image (start column, rows, columns, print options and text as
// the caller fills them) into the report: the next image number, a working
// area when it has rows, the items (compiled item records, kCitm) and the
// characteristics (compiled characteristic records, kCchr) that carry a
// kept bit, one per row. An image of more than 21 rows or 255 columns is an
// internal error ("cmpl_img - image rows exceeds maximum size", "... columns
// ...") and is not stored. The stored record, or null.
img_blk* cmpl_img(rpt_blk* rpt, const img_blk& image, std::span<const uint8_t* const> items,
                  std::span<const uint8_t* const> chrs);

// The image of a number: 1 the current image, else the image file's; null
// when there is none.
img_blk* report_image(rpt_blk* rpt, uint16_t number);

// Loads image number for filling: the compiled text into the working text,
// the characteristics' attributes onto their cells, every item's display
// pointed at its place. A missing image is reported ("Image read failed")
// and nothing is loaded. True.
bool rm_exec_reg(rpt_blk* rpt, uint16_t number);

// A rectangle of an image's cells.
struct ImageRect {
  uint32_t image = 0, row = 0, column = 0, rows = 0, columns = 0;
};
// attribute = (attribute AND NOT mask) OR (value AND mask) on every cell of
// the rectangle in the image's working attributes. A rectangle beyond the
// image is an internal error ("upd_chr - characteristic doesn't fit on
// image") and false; so is a missing image ("upd_chr - can't find image
// block").
bool upd_chr(rpt_blk* rpt, const ImageRect& rect, uint32_t value, uint32_t mask);

// The caller's copy of an item for rm_upd_itm_chr: which item, whether to
// convert its value into the image again, and the conversion to do it with
// (the caller's own copy, its value set; its display, stride and status are
// set here).
struct ReportItemUpdate {
  uint16_t image = 0;
  uint32_t row = 0, column = 0;
  bool redisplay = false;
  cnv* conversion = nullptr;
};
// Applies upd_chr over the item's rectangle when mask is not 0, and with
// redisplay converts the value into the working text at the item's place.
// False with status 200810 when the image or the item is missing, 200790
// when the image is not loaded.
bool rm_upd_itm_chr(rpt_blk* rpt, const ReportItemUpdate& item, uint32_t value, uint32_t mask);

// The lines the queued messages of a message file (none: 0 lines) need at
// width: a text of n characters (trailing blanks cut) takes n / width lines
// rounded up, at least 1. A width of 0 counts one line per message.
uint32_t rm_msg_lines(arb* messages, uint32_t width);
// The same for texts already read.
uint32_t rm_msg_lines(std::span<const std::string> texts, uint32_t width);

}  // namespace vorn
