/*
 * Walks a process's detail frames image by image and item by item, turning item headings into
 * STDHITM records and total items into auto-total entries. Both results land in the output state
 * of the report owner, so a nested process adds to the same file and list as its owner. oitm_rec
 * does the walk; op_clr_stdhitm makes the file afresh, repeats the walk for renewed headings and
 * has gen_std_colh_for read the records back and generate the heading lines. These three return at
 * once unless the owner's std_record has its full size.
 */
#include "runtime/report/output/column_headings.h"

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/loader/compiled_process.h"
#include "conversions/conversion_block.h"
#include "core/error_report.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "runtime/frames/frame_records.h"
#include "runtime/frames/item_images.h"
#include "runtime/report/output/output_state.h"
#include "runtime/report/output/report_pages.h"
#include "runtime/report/output/report_work_files.h"
#include "runtime/report/output/standard_heading_records.h"
#include "runtime/report/output/standard_headings.h"
#include "runtime/report/report_block.h"
#include "runtime/report/report_printing.h"

namespace vorn {

namespace {

constexpr const char* kModule = "OP";
// The left value covers three bits (0x01, 0x02 and 0x08), and one of them is enough to count as
// left.
constexpr uint8_t kJustifyLeft = 0x0B, kJustifyRight = 0x04, kJustifyCentre = 0x10;

// An empty text counts as blank too.
bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// The first detail frame and the frames chained after it.
std::vector<uint32_t> detail_frames(const ProcessControl& p) {
  std::vector<uint32_t> frames;
  uint32_t n = 0;
  // Entry 0 is skipped because frame number 0 stands for "no frame" in the chain. The size test
  // comes first so that type() is not read from a short record.
  for (uint32_t f = 1; f < p.tables.frames.size() && !n; ++f)
    if (p.tables.frames[f].record.size() >= kCfrm.size && FrameView{p.tables.frames[f].record.data()}.type() == 0) n = f;
  // The cap on the list's length ends a chain that loops back on itself: with 5 table entries at
  // most 5 frames are returned.
  while (n != 0 && n < p.tables.frames.size() && frames.size() < p.tables.frames.size()) {
    frames.push_back(n);
    n = FrameView{p.tables.frames[n].record.data()}.next();
  }
  return frames;
}

// The summary reference of a sum number, from the process's "SR" records.
bool sum_ref_of(const ProcessControl& p, uint32_t sum, SumRefRecord& out) {
  arb* sr = p.em ? compiled_of(p.em)->sub(SubFile::SR) : nullptr;
  if (!sr || !start_at(sr, 0, nullptr, 0)) return false;
  uint16_t length = 0;
  // The caller's record doubles as the read buffer, so after a search without a match it may hold
  // another sum's record. Use it only when the result is true.
  while (read_next_into(sr, out.data(), static_cast<uint16_t>(out.size()), &length))
    if (get_uint(out.data(), kSumRef.field("sum_no")) == sum) return true;
  return false;
}

// The depth is that of the item's own process, while the entry goes into the owner's list. Nothing
// is added when the summary reference can't be read.
void add_auto_total(ProcessControl& p, const uint8_t* cimg, const uint8_t* citm) {
  AutoTotal a;
  a.depth = output_state(p).depth;
  a.process = &p;
  a.citm = citm;
  a.cimg = cimg;
  if (!sum_ref_of(p, get_u32(citm, kCitm.field("sum_or_ref").offset), a.sum_ref)) {
    sys_err(kModule, __LINE__, "oitm_rec() - summary reference read failed");
    return;
  }
  output_state(report_owner(p)).auto_totals.push_back(a);
}

void write_heading(ProcessControl& p, const uint8_t* cimg, const uint8_t* citm, uint16_t image_row, uint16_t report_width) {
  const std::string_view h1 = field_text(citm, kCitm.field("heading_1"));
  const std::string_view h2 = field_text(citm, kCitm.field("heading_2"));
  if (blank(h1) && blank(h2)) return;
  // A second heading line ending in an underscore asks for no heading.
  const size_t end2 = h2.find_last_not_of(' ');
  // Trailing spaces are ignored, so "TOTAL_  " also suppresses the heading. A blank second line
  // leaves end2 at npos, and the first line is then written alone.
  if (end2 != std::string_view::npos && h2[end2] == '_') return;
  // Both columns count from 1, hence the subtraction: an image at column 10 with an item at column
  // 5 puts the heading at column 14.
  const int32_t column = static_cast<int32_t>(get_u32(cimg, kCimg.field("column").offset)) +
                         static_cast<int32_t>(get_u32(citm, kCitm.field("column").offset)) - 1;
  if (column < 1 || column > report_width) return;
  const auto columns = static_cast<int32_t>(get_int(citm, nested(kCitm.field("cnv_head"), kCnvImage.field("columns"))));
  // Cut at the right edge of the report: at column 75 of an 80 column report a 20 column item
  // keeps 80 - 75 + 1 = 6. The column test above keeps the upper bound at 1 or more, which
  // std::clamp needs.
  const auto width = static_cast<uint16_t>(std::clamp<int32_t>(columns, 0, report_width - column + 1));
  const HeadingPlace place = heading_place(p, citm, width);
  if (!place.valid) return;
  const StdhitmRecord r = stdhitm_record(static_cast<uint16_t>(column), place.width, image_row, place.alignment, h1, h2);
  arb* file = output_state(report_owner(p)).stdhitm;
  if (!file || !write_from(file, r.data(), static_cast<uint16_t>(r.size())))
    err_report(file ? file->status : 0, "oitm_rec write STDHITM failed", kModule, __LINE__);
}

std::vector<StdhitmRecord> read_headings(arb* file) {
  std::vector<StdhitmRecord> records;
  if (!file) return records;
  if (!start_at(file, 0, nullptr, 0)) {
    // A start that finds no record is the normal result for an empty file, so it gives an empty
    // list without an error report.
    if (file->status != kFmNotFound) err_report(file->status, "can't start oitm", kModule, __LINE__);
    return records;
  }
  StdhitmRecord r{};
  uint16_t length = 0;
  while (read_next_into(file, r.data(), static_cast<uint16_t>(r.size()), &length)) records.push_back(r);
  return records;
}

}  // namespace

HeadingPlace heading_place(const ProcessControl& p, const uint8_t* citm, uint16_t width) {
  HeadingPlace place;
  place.width = width;
  ItemImage image;
  // Without an item image the heading keeps the defaults: alignment 1, the full width, and still
  // valid.
  if (!item_image_of(p, citm, nullptr, image)) return place;
  const cnv& c = image.conversion;
  if (cnv_type_is_alpha(c.data_type)) {
    const uint8_t bits = c.alpha.justification;
    // The three tests are not exclusive and the last match wins: bits 0x11 set alignment 1 first
    // and end with 4.
    if (bits & kJustifyLeft) place.alignment = 1;
    if (bits & kJustifyRight) place.alignment = 3;
    if (bits & kJustifyCentre) place.alignment = 4;
  } else if (cnv_type_is_number(c.data_type)) {
    if (c.num.right_aligned) {
      place.alignment = 3;
      // The last two part counts are taken off the heading's width: width 12 with counts 2 and 1
      // leaves 9. The result stops at 0, since a negative number would wrap in the unsigned width.
      const int trailing = c.num.part_counts[2] + c.num.part_counts[3];
      place.width = static_cast<uint16_t>(std::max<int>(width - trailing, 0));
    }
  } else if (!cnv_type_is_date(c.data_type) && c.data_type != 11) {
    // Dates and data type 11 keep the default alignment. Other types that reach this point make
    // the place invalid, and write_heading then writes no record.
    sys_err(kModule, __LINE__, "oitm_rec invalid itm cnv_type");
    place.valid = false;
  }
  return place;
}

void oitm_rec(ProcessControl& p) {
  ProcessControl& owner = report_owner(p);
  OutputState& os = output_state(owner);
  if (os.std_record.size() != kStd.size) return;
  // A view onto the owner's stored bytes, not a copy, so what mark_image_columns changes here
  // stays for the next image and the next process.
  StdRecord& std = *reinterpret_cast<StdRecord*>(os.std_record.data());
  const uint8_t kind = std[kStd.field("heading_kind").offset];
  const bool headings = kind == heading_kind::kRenewed || std_wants_column_headings(owner);
  const uint16_t report_width = static_cast<uint16_t>(get_uint(std.data(), kStd.field("width")));
  // The file is created on first need only. A nested process finds the owner's file already there
  // and adds its records to it.
  if (headings && !os.stdhitm &&
      !recreate_report_file(os.stdhitm, "STDHITM", kStdhitm.size, owner.report ? owner.report->work_level : 0, 0,
                            "runtime STDHITM file create failed"))
    return;
  for (uint32_t f : detail_frames(p)) {
    const FrameView view{p.tables.frames[f].record.data()};
    for (uint32_t i = view.first_image(); i != 0 && i <= view.last_image() && i < p.tables.images.size(); ++i) {
      const uint8_t* cimg = p.tables.images[i].record.data();
      // Fetched anew for each image and before the columns are marked, so the headings of an image
      // carry the row counter as it stood before that call.
      const auto row = static_cast<uint16_t>(get_uint(std.data(), kStd.field("image_row")));
      mark_image_columns(std, get_u32(cimg, kCimg.field("column").offset), get_u32(cimg, kCimg.field("columns").offset));
      const auto first = static_cast<uint32_t>(get_uint(cimg, kCimg.field("first_item")));
      const auto last = static_cast<uint32_t>(get_uint(cimg, kCimg.field("last_item")));
      for (uint32_t n = first; n != 0 && n <= last && n < p.tables.items.size(); ++n) {
        const uint8_t* citm = p.tables.items[n].record.data();
        // A renewed pass leaves the auto totals alone, as it would enter again those that an
        // earlier pass had added.
        if (kind != heading_kind::kRenewed && is_total_item(cimg, citm)) add_auto_total(p, cimg, citm);
        if (headings) write_heading(p, cimg, citm, row, report_width);
      }
    }
  }
}

void op_clr_stdhitm(ProcessControl& p) {
  ProcessControl& owner = report_owner(p);
  OutputState& os = output_state(owner);
  if (os.std_record.size() != kStd.size) return;
  if (os.std_record[kStd.field("heading_mark").offset] == '1') op_prt_buf(p, false, kPrintWhereItStands);
  if (!recreate_report_file(os.stdhitm, "STDHITM", kStdhitm.size, owner.report ? owner.report->work_level : 0, 0,
                            "STDHITM file create failed"))
    return;
  // The kind must be set before the walk: oitm_rec reads it to write headings in any case and to
  // skip the auto totals.
  set_std_heading_kind(owner, heading_kind::kRenewed);
  // The file belongs to the owner but the walk covers p alone, so afterwards it holds the headings
  // of p's items only.
  oitm_rec(p);
  gen_std_colh_for(owner);
}

void gen_std_colh_for(ProcessControl& owner) {
  OutputState& os = output_state(owner);
  if (os.std_record.size() != kStd.size) return;
  gen_std_colh(*reinterpret_cast<StdRecord*>(os.std_record.data()), read_headings(os.stdhitm));
  // Read after gen_std_colh has run, because that call works on the stored record itself and may
  // change the mark.
  set_std_heading_mark(owner, static_cast<char>(os.std_record[kStd.field("heading_mark").offset]));
}

}  // namespace vorn
