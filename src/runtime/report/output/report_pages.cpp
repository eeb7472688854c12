/*
 * Prints a process's assembled lines and turns the page when the report refuses them. op_prt_buf
 * is the centre: it repeats the print, and between tries prt_pg_end runs the footing or begin_page
 * the headings. Both switch the report to its page chain at buffer level 0, run their frames there
 * and switch back, so the body lines wait in their own chain. They share page_not_begun, which
 * begin_page clears and prt_pg_end sets. op_pre_frm and op_post_frm start the same steps from a
 * frame's setting bytes.
 */
#include "runtime/report/output/report_pages.h"

#include "core/error_report.h"
#include "runtime/frames/frame_processor.h"
#include "runtime/frames/frame_records.h"
#include "runtime/report/output/output_state.h"
#include "runtime/report/output/report_settings.h"
#include "runtime/report/output/standard_headings.h"
#include "runtime/report/buffer_merging.h"
#include "runtime/report/report_block.h"
#include "runtime/report/report_image_writing.h"
#include "runtime/report/report_printing.h"
#include "runtime/report/report_windows.h"

namespace vorn {

namespace {

constexpr const char* kModule = "OP";
// A refusal answered by a page end or a new page is printed again; a
// report that keeps refusing after that many answers is broken.
constexpr int kMaxPageAnswers = 8;

// What a page heading or footing run changes and must give back: the
// chain, the owner's buffer level and current frame.
class PageChainTurn {
 public:
  // The old chain, level and frame number are saved in the initializer list, before the body
  // overwrites the first two.
  PageChainTurn(ProcessControl& owner, rpt_blk* rpt)
      : owner_(owner), rpt_(rpt), chain_(rpt->current_chain), level_(owner.report_level), frame_(owner.frame.frame) {
    rpt->current_chain = rpt->page_chain;
    owner.report_level = 0;
  }
  ~PageChainTurn() {
    rpt_->current_chain = chain_;
    owner_.report_level = level_;
    // fp_set_frame is called only for a number inside the frame table, so a process with no
    // current table entry is left as it is.
    if (frame_ < owner_.tables.frames.size()) fp_set_frame(owner_, frame_);
  }
  PageChainTurn(const PageChainTurn&) = delete;
  PageChainTurn& operator=(const PageChainTurn&) = delete;

 private:
  ProcessControl& owner_;
  rpt_blk* rpt_;
  rpt_buf* chain_;
  uint16_t level_;
  uint32_t frame_;
};

// Heading frame numbers are 0 when the process has no such frame, so callers pass them on without
// a test of their own.
void run_frame(ProcessControl& owner, uint32_t frame) {
  if (frame != 0 && frame < owner.tables.frames.size()) fp_exec(owner, frame);
}

// The headings of a new page: the design page heading, with the standard
// page heading before it when the process asks for one and the standard
// column heading after it; without a design heading the standard page
// heading, else the standard column heading.
void run_page_headings(ProcessControl& owner) {
  const HeadingFrames& h = output_state(owner).headings;
  const bool column_headings = std_wants_column_headings(owner);
  const uint8_t kind = column_headings ? 1 : 3;
  if (h.page_heading) {
    if (h.std_page_heading && std_wants_page_heading(owner)) {
      set_std_heading_kind(owner, 0);
      run_frame(owner, h.std_page_heading);
    }
    set_std_heading_kind(owner, kind);
    run_frame(owner, h.page_heading);
    run_frame(owner, h.std_column_heading);
    return;
  }
  set_std_heading_kind(owner, kind);
  if (h.std_page_heading && std_wants_page_heading(owner)) run_frame(owner, h.std_page_heading);
  else run_frame(owner, h.std_column_heading);
}

bool begin_page(ProcessControl& owner) {
  rpt_blk* rpt = owner.report;
  {
    // The inner block ends the turn before the function returns true, so op_prt_buf repeats its
    // print on the chain it was refused on.
    PageChainTurn turn(owner, rpt);
    if (!rm_print(rpt, false, kPrintAtNewPage)) sys_err(kModule, __LINE__, "op_prt_buf, print new page failed");
    // rpt_start leaves the number at 0, so the first page becomes 1. It is raised before the
    // headings run, because they may show it.
    const uint32_t page = report_u32(owner, report_field::kPageNumber) + 1;
    set_report_u32(owner, report_field::kPageNumber, page);
    rpt->page_number = page;
    set_std_page_number(owner, page);
    run_page_headings(owner);
    set_std_heading_mark(owner, '0');
    rpt->page_not_begun = 0;
    // The footing's lines are held back: a page of 60 lines with a footing of 3 leaves 57 for
    // headings and body. A page length of 0 leaves the count at 0.
    rpt->lines_left = rpt->page_length ? rpt->page_length - rpt->footer_lines : 0;
    if (!rm_print(rpt, false, kPrintWhereItStands)) {
      sys_err(kModule, __LINE__, "op_prt_buf, page buf print failed");
      return false;
    }
  }
  return true;
}

bool is_heading_type(uint8_t type) { return type == output_frame::kPageHeading || type == output_frame::kPageFooting; }

uint32_t frame_number(const FrameEntry& frame) { return get_u32(frame.record.data(), cfrm_at::kId); }

// Merges the levels above the one below the process's level into it; at
// level 0 of the body chain the lines are printed instead.
void empty_or_print(ProcessControl& p) {
  rpt_blk* rpt = p.report;
  // A process at level 3 passes 2. The chain test in the other branch matters for headings and
  // footings, which run at level 0 on the page chain: begin_page or prt_pg_end prints their lines.
  if (p.report_level != 0) empty(rpt, static_cast<uint16_t>(p.report_level - 1), false, false);
  else if (rpt->current_chain == rpt->body_chain) op_prt_buf(p, false, kPrintWhereItStands);
}

// A grouping frame's window, made on a level of its own at its first run.
void open_grouping_window(ProcessControl& p, const uint8_t* r, uint32_t frame) {
  OutputState& state = output_state(p);
  // The window is kept by frame number, so later runs of the frame add to it and push no further
  // level.
  if (state.windows.count(frame)) return;
  rm_push_buf(p.report);
  // The level is read back from the chain after the push, because the window below must be made on
  // the new level.
  p.report_level = chain_top(p.report)->level;
  rpt_wnd spec;
  spec.type = r[cfrm_output::kPlacement];
  spec.height = static_cast<int32_t>(get_u32(r, cfrm_output::kWindowRows));
  spec.width = static_cast<int32_t>(get_u32(r, cfrm_output::kWindowColumns));
  spec.cell_height = static_cast<int32_t>(get_u32(r, cfrm_output::kCellRows));
  spec.cell_width = static_cast<int32_t>(get_u32(r, cfrm_output::kCellColumns));
  state.windows[frame] = rm_fill_wnd(p.report, p.report_level, spec);
}

}  // namespace

bool op_prt_buf(ProcessControl& p, bool pop, int32_t position) {
  ProcessControl* owner = output_state(p).owner;
  if (!owner) {
    sys_err(kModule, __LINE__, "rpt_start is NULL, can't update pdfs");
    return false;
  }
  rpt_blk* rpt = p.report;
  if (!rpt) return false;
  // Allows nine tries, with 0 to 8 earlier answers. A block that does not fit can take two of
  // them: the first ends the page and marks the next as not begun, the second begins it.
  for (int answers = 0; answers <= kMaxPageAnswers; ++answers) {
    if (rm_print(rpt, pop, position)) {
      set_report_u32(p, report_field::kLinesLeft, static_cast<uint32_t>(rpt->lines_left));
      return true;
    }
    if (rpt->status == report_status::kBlockDoesNotFit) prt_pg_end(p);
    else if (rpt->status != report_status::kPageNotBegun || !begin_page(*owner)) return false;
  }
  sys_err(kModule, __LINE__, "op_exec, print buffer failed");
  return false;
}

void prt_pg_end(ProcessControl& p) {
  ProcessControl& owner = report_owner(p);
  rpt_blk* rpt = owner.report;
  // A page that was not begun has no footing to print, so a second call in a row does nothing.
  if (!rpt || rpt->page_not_begun) return;
  rpt->status = report_status::kBlockDoesNotFit;
  PageChainTurn turn(owner, rpt);
  const uint32_t footing = output_state(owner).headings.page_footing;
  if (footing) {
    const int32_t footing_line = rpt->page_length - rpt->footer_lines;
    if (rpt->page_length && footing_line > 0 && !rm_print(rpt, false, footing_line))
      sys_err(kModule, __LINE__, "prt_pg_end, page footer failed");
    run_frame(owner, footing);
  }
  if (!rm_print(rpt, false, kPrintWhereItStands)) sys_err(kModule, __LINE__, "prt_pg_end, page buf print failed");
  // Set only after the footing is printed. The next body print is then refused until begin_page
  // has run.
  rpt->page_not_begun = 1;
}

void op_finish_pg(ProcessControl& p, uint8_t frame_type) {
  if (!op_prt_buf(p, false, kPrintWhereItStands)) sys_err(kModule, __LINE__, "op_finish_pg, print buffer failed");
  // These frames do not get the page footing, and page_not_begun stays as it was.
  if (frame_type == output_frame::kReportHeading || frame_type == output_frame::kReportEnd) {
    if (!rm_print(p.report, false, kPrintAtNewPage)) sys_err(kModule, __LINE__, "op_finish_pg, print new page failed");
    return;
  }
  prt_pg_end(p);
}

void write_blank_lines(ProcessControl& p, uint8_t lines, bool before) {
  img_blk* blank = output_state(report_owner(p)).empty_image;
  rpt_blk* rpt = p.report;
  if (lines == 0 || !blank || !rpt) return;
  (before ? blank->lines_before : blank->lines_after) = lines;
  // The one empty image serves all blank lines of the report. Its count is set for this write and
  // put back to 0, so the next write does not repeat it, and the image that was current is
  // restored.
  img_blk* const current = rpt->current_image;
  rpt->current_image = blank;
  if (!rm_exec_reg(rpt, 1) || !rm_write_img(rpt, 1, nullptr, p.report_level, nullptr))
    sys_err(kModule, __LINE__, "op_pre_frm() - blank lines not written");
  rpt->current_image = current;
  (before ? blank->lines_before : blank->lines_after) = 0;
}

void op_pre_frm(ProcessControl& p, FrameEntry& frame) {
  const uint8_t* r = frame.record.data();
  const uint8_t type = FrameView{r}.type();
  if (type == output_frame::kNotPrinted || !p.report) return;
  // Printing takes precedence: when both settings are on, the levels are not merged separately.
  if (r[cfrm_output::kPrintBefore]) op_prt_buf(p, false, kPrintWhereItStands);
  else if (r[cfrm_output::kEmptyAtStart]) empty_or_print(p);
  if (r[cfrm_output::kPlacement] != 0) {
    open_grouping_window(p, r, frame_number(frame));
  } else if (r[cfrm_output::kNewBufferLevel]) {
    rm_push_buf(p.report);
    p.report_level = chain_top(p.report)->level;
  }
  // Headings and footings are excluded because op_finish_pg ends the page, which runs the footing
  // frame again while page_not_begun is still 0.
  if (r[cfrm_output::kNewPageBefore] && !is_heading_type(type)) op_finish_pg(p, type);
  // Comes last so that the lines land on the new page and on the level opened above.
  write_blank_lines(p, r[cfrm_output::kBlankLinesBefore], true);
}

void op_post_frm(ProcessControl& p, FrameEntry& frame) {
  const uint8_t* r = frame.record.data();
  const uint8_t type = FrameView{r}.type();
  if (type == output_frame::kNotPrinted || !p.report) return;
  // Comes before the print, so the blank lines go out together with the frame they follow.
  write_blank_lines(p, r[cfrm_output::kBlankLinesAfter], false);
  if (r[cfrm_output::kPrintAfter]) op_prt_buf(p, false, kPrintWhereItStands);
  else if (r[cfrm_output::kEmptyAtEnd]) empty_or_print(p);
  if (r[cfrm_output::kNewPageAfter] && !is_heading_type(type)) op_finish_pg(p, type);
}

uint32_t op_get_cfrm(const ProcessControl& p, uint8_t frame_type) {
  // Frame numbers start at 1, which leaves 0 free to mean none. Entries with a record too short
  // for a compiled frame are passed over.
  for (uint32_t n = 1; n < p.tables.frames.size(); ++n) {
    const std::vector<uint8_t>& r = p.tables.frames[n].record;
    if (r.size() >= kCfrm.size && FrameView{r.data()}.type() == frame_type) return n;
  }
  return 0;
}

}  // namespace vorn
