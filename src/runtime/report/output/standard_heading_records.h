// STD and STDHITM: what an Output process prepares for the standard page
// and column heading processes of "0LA" ("STANDARD PAGE HEADING",
// "STANDARD COLUMN HEADING"), which read them through their own file
// definitions; the layouts are fixed byte for byte.
//
// STD (2176 bytes, exactly one record):
//   0     u32  page number
//   4     u16  report width w
//   6     u16  image row counter: 1 at report start, +1 per image whose
//              columns the column-heading pass marked
//   8     510  u16 column marks, column c (1..255) at 6 + 2c: the image row
//              counter of the first image that covered the column (0 none)
//   518   u8   number of column heading lines (0 to 3)
//   519   60   report title
//   579   1    underline character
//   580   u8   heading kind: 0 standard page heading before a design page
//              heading, 1 with column headings, 2 column headings renewed
//              after a subheading, 3 without column headings
//   581   1    heading mark: "1" at report start, "0" once the column
//              headings are generated or a page's headings printed
//   582   1    first-subheading mark
//   583   1    last-subheading mark ("1" at report start)
//   584   765  page heading lines 1-3, line k at 584 + (k - 1) x w
//   1349  765  column heading lines 1-3, line k at 1349 + (k - 1) x w; at
//              report start 1349-1858 blank and 1859-2113 the underline
//              character
//   2114  30   report date in display form
//   2144  30   page label
//   2174  1    "1"
//   2175  1    unused
//
// STDHITM (68 bytes, one per item column heading, in write order):
//   0   u16  column of the item in the report line
//   2   u16  width, cut to end at the report width
//   4   u16  image row (the STD image row counter when it was written)
//   6   u8   alignment: 1 left, 3 right, 4 centre
//   7   30   heading line 1
//   37  30   heading line 2
//   67  1    unused
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_layout.h"

namespace vorn {

inline constexpr FieldLayout kStdFields[] = {
    {"page_number", 0, 4, FieldKind::uint_le},
    {"width", 4, 2, FieldKind::uint_le},
    {"image_row", 6, 2, FieldKind::uint_le},
    {"column_marks", 8, 2, FieldKind::uint_le, 255},
    {"column_heading_lines", 518, 1, FieldKind::uint_le},
    {"title", 519, 60, FieldKind::text},
    {"underline", 579, 1, FieldKind::text},
    {"heading_kind", 580, 1, FieldKind::uint_le},
    {"heading_mark", 581, 1, FieldKind::text},
    {"first_subheading", 582, 1, FieldKind::text},
    {"last_subheading", 583, 1, FieldKind::text},
    {"page_heading", 584, 765, FieldKind::text},
    {"column_heading", 1349, 765, FieldKind::text},
    {"date", 2114, 30, FieldKind::text},
    {"page_label", 2144, 30, FieldKind::text},
    {"one", 2174, 1, FieldKind::text},
    {"unused", 2175, 1, FieldKind::bytes},
};
inline constexpr RecordLayout kStd{"STD", 2176, kStdFields};
static_assert(kStd.valid());
using StdRecord = std::array<uint8_t, kStd.size>;

inline constexpr FieldLayout kStdhitmFields[] = {
    {"column", 0, 2, FieldKind::uint_le},
    {"width", 2, 2, FieldKind::uint_le},
    {"image_row", 4, 2, FieldKind::uint_le},
    {"alignment", 6, 1, FieldKind::uint_le},
    {"heading_1", 7, 30, FieldKind::text},
    {"heading_2", 37, 30, FieldKind::text},
    {"unused", 67, 1, FieldKind::bytes},
};
inline constexpr RecordLayout kStdhitm{"STDHITM", 68, kStdhitmFields};
static_assert(kStdhitm.valid());
using StdhitmRecord = std::array<uint8_t, kStdhitm.size>;

namespace heading_kind {
constexpr uint8_t kBeforeDesignHeading = 0, kWithColumns = 1, kRenewed = 2, kWithoutColumns = 3;
}  // namespace heading_kind
namespace alignment {
constexpr uint8_t kLeft = 1, kRight = 3, kCentre = 4;
}  // namespace alignment

// The STD record at report start.
StdRecord std_at_report_start(uint16_t width, std::string_view title, char underline);

StdhitmRecord stdhitm_record(uint16_t column, uint16_t width, uint16_t image_row, uint8_t alignment,
                             std::string_view heading_1, std::string_view heading_2);

// Line k (1 to 3) of the page or column headings, w characters.
std::string_view std_page_line(const StdRecord& std, int k);
std::string_view std_column_line(const StdRecord& std, int k);

// What the standard page heading shows.
struct PageHeadingTexts {
  std::string_view database;      // the current database's description (60)
  std::string_view heading_text;  // the print parameters' heading text (79)
  std::string_view date;          // the report date in display form (30)
  std::string_view user_id;       // 3 characters
  std::string_view page_label;    // message 517000
  uint32_t page_number = 0;
};

// Page heading lines 1-3: the database centred; the heading text centred,
// the date from column 1, and at the right the user id, the page label and
// the page number as 5 digits; the title centred. Also the date and page
// label fields.
void gen_page_heading(StdRecord& std, const PageHeadingTexts& texts);

// A new page's number: the page number field and the 5 digits at the end
// of page heading line 2 (where gen_page_heading put them, when the line
// is wide enough for them), so that every page's heading shows its own
// number, not the 0 of the report's start.
void std_set_page_number(StdRecord& std, uint32_t page);

// The column heading lines from the STDHITM records, placed where their
// columns carry their own image row in the column marks and where both
// heading areas are still blank; with heading kind 2 underscores in line 3.
// Sets the line count and clears the heading mark when anything was placed.
// An alignment other than 1, 3 or 4 is an internal error and the record is
// skipped.
void gen_std_colh(StdRecord& std, const std::vector<StdhitmRecord>& items);

// Marks the columns of an image (start column, width) that no earlier image
// covered with the image row counter, and counts the row on.
void mark_image_columns(StdRecord& std, uint32_t start_column, uint32_t width);

}  // namespace vorn
