// The report block: one for every report an output process produces, from
// its start (create) to its end (rm_cleanup, report_printing.h).
//
// The block holds the report's two chains of buffer levels (the body, and
// the page chain for page headings and footings; every buffer operation
// addresses the current chain), its image, item and characteristic files
// (report_images.h), its print request (the print manager's pm_req, made
// from the report's own pool, which rm_cleanup frees as a whole) and the
// page state that printing keeps.
//
// The report file "RF" registers every report that exists, by name and
// number; rm_init makes it empty and sets the report counter to 0, and
// each report takes the counter's value (its low 16 bits) as its number.
// No other part reads the file: it is a map that owns the blocks.
//
// A process that writes into a report names it in its process control
// block (ProcessControl::report, with the buffer level it writes at).
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "runtime/print/print_manager.h"
#include "runtime/report/report_buffers.h"
#include "runtime/report/report_images.h"

namespace vorn {

struct Pool;
struct pm_req;

// Status words a report block is left with (message numbers).
namespace report_status {
constexpr uint32_t kOk = 1;
constexpr uint32_t kNotCreated = 300580;     // a work file or the print file could not be made
constexpr uint32_t kNotLoaded = 200790;      // the image has not been loaded
constexpr uint32_t kLevelAboveTop = 200800;  // the chain's top is below the level asked for
constexpr uint32_t kNotFound = 200810;       // image or item not found
constexpr uint32_t kPageNotBegun = 200820;
constexpr uint32_t kBlockDoesNotFit = 200830;
}  // namespace report_status

constexpr size_t kReportNameLength = 30;
constexpr size_t kPrintPrefixLength = 8;

// What the output process copies from its print parameters at report
// start and the report manager hands to the print request at its end.
// Characters '1' mean yes.
struct ReportPrintSettings {
  std::array<uint8_t, 8> print_date{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // first word all ones: none
  uint16_t copies = 1;
  char notify = '0';
  std::array<char, 10> form_format{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  uint8_t print_mode = 0;
  std::array<char, 10> priority{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  uint8_t disposition = 0;
  char print_flag = '1';
  char banner = '0';
};

struct rpt_blk {
  std::string name;                 // 30 characters, the creating process's name
  uint16_t number = 0;              // key part 2 of the report file
  rpt_buf* body_chain = nullptr;    // base of the body levels
  rpt_buf* page_chain = nullptr;    // base of the page heading and footing levels
  rpt_buf* current_chain = nullptr; // the chain buffer operations address
  // The image file "IL", the item file "RI", the characteristic file "RC".
  std::map<uint16_t, img_blk> images;
  std::map<std::tuple<uint16_t, uint32_t, uint32_t>, rpt_itm> items;     // image, column, row
  std::multimap<std::tuple<uint16_t, uint32_t, uint32_t>, rpt_chr> chrs; // image, row, column
  std::list<ximg> work_areas;       // the images' working areas
  pm_req* print_request = nullptr;  // from the report pool
  uint16_t image_counter = 0;       // the number given to the last compiled image
  Pool* report_pool = nullptr;      // the report's own pool (anonymous, system level)
  uint32_t work_level = 0;          // the family level current at creation
  ReportPrintSettings print;
  uint16_t page_length = 0;         // lines per page; 0: no paging
  uint16_t width = 0;               // columns of every level of the report
  int32_t lines_left = 0;           // paging: lines free on the page; else lines used
  uint32_t page_number = 0;         // kept by the output process
  uint8_t page_not_begun = 1;       // printing body lines is refused (200820) while set
  uint16_t footer_lines = 0;        // kept by the output process
  void* output_word = nullptr;      // kept by the output process
  img_blk* current_image = nullptr; // what image number 1 designates
  // The image found last: a line's items ask for their image one after
  // another. Images are never taken out of the map, so the node stays.
  img_blk* last_image = nullptr;
  uint16_t last_image_number = 0;
  img_blk scratch_image;            // a copy of each image as it is written
  std::vector<pm_run> print_runs;   // the runs of the line being printed (kept: no allocation a line)
  uint32_t status = 0;
  // Every level the report made (the report pool's share of them); the
  // chains and spares point into it.
  std::vector<std::unique_ptr<rpt_buf>> levels;
};

// Makes the report file empty and sets the report counter to 0. Called once
// at start-up (startup_seams.rm_init); a later call (a test's new start)
// forgets every report left.
void rm_init();

// Starts a report: its block, pool, print request, files and two chains
// (page chain first, then the body chain, which is current), registered in
// the report file; then the print manager creates its print file from the
// prefix (8 characters): its name is then the print request's, its full
// path goes to path (255 characters, blank-padded). Status 1, or 300580 when the print file cannot
// be created. A report name and number already registered is an internal
// error ("create - write to report record failed") and null.
rpt_blk* create(std::string_view name, std::string_view prefix, uint16_t width, char* path);

// The report registered under name and number, or null.
rpt_blk* report_of(std::string_view name, uint16_t number);
// Reports registered now.
size_t report_count();
// Removes a report from the report file and frees it (rm_cleanup's last
// step). False when it is not registered ("rm_cleanup - read report record
// failed").
bool forget_report(rpt_blk* rpt);

}  // namespace vorn
