/*
 * Rebuilds the report owner's STDTSUM work file when a group ends. fill_osum recreates the file,
 * writes two header records and leaves the item records to fill_osum_itm, which takes first the
 * process's own detail items and then the totals it keeps for nested children. The records go
 * through write_record into the owner's file, also when a nested process is the one running.
 * Totals are read from the summary chain's buckets of the given level, and op_roll_totals clears
 * the buckets of the chain's current level, so the records have to be written before that level is
 * rolled.
 */
#include "runtime/report/output/subtotal_records.h"

#include <algorithm>
#include <string>

#include "compiler/loader/compiled_process.h"
#include "conversions/conversion_block.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "files/front/record_access.h"
#include "runtime/frames/frame_records.h"
#include "runtime/frames/item_images.h"
#include "runtime/process/level_breaks.h"
#include "runtime/report/output/output_state.h"
#include "runtime/report/output/report_work_files.h"
#include "runtime/report/output/summary_buckets.h"
#include "runtime/report/output/summary_chain.h"
#include "runtime/report/report_block.h"
#include "runtime/process/request_resolution.h"
#include "session/messages.h"

namespace vorn {

namespace {

constexpr const char* kModule = "OP";
constexpr const char* kWriteFailed = "fill_osum() - runtime STDTSUM write failed";
constexpr size_t kTextWidth = 30;

// Without a report block the line counts as 80 columns.
uint16_t report_width(const ProcessControl& p) { return p.report ? p.report->width : 80; }

// A file that is not open is reported like a failed write, with status 0.
bool write_record(ProcessControl& p, const StdtsumRecord& r) {
  arb* file = output_state(report_owner(p)).stdtsum;
  if (file && write_from(file, r.data(), r.size())) return true;
  err_report(file ? file->status : 0, kWriteFailed, kModule, __LINE__);
  return false;
}

// The first header record's text.
std::string group_label(ProcessControl& p, uint16_t level) {
  if (level > 0) {
    if (level >= p.breaks.size()) return {};
    return std::string(reinterpret_cast<const char*>(p.breaks[level].data()) + level_break::kTitle, kTextWidth);
  }
  // At level 0 the owner has no label; the empty text still makes a header record, so that the
  // message text stays the second one.
  if (&report_owner(p) == &p) return {};
  const CompiledProcess* em = p.em ? compiled_of(p.em) : nullptr;
  return em ? std::string(em->text("primary_file")) : std::string();
}

uint32_t total_message(ProcessControl& p, uint16_t level) {
  if (level > 0) return kMsgGroupTotal;
  return &report_owner(p) == &p ? kMsgReportTotal : kMsgNestedTotal;
}

int32_t citm_int(const uint8_t* citm, std::string_view field) { return static_cast<int32_t>(get_int(citm, kCitm.field(field))); }
int32_t cimg_int(const uint8_t* cimg, std::string_view field) { return static_cast<int32_t>(get_int(cimg, kCimg.field(field))); }

// The item's display security bit (-1: none).
int32_t display_security_bit(const uint8_t* citm) {
  return static_cast<int32_t>(get_int(citm, kCitm.field("codes").at(1)));
}

// The item's value as a total: bucket (data type 8, length 9) converted by
// the item's own edit into up to 30 characters. False after a reported
// failure.
bool total_text(ProcessControl& p, const uint8_t* citm, uint8_t* bucket, std::string& text) {
  ItemImage image;
  // The item's own edit has to be loaded first, since convert_from_bucket then replaces only the
  // type, length, numeric kind and address of the value.
  if (!item_image_of(p, citm, bucket, image)) return false;
  cnv& c = image.conversion;
  text.assign(kTextWidth, ' ');
  convert_from_bucket(c, bucket);
  c.rows = 1;
  // The text buffer holds 30 characters, so display size and row stride follow the capped columns:
  // an item 40 columns wide is converted into 30, while its record still carries width 40.
  c.columns = std::min<int32_t>(c.columns, kTextWidth);
  c.display_size = static_cast<uint16_t>(c.columns);
  c.row_stride = c.display_size;
  c.display = text.data();
  if (cv_to_ext_complete(c)) return true;
  err_report(c.status, "fill_osum() - sum bucket conversion failed", kModule, __LINE__);
  return false;
}

// Writes the record of one total item when it ends within the report.
void write_item_total(ProcessControl& p, const uint8_t* cimg, const uint8_t* citm, uint8_t* bucket) {
  // Image and item columns both count from 1, hence the minus 1: an item at column 5 of an image
  // at column 10 starts at report column 14.
  const int32_t column = cimg_int(cimg, "column") + citm_int(citm, "column") - 1;
  const auto width = static_cast<int32_t>(get_int(citm, nested(kCitm.field("cnv_head"), kCnvImage.field("columns"))));
  // The last column used is column + width - 1. In a report 80 wide, an item of width 6 is kept at
  // column 75, where it ends at 80, and left out without a message at 76.
  if (column < 1 || column + width - 1 > report_width(p)) return;
  std::string text;
  if (total_text(p, citm, bucket, text))
    write_record(p, stdtsum_record(static_cast<uint16_t>(column), static_cast<uint16_t>(width), text));
}

// Walks the chain of frames from the first one of type 0, through their images to the items. Index
// 0 means none for frames, images and items alike, so the search starts at 1 and a link of 0 ends
// the chain.
void own_item_totals(ProcessControl& p, uint16_t level) {
  uint32_t frame = 0;
  for (uint32_t f = 1; f < p.tables.frames.size(); ++f)
    if (!p.tables.frames[f].record.empty() && FrameView{p.tables.frames[f].record.data()}.type() == 0) {
      frame = f;
      break;
    }
  // The step count ends a chain that leads back into itself after as many frames as the table has.
  for (uint32_t steps = 0; frame != 0 && frame < p.tables.frames.size() && steps < p.tables.frames.size(); ++steps) {
    const FrameView view{p.tables.frames[frame].record.data()};
    for (uint32_t i = view.first_image(); i != 0 && i <= view.last_image() && i < p.tables.images.size(); ++i) {
      const uint8_t* cimg = p.tables.images[i].record.data();
      const auto first = static_cast<uint32_t>(get_uint(cimg, kCimg.field("first_item")));
      const auto last = static_cast<uint32_t>(get_uint(cimg, kCimg.field("last_item")));
      for (uint32_t n = first; n != 0 && n <= last && n < p.tables.items.size(); ++n) {
        const uint8_t* citm = p.tables.items[n].record.data();
        if (!is_total_item(cimg, citm) || !secr_bit(display_security_bit(citm), &p)) continue;
        const auto sum = static_cast<uint16_t>(get_uint(citm, kCitm.field("sum_or_ref")));
        // A sum number without an entry, or an entry without a bucket at this level, gives null
        // and the item is passed over.
        if (uint8_t* bucket = summary_bucket(p, sum, level)) write_item_total(p, cimg, citm, bucket);
      }
    }
    frame = view.next();
  }
}

}  // namespace

StdtsumRecord stdtsum_record(uint16_t column, uint16_t width, std::string_view text) {
  StdtsumRecord r{};
  put_uint(r.data(), kStdtsum.field("column"), column);
  put_uint(r.data(), kStdtsum.field("width"), width);
  put_text(r.data(), kStdtsum.field("text"), text);
  return r;
}

void fill_osum(ProcessControl& p, uint16_t level) {
  ProcessControl& owner = report_owner(p);
  const uint32_t work_level = owner.report ? owner.report->work_level : ctl.family_level;
  if (!recreate_report_file(output_state(owner).stdtsum, "STDTSUM", kStdtsum.size, work_level, 0,
                            "runtime STDTSUM file create failed"))
    return;
  // Both headers carry column 0 and width 0, so only their order tells them apart; if either
  // cannot be written, no further record follows.
  if (!write_record(p, stdtsum_record(0, 0, group_label(p, level)))) return;
  std::string total = message_text(total_message(p, level));
  if (total.size() > kTextWidth) total.resize(kTextWidth);
  if (!write_record(p, stdtsum_record(0, 0, total))) return;
  fill_osum_itm(p, level);
}

// Relies on the STDTSUM that fill_osum has just recreated; it does not make the file itself.
void fill_osum_itm(ProcessControl& p, uint16_t level) {
  own_item_totals(p, level);
  OutputState* state = find_output_state(p);
  if (!state) return;
  for (SumEntry& e : state->sums.entries) {
    // Entries without a child are the process's own sums, handled above. The buckets are this
    // process's, but item, image and process are the child's, so the total gets the child's edit
    // and is checked against the child's report width.
    if (!e.child || level >= e.buckets.size() || !e.child->citm || !e.child->cimg || !e.child->process) continue;
    write_item_total(*e.child->process, e.child->cimg, e.child->citm, e.buckets[level].data());
  }
}

}  // namespace vorn
