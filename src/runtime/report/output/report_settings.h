// The bytes an Output or Inquiry process reads and writes around its
// report, by name:
//
// Print parameters (system area 1, the PDF0 record; only as far as the
// process's data list gives the area):
//   0   8   copied into the report's print settings with what follows
//   8   8   print date (first word all ones: none)
//   16  u16 copies
//   18  1   notify ("1" yes)
//   19  10  form id (key of the FORM system file)
//   29  10  printer id (key of the PRINTER system file)
//   39  10  form format
//   49  1   print mode
//   50  10  priority
//   60  1   disposition
//   61  1   print on screen ("1": preview through "PRINT ON SCREEN")
//   62  1   print flag ("1": print)
//   63  1   details off ("1": detail frames are not printed)
//   64  255 print-file path, filled when the report is created
//   319 1   banner ("1" yes)
//   660 79  heading text of the standard page heading
//
// Report fields (system area 7, readable by ILF code): page number (u32 at
// 8), lines left on the page (u32 at 20), page width (u16 at 42), page
// length (u16 at 44), image switch (46), and the PRINT page switches (55:
// finish the page after a PRINT statement, 56: before it).
//
// Output settings of a compiled frame (cfrm), the FRAME design bytes the
// build copies (90-94 and 97-98 as "1" flags, 95, 96 and 99 as they are):
//   44  placement of a grouping frame: 0 none, 1 matrix, 2 across, 3 down;
//       its window is the frame's rows and columns (28, 32), its cells the
//       collected image rows and columns (36, 40)
//   60  new buffer level          (FRAME 90)
//   61  empty levels at start     (FRAME 91)
//   62  print before the frame    (FRAME 92)
//   63  empty levels at end       (FRAME 93)
//   64  print after the frame     (FRAME 94)
//   65  blank lines before        (FRAME 95)
//   66  blank lines after         (FRAME 96)
//   67  new page before the frame (FRAME 97)
//   68  new page after the frame  (FRAME 98)
//   69  records use: 1 the frame prints the standard subheading or subtotal
//       records, 2 it renews the column headings (FRAME 99)
// A compiled image's new page before and after it are cimg bytes 59 and 60.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "runtime/process/process_control.h"

namespace vorn {

namespace print_param {
constexpr size_t kCopied = 0, kPrintDate = 8, kCopies = 16, kNotify = 18, kFormId = 19, kPrinterId = 29,
                 kFormFormat = 39, kPrintMode = 49, kPriority = 50, kDisposition = 60, kPrintOnScreen = 61,
                 kPrintFlag = 62, kDetailsOff = 63, kPath = 64, kBanner = 319, kHeadingText = 660;
constexpr size_t kIdLength = 10, kPathLength = 255, kHeadingTextLength = 79;
}  // namespace print_param

namespace report_field {
constexpr size_t kPageNumber = 8, kLinesLeft = 20, kPageWidth = 42, kPageLength = 44, kImageSwitch = 46,
                 kNewPageAfterPrint = 55, kNewPageBeforePrint = 56;
constexpr size_t kAreaSize = 57;
}  // namespace report_field

namespace cfrm_output {
constexpr size_t kPlacement = kCfrm.field("placement").offset;
constexpr size_t kWindowRows = kCfrm.field("rows").offset, kWindowColumns = kCfrm.field("columns").offset;
constexpr size_t kCellRows = kCfrm.field("image_rows").offset, kCellColumns = kCfrm.field("image_columns").offset;
constexpr size_t kNewBufferLevel = 60, kEmptyAtStart = 61, kPrintBefore = 62, kEmptyAtEnd = 63, kPrintAfter = 64,
                 kBlankLinesBefore = 65, kBlankLinesAfter = 66, kNewPageBefore = 67, kNewPageAfter = 68,
                 kRecordsUse = 69;
}  // namespace cfrm_output

namespace cimg_output {
constexpr size_t kNewPageBefore = 59, kNewPageAfter = 60;
}  // namespace cimg_output

// Output frame types (the compiled frame's class byte).
namespace output_frame {
constexpr uint8_t kDetail = 0, kSubheading = 1, kSubtotal = 2, kPageHeading = 3, kPageFooting = 4,
                  kReportHeading = 5, kReportEnd = 6, kStdPageHeading = 10, kStdColumnHeading = 11,
                  kHeadingProcess = 13, kNotPrinted = 14;
}  // namespace output_frame

// A byte of the print parameters; `absent` when the area does not reach it.
char print_param_char(const ProcessControl& p, size_t offset, char absent = ' ');
// Text of the print parameters; blanks where the area does not reach.
std::string print_param_text(const ProcessControl& p, size_t offset, size_t length);
void set_print_param_char(const ProcessControl& p, size_t offset, char value);

// The report fields of the process (null when its screen area is shorter).
uint8_t* report_fields(const ProcessControl& p);
void set_report_u32(const ProcessControl& p, size_t offset, uint32_t value);
uint32_t report_u32(const ProcessControl& p, size_t offset);
void set_report_u16(const ProcessControl& p, size_t offset, uint16_t value);

}  // namespace vorn
