/*
 * Runs one image of an output frame: selects it, runs its event points, converts its items into
 * the loaded report image and writes that to the current buffer level or to the frame's grouping
 * window. op_exec_img drives these steps in a fixed order, with event code and totals ahead of the
 * item conversion so that the items show their results. The current frame and image in the process
 * and its report level tie the steps together. OP_UPD_CHR relies on the same current image when
 * ILF code calls it.
 */
#include "runtime/report/output/output_images.h"

#include <array>

#include "core/error_report.h"
#include "core/event_points.h"
#include "core/process_blocks.h"
#include "runtime/frames/current_image.h"
#include "runtime/frames/field_lookups.h"
#include "runtime/frames/frame_records.h"
#include "runtime/frames/image_records.h"
#include "runtime/frames/item_images.h"
#include "runtime/report/output/output_state.h"
#include "runtime/report/output/report_pages.h"
#include "runtime/report/output/report_settings.h"
#include "runtime/report/output/summary_buckets.h"
#include "runtime/report/output/summary_chain.h"
#include "runtime/report/buffer_merging.h"
#include "runtime/report/report_block.h"
#include "runtime/report/report_image_writing.h"
#include "runtime/report/report_printing.h"
#include "runtime/process/request_resolution.h"

namespace vorn {

namespace {

constexpr const char* kModule = "OP";
constexpr uint16_t kSelectImage = 22, kDisplay = 23, kImageOwnCode = 45;
constexpr uint8_t kRunModeAlways = 1, kRunModeRepeat = 3;
// The fields each item of each report line reads, found when compiling.
constexpr FieldLayout kFirstItem = kCimg.field("first_item"), kLastItem = kCimg.field("last_item");
constexpr size_t kItemRow = kCitm.field("row").offset, kItemColumn = kCitm.field("column").offset,
                 kItemSum = kCitm.field("sum_or_ref").offset;
constexpr FieldLayout kItemSecurity = kCitm.field("codes").at(1);

bool frame_event_point(ProcessControl& p, uint16_t ep) {
  ep_ctx ctx;
  return mc_exec_ep_t88(&p, ep, &ctx);
}

bool image_event_point(ProcessControl& p, const uint8_t* cimg, uint16_t ep) {
  constexpr size_t kEventPoints = kCimg.field("event_points").offset;
  // The image holds one 4-byte code reference per event point, counted from kPreDisplayVerify, so
  // the point two above it lies 8 bytes further on. A lower number must not be passed.
  const uint32_t code = get_u32(cimg, kEventPoints + 4u * (ep - image_ep::kPreDisplayVerify));
  if (code_ref_record(code) == kNoCode) return false;
  ep_ctx ctx;
  return mc_exec_ep_at(&p, ep, &ctx, code);
}

// The image's accumulating items add their values to their totals: the
// build compiles their TOTAL statements as event point 45 code of their
// own, kept apart from the designer's event point 45 (cimg "totals_code").
void add_item_totals(ProcessControl& p, const uint8_t* cimg) {
  constexpr size_t kTotalsCode = kCimg.field("totals_code").offset;
  const uint32_t code = get_u32(cimg, kTotalsCode);
  if (code_ref_record(code) == kNoCode) return;
  ep_ctx ctx;
  mc_exec_ep_at(&p, kImageOwnCode, &ctx, code);
}

// The item's value for this record: a total item shows the bucket of the
// current summary level (a stored value of data type 8, length 9), any
// other item its field.
uint8_t* total_value(ProcessControl& p, const uint8_t* cimg, const uint8_t* citm) {
  // Null tells fill_items to take the item's own field instead of a bucket.
  if (!is_total_item(cimg, citm)) return nullptr;
  const OutputState* state = find_output_state(p);
  const auto sum = static_cast<uint16_t>(get_u32(citm, kItemSum));
  return summary_bucket(p, sum, state ? state->sums.level : 0);
}

// Step 7: each item converted into the loaded image, concealed when the
// user may not see it.
void fill_items(ProcessControl& p, const uint8_t* cimg, uint16_t report_image) {
  const auto first = static_cast<uint32_t>(get_uint(cimg, kFirstItem));
  const auto last = static_cast<uint32_t>(get_uint(cimg, kLastItem));
  // Items are handled from last to first. A first item of 0 means the image has none.
  for (uint32_t n = last; first != 0 && n >= first && n < p.tables.items.size(); --n) {
    ItemEntry& entry = p.tables.items[n];
    const uint8_t* citm = entry.record.data();
    uint8_t* bucket = total_value(p, cimg, citm);
    // Copied from the entry's decoded block, which every line shares.
    const cnv* decoded = item_decoded_conversion(entry);
    // An item without a decoded block gets no conversion at all: redisplay stays false below and
    // only its hidden bit is updated.
    cnv conversion = decoded ? *decoded : cnv{};
    if (decoded) item_point_at_values(p, citm, bucket, conversion);
    ReportItemUpdate update;
    update.image = report_image;
    update.row = get_u32(citm, kItemRow);
    update.column = get_u32(citm, kItemColumn);
    update.redisplay = decoded != nullptr;
    if (bucket) convert_from_bucket(conversion, bucket);
    update.conversion = update.redisplay ? &conversion : nullptr;
    const int32_t security = static_cast<int32_t>(get_int(citm, kItemSecurity));
    // The mask passed with this value is the hidden bit in both cases, so the bit is cleared as
    // well as set, and an item concealed earlier appears again once the user may see it.
    const uint32_t hidden = secr_bit(security, &p) ? 0 : report_bits::kHidden;
    if (!rm_upd_itm_chr(p.report, update, hidden, report_bits::kHidden))
      err_report(p.report->status, "rm_upd_itm_chr failed", kModule, __LINE__);
    if (n == first) break;
  }
}

// Step 9: a grouping window that filled up (or flushed its cells) hands
// its content down a level.
void after_window_write(ProcessControl& p, rpt_wnd* window, uint16_t cells_before, uint16_t image) {
  if (!window) return;
  rpt_blk* rpt = p.report;
  const bool across_or_down = window->type == 2 || window->type == 3;
  // For types 2 and 3 a count of 0 after the write shows that the cells were flushed. For other
  // types a count that did not grow shows it: 4 before and 1 after means the window began again, 4
  // before and 5 after means it is still filling.
  const bool full = across_or_down ? window->cells_used == 0 : window->cells_used <= cells_before;
  // Level 0 is the page buffer, with no level beneath it to take the content.
  if (!full || p.report_level == 0) return;
  empty(rpt, static_cast<uint16_t>(p.report_level - 1), false, false);
  // op_exec_img prints only while the report level is 0, so content merged from level 1 into the
  // body has to be printed here.
  if (p.report_level == 1 && rpt->current_chain == rpt->body_chain) op_prt_buf(p, false, kPrintWhereItStands);
  // With types 2 and 3 the first write left no cell in the window, so the image is written again
  // now that the old content has moved down.
  if (across_or_down && !rm_write_img(rpt, image, find_output_state(p)->report_messages, p.report_level, window))
    sys_err(kModule, __LINE__, "op_exec_img() - rm_write_img failed");
}

}  // namespace

uint32_t op_exec_img(ProcessControl& p) {
  FrameEntry& frame = p.tables.frames.at(p.frame.frame);
  const FrameView view{frame.record.data()};
  // Runs before the image switch is read and the image is selected, so a switch set by this event
  // code already counts for this run.
  frame_event_point(p, kSelectImage);
  const uint8_t* fields = report_fields(p);
  // Without report fields the switch counts as on.
  const uint8_t image_switch = fields ? fields[report_field::kImageSwitch] : 1;
  if (image_switch == 0 && view.run_mode() != kRunModeAlways) return frame_status::kDone;
  if (!p.report || !fp_get_cimg(p) || p.frame.image == 0 || p.frame.image >= p.tables.images.size())
    return frame_status::kDone;
  const uint8_t* cimg = p.tables.images[p.frame.image].record.data();
  const uint16_t image = p.tables.images[p.frame.image].report_image;
  const bool heading = view.type() == output_frame::kPageHeading || view.type() == output_frame::kPageFooting;
  // Page headings and footings are left out of both page changes, since they are themselves part
  // of a page.
  if (!heading && cimg[cimg_output::kNewPageBefore]) op_finish_pg(p, view.type());
  // Loads the report image, which must happen before fill_items updates the items in it.
  if (!rm_exec_reg(p.report, image)) return frame_status::kDone;
  bool ok = true;
  fp_redo_lookups(p, false, &ok);
  image_event_point(p, cimg, image_ep::kPreDisplay);
  frame_event_point(p, kDisplay);
  image_event_point(p, cimg, kImageOwnCode);
  // Must precede fill_items: a bucket of 100 to which this image adds 20 is then shown as 120.
  add_item_totals(p, cimg);
  fill_items(p, cimg, image);
  // Turning the details off skips only the writing. The event points and totals above have already
  // run, so subtotals still include the record.
  const bool details_off = view.type() == output_frame::kDetail && print_param_char(p, print_param::kDetailsOff) == '1';
  if (!details_off) {
    OutputState& state = output_state(p);
    // Windows are kept by frame number; a frame without one writes straight to the current report
    // level.
    auto w = state.windows.find(p.frame.frame);
    rpt_wnd* window = w == state.windows.end() ? nullptr : w->second;
    // Taken before the write, because after_window_write compares it with the new count to see
    // whether the window was flushed.
    const uint16_t cells_before = window ? window->cells_used : 0;
    if (!rm_write_img(p.report, image, state.report_messages, p.report_level, window))
      sys_err(kModule, __LINE__, "op_exec_img() - rm_write_img failed");
    after_window_write(p, window, cells_before, image);
  }
  rpt_blk* rpt = p.report;
  // Deeper levels are not printed here; their content waits until it is merged down.
  if (p.report_level == 0 && rpt->current_chain == rpt->body_chain) op_prt_buf(p, false, kPrintWhereItStands);
  if (!heading && cimg[cimg_output::kNewPageAfter]) op_finish_pg(p, view.type());
  // A repeating frame asks to be run again after each image and ends through the early returns
  // above, for example when the switch is 0 or no image is selected.
  return view.run_mode() == kRunModeRepeat ? frame_status::kAgain : frame_status::kDone;
}

uint32_t OP_UPD_CHR(pcb* caller, std::span<const CallArg> args) {
  ProcessControl* p = as_process(caller);
  // Fewer than five arguments give 0; further ones are ignored.
  if (!p || !p->report || args.size() < 5) return 0;
  std::array<uint32_t, 5> word{};
  for (size_t i = 0; i < word.size(); ++i) {
    // Each argument must have an address and at least the 4 bytes read from it. All are checked
    // before anything is changed.
    if (!args[i].address || args[i].length < 4) return 0;
    word[i] = get_u32(args[i].address, 0);
  }
  if (p->frame.image == 0 || p->frame.image >= p->tables.images.size()) return 0;
  const ImageRect rect{p->tables.images[p->frame.image].report_image, word[1], word[2], word[3], word[4]};
  // As the value is its own mask, the call can set characteristics but not clear them.
  return upd_chr(p->report, rect, word[0], word[0]) ? 1 : 0;
}

}  // namespace vorn
