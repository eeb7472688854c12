/*
 * Carries output from a running process into the report attached to it. attach_report sets the
 * report, print request and level that the other functions read from the process. Item updates and
 * characteristic changes act on the report image number of the process's current image, while
 * write_print_region lends the report a temporary image for one write. install_report_manager puts
 * the entry points into the seams through which other code calls them.
 */
#include "runtime/report/report_wiring.h"

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/startup_seams.h"
#include "interpreter/image_instruction_seams.h"
#include "interpreter/interpreter_seams.h"
#include "runtime/frames/field_lookups.h"
#include "runtime/frames/item_images.h"
#include "runtime/report/buffer_merging.h"
#include "runtime/report/report_block.h"
#include "runtime/report/report_image_writing.h"

namespace vorn {

namespace {

constexpr const char* kModule = "RM.C";

// The report image number of the process's current image; 0 none.
uint16_t current_report_image(const ProcessControl& p) {
  return p.frame.image < p.tables.images.size() ? p.tables.images[p.frame.image].report_image : 0;
}

}  // namespace

void update_report_item(ProcessControl& p, const uint8_t* citm, uint8_t* value, bool convert, uint32_t attribute,
                        uint32_t mask) {
  rpt_blk* rpt = p.report;
  if (!rpt || !citm) return;
  ReportItemUpdate item;
  item.image = current_report_image(p);
  item.row = get_u32(citm, kCitm.field("row").offset);
  item.column = get_u32(citm, kCitm.field("column").offset);
  ItemImage image;
  // Without convert the value is not fetched at all, and only the characteristic is updated. The
  // conversion passed on points into the local image, which therefore has to live until
  // rm_upd_itm_chr returns.
  item.redisplay = convert && item_image_of(p, citm, value, image);
  item.conversion = item.redisplay ? &image.conversion : nullptr;
  if (!rm_upd_itm_chr(rpt, item, attribute, mask)) err_report(rpt->status, "rm_upd_itm_chr failed", kModule, __LINE__);
}

namespace {

// DISPLAY (and an item the user may not see) shows the item again from its
// value; BLANK changes nothing in a report.
void report_item(pcb* process, const ImageItemRef& item, uint32_t attribute, uint32_t mask) {
  // A zero mask also turns convert off, so the item is neither shown again nor given new attribute
  // bits.
  if (ProcessControl* p = as_process(process)) update_report_item(*p, item.citm, nullptr, mask != 0, attribute, mask);
}

void report_chr(pcb* process, const ImageItemRef&, const Chr& chr, uint32_t mask) {
  ProcessControl* p = as_process(process);
  if (!p || !p->report) return;
  const ImageRect rect{current_report_image(*p), static_cast<uint32_t>(chr.row), static_cast<uint32_t>(chr.column),
                       static_cast<uint32_t>(chr.rows), static_cast<uint32_t>(chr.columns)};
  upd_chr(p->report, rect, chr.attribute, mask);
}

}  // namespace

bool write_print_region(ProcessControl& p, std::string_view text, uint16_t column, uint16_t rows, uint16_t columns) {
  rpt_blk* rpt = p.report;
  if (!rpt) return false;
  ximg work;
  img_blk region;
  region.start_column = column;
  region.rows = rows;
  region.columns = columns;
  // For 2 rows of 10 columns, 25 characters are cut to 20 and 7 are padded to 20. The size_t cast
  // keeps the product of two uint16_t values from overflowing int.
  region.text.assign(text.substr(0, size_t{rows} * columns));
  region.text.resize(size_t{rows} * columns, ' ');
  work.text = region.text;
  work.attributes.assign(region.text.size(), 0);
  work.extras.assign(region.text.size(), 0);
  region.work = &work;
  // region and work are locals, so the report's own image must be put back before returning, on
  // failure too.
  img_blk* const saved = rpt->current_image;
  rpt->current_image = &region;
  bool written = rm_exec_reg(rpt, 1) && region.loaded;
  if (!written) sys_err(kModule, __LINE__, "ii_exec() - print : rm_exec_reg() failed");
  if (written) {
    // Merging the higher levels down first lets the region be written after what they already
    // hold.
    empty(rpt, p.report_level, false, true);
    written = rm_write_img(rpt, 1, nullptr, p.report_level, nullptr);
    if (!written) sys_err(kModule, __LINE__, "ii_exec() - print: rm_write_reg() failed");
  }
  rpt->current_image = saved;
  return written;
}

void attach_report(ProcessControl& p, rpt_blk* rpt, uint16_t level) {
  p.report = rpt;
  // The print request follows the report, so detaching with null clears both pointers.
  p.report_print = rpt ? rpt->print_request : nullptr;
  p.report_level = level;
}

void install_report_manager() {
  startup_seams.rm_init = rm_init;
  image_instruction_seams.report_item = report_item;
  image_instruction_seams.report_chr = report_chr;
}

}  // namespace vorn
