/*
 * Builds the report block a process prints through. rpt_start reads the form and printer records
 * named in the print parameters, creates the report and attaches it to the process, then fills in
 * its settings, heading frames and images. The order matters: the footing height needs the heading
 * frames, and the report heading runs last because it prints with everything set up before it.
 * Choices made here, such as the page breaks and the empty image, stay in the output state for the
 * page functions.
 */
#include "runtime/report/output/report_start.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/loader/compiled_process.h"
#include "core/error_report.h"
#include "core/recovery_levels.h"
#include "files/front/record_access.h"
#include "runtime/frames/frame_processor.h"
#include "runtime/frames/frame_records.h"
#include "runtime/report/output/column_headings.h"
#include "runtime/report/output/form_records.h"
#include "runtime/report/output/output_state.h"
#include "runtime/report/output/report_pages.h"
#include "runtime/report/output/report_settings.h"
#include "runtime/report/output/standard_headings.h"
#include "runtime/report/output/summary_chain.h"
#include "runtime/print/print_manager.h"
#include "runtime/report/report_block.h"
#include "runtime/report/report_printing.h"
#include "runtime/report/report_wiring.h"
#include "session/messages.h"
#include "runtime/process/loader_display.h"
#include "terminal/window_manager/window_manager.h"

namespace vorn {

namespace {

constexpr const char* kModule = "OP";
// Used when no form record is found, and also when the form gives a width or length of 0.
constexpr uint16_t kDefaultWidth = 80, kDefaultLength = 60;
constexpr uint32_t kMsgModLog = 519090, kMsgActionLog = 501000, kMsgWorking = 1300;
constexpr size_t kProgressWidth = 60;

// Only trailing blanks go. Text that is all blanks gives an empty string, which callers test to
// choose a fallback.
std::string trimmed(std::string_view s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

// Null when the process has no compiled module; em_text then gives an empty string.
const CompiledProcess* compiled(const ProcessControl& p) { return p.em ? compiled_of(p.em) : nullptr; }
std::string em_text(const ProcessControl& p, std::string_view field) {
  const CompiledProcess* em = compiled(p);
  return em ? std::string(em->text(field)) : std::string();
}

// The report's title and print-file prefix: a standard log names the
// process it logs (the parent for the modification log, the parent's
// parent for the action log) and prints under that process's prefix.
struct TitleAndPrefix {
  std::string title, prefix;
};
// The batch run an action log's print belongs to: the parent's parent (the
// log's screen runs the print); when that is "CONSTRAIN ALOG ID", which a
// run that owns a log starts to show it, the run above it.
ProcessControl* action_log_owner(ProcessControl& p) {
  // Null when the process has no parent or no grandparent. title_and_prefix then falls back to the
  // process's own title.
  ProcessControl* logged = p.parent ? p.parent->parent : nullptr;
  if (logged && logged->parent && trimmed(logged->proc_name()) == "CONSTRAIN ALOG ID") logged = logged->parent;
  return logged;
}

TitleAndPrefix title_and_prefix(ProcessControl& p) {
  const std::string name = trimmed(p.proc_name());
  const bool mod_log = name == "STANDARD MOD LOG", action_log = name == "STANDARD ACTION LOG";
  ProcessControl* logged = mod_log ? p.parent : action_log ? action_log_owner(p) : nullptr;
  if ((!mod_log && !action_log) || !p.parent || !logged) return {em_text(p, "title"), em_text(p, "print_prefix")};
  // The title is cut to 30 characters before trimming, and a blank one is replaced by the logged
  // process's name.
  std::string logged_title = trimmed(em_text(*logged, "title").substr(0, 30));
  if (logged_title.empty()) logged_title = trimmed(logged->proc_name());
  std::string prefix = em_text(*logged, "print_prefix");
  // Only the modification log gets a substitute prefix; an action log keeps a blank one.
  if (mod_log && trimmed(prefix).empty()) prefix = "MODLOG  ";
  return {message_text(mod_log ? kMsgModLog : kMsgActionLog) + ": " + logged_title, prefix};
}

template <size_t N>
void copy_text(char (&to)[N], std::string_view from) {
  // The field is filled with blanks first, so short text is padded and long text is cut to N. No
  // terminating null is written.
  std::memset(to, ' ', N);
  std::copy_n(from.begin(), std::min(N, from.size()), to);  // an empty view may have no data
}

// The text of the progress window: the process's own (60 characters), the
// standard "working" text when it is blank; none when it begins with two
// double quotes. The modification log says what it prints first.
std::string progress_text(const ProcessControl& p) {
  const std::string own = em_text(p, "process_text_246");
  // Searching backwards from position 0 tests only the start of the text. The test comes before
  // the choice below, so the two quotes also silence the modification log's message.
  if (own.rfind("\"\"", 0) == 0) return {};
  std::string text = trimmed(p.proc_name()) == "STANDARD MOD LOG" ? message_text(kMsgModLog) + " " + message_text(kMsgWorking)
                     : trimmed(own).empty()                       ? message_text(kMsgWorking)
                                                                  : trimmed(own);
  // Trimmed again because the cut at 60 characters may fall just after a blank, which would put
  // the centred line off.
  text = trimmed(text.substr(0, kProgressWidth));
  return text;
}

// A one-line window in the middle of the screen, shown once without
// waiting for a key, while the report starts.
void show_progress(const ProcessControl& p) {
  const std::string text = progress_text(p);
  // With no window manager running there is no screen to show the line on, and the report starts
  // without it.
  if (text.empty() || !wm_started()) return;
  const int32_t rows = ctl.screen_rows ? ctl.screen_rows : 24, columns = ctl.screen_cols ? ctl.screen_cols : 80;
  const auto length = static_cast<int32_t>(text.size());
  // On a screen of 24 rows and 80 columns, a text of 20 characters goes to row 8, (24 - 3) / 2 -
  // 2, and column 30. The lower bound of 1 keeps the line on very small screens.
  show_line_once(text, std::max((rows - 3) / 2 - 2, 1), std::max((columns - length) / 2, 1));
}

// The print parameters' print definition into the report's settings.
void copy_print_settings(const ProcessControl& p, rpt_blk& rpt) {
  ReportPrintSettings& s = rpt.print;
  // The date is binary, copied as 8 raw bytes through the text helper.
  const std::string date = print_param_text(p, print_param::kPrintDate, 8);
  std::memcpy(s.print_date.data(), date.data(), 8);
  // A print request nobody filled is blank: its date is no date (a first
  // word of all ones), not the day its blanks would spell.
  if (date.find_first_not_of(' ') == std::string::npos) std::memset(s.print_date.data(), 0xFF, 4);
  const std::string copies = print_param_text(p, print_param::kCopies, 2);
  s.copies = get_u16(reinterpret_cast<const uint8_t*>(copies.data()), 0);
  // The default given with each setting applies only when the area is too short to hold it: no
  // notice, no banner, but print. A blank that is present is copied as a blank.
  s.notify = print_param_char(p, print_param::kNotify, '0');
  copy_text(reinterpret_cast<char(&)[10]>(*s.form_format.data()), print_param_text(p, print_param::kFormFormat, 10));
  s.print_mode = static_cast<uint8_t>(print_param_char(p, print_param::kPrintMode, 0));
  copy_text(reinterpret_cast<char(&)[10]>(*s.priority.data()), print_param_text(p, print_param::kPriority, 10));
  s.disposition = static_cast<uint8_t>(print_param_char(p, print_param::kDisposition, 0));
  s.print_flag = print_param_char(p, print_param::kPrintFlag, '1');
  s.banner = print_param_char(p, print_param::kBanner, '0');
}

void copy_form(rpt_blk& rpt, OutputState& state, const std::optional<FormRecord>& form) {
  pm_req& req = *rpt.print_request;
  // Without a form the report gets 60 lines and a page break at both start and end, and the
  // request's form fields are blanked.
  if (!form) {
    rpt.page_length = kDefaultLength;
    state.new_page_at_start = state.new_page_at_end = true;
    copy_text(req.form_name, "");
    copy_text(req.form_id, "");
    copy_text(req.form_ctl, "");
    return;
  }
  const uint8_t* f = form->data();
  const auto length = static_cast<uint16_t>(get_uint(f, kForm.field("page_length")));
  rpt.page_length = length ? length : kDefaultLength;
  // Only the character "1" turns a page break on; a blank or any other value leaves it off.
  state.new_page_at_start = f[kForm.field("new_page_at_start").offset] == '1';
  state.new_page_at_end = f[kForm.field("new_page_at_end").offset] == '1';
  copy_text(req.form_name, field_text(f, kForm.field("form_name")));
  copy_text(req.form_id, field_text(f, kForm.field("description")));
  copy_text(req.form_ctl, field_text(f, kForm.field("control")));
}

void copy_printer(rpt_blk& rpt, const std::optional<PrinterRecord>& printer) {
  pm_req& req = *rpt.print_request;
  // Without a printer record, each field is taken as empty text, so copy_text blanks the whole
  // set.
  const uint8_t* r = printer ? printer->data() : nullptr;
  auto text = [&](std::string_view field) { return r ? field_text(r, kPrinter.field(field)) : std::string_view(); };
  copy_text(req.printer_name, text("printer_name"));
  copy_text(req.printer_id, text("description"));
  copy_text(req.printer_queue, text("queue"));
  copy_text(req.printer_ctl, text("control"));
}

// The lines a page footing takes: the rows of its frame's images.
uint16_t footing_lines(const ProcessControl& p, uint32_t frame) {
  // Two images of 2 rows and 1 row give 3, the number of lines begin_page holds back on each page.
  // Frame 0 means no footing and takes none, and a first image of 0 likewise ends the count at 0.
  if (!frame) return 0;
  const FrameView view{p.tables.frames[frame].record.data()};
  uint32_t rows = 0;
  for (uint32_t i = view.first_image(); i != 0 && i <= view.last_image() && i < p.tables.images.size(); ++i)
    rows += get_u32(p.tables.images[i].record.data(), kCimg.field("rows").offset);
  return static_cast<uint16_t>(rows);
}

// The heading frames: the design page heading and footing, or the frame
// that invokes the process's own heading process; the standard ones.
void find_heading_frames(ProcessControl& p) {
  HeadingFrames& h = output_state(p).headings;
  const std::string heading_process = em_text(p, "report_name");
  const std::string heading_appl = em_text(p, "report_appl");
  // A heading process counts as the process's own only when it is named and differs from the
  // process itself in name or application.
  const bool own_heading_process = !heading_process.empty() && heading_process[0] != ' ' &&
                                   (heading_process != std::string(p.proc_name()) || heading_appl != std::string(p.app()));
  h.page_heading = op_get_cfrm(p, own_heading_process ? output_frame::kHeadingProcess : output_frame::kPageHeading);
  // With such a heading process, heading and footing are the same frame number, so that frame runs
  // at both the top and the bottom of a page.
  h.page_footing = op_get_cfrm(p, own_heading_process ? output_frame::kHeadingProcess : output_frame::kPageFooting);
  h.std_page_heading = op_get_cfrm(p, output_frame::kStdPageHeading);
  h.std_column_heading = op_get_cfrm(p, output_frame::kStdColumnHeading);
}

// The report heading (a frame of type 5) on a page of its own chain.
void run_report_heading(ProcessControl& p) {
  const uint32_t frame = op_get_cfrm(p, output_frame::kReportHeading);
  rpt_blk* rpt = p.report;
  if (!frame) return;
  // Chain, level and current frame are saved here and put back by hand at the end. The heading
  // must not touch the body chain.
  rpt_buf* chain = rpt->current_chain;
  const uint16_t level = p.report_level;
  const uint32_t current = p.frame.frame;
  rpt->current_chain = rpt->page_chain;
  p.report_level = 0;
  // The page counts as begun while the heading runs, so that its own prints do not bring in the
  // page headings.
  rpt->page_not_begun = 0;
  if (output_state(p).new_page_at_start && !rm_print(rpt, false, kPrintAtNewPage))
    sys_err(kModule, __LINE__, "rpt_start, print new page failed");
  fp_exec(p, frame);
  if (!rm_print(rpt, false, kPrintWhereItStands)) sys_err(kModule, __LINE__, "rpt_start, page buf print failed");
  // Marks the page as not begun again, so the first body print starts a page with its headings.
  rpt->page_not_begun = 1;
  rpt->current_chain = chain;
  p.report_level = level;
  if (current < p.tables.frames.size()) fp_set_frame(p, current);
}

// The compiled characteristic records of one image.
std::vector<std::vector<uint8_t>> image_chrs(const ProcessControl& p, uint32_t image_id) {
  // The result stays empty when the process has no compiled module or the image has no
  // characteristics.
  std::vector<std::vector<uint8_t>> chrs;
  const CompiledProcess* em = compiled(p);
  if (!em) return chrs;
  for (const RelocatedImage& image : em->reloc.images) {
    if (image.image_no != image_id || !image.characters) continue;
    uint8_t key[4];
    put_u32(key, 0, image_id);
    // The image number is the key to start at. Reading then goes on until a read fails or a record
    // of another image turns up.
    if (!start_at(image.characters, 0, key, sizeof key)) break;
    std::vector<uint8_t> r(kCchr.size);
    uint16_t length = 0;
    while (read_next_into(image.characters, r.data(), static_cast<uint16_t>(r.size()), &length) &&
           get_u32(r.data(), kCchr.field("image_id").offset) == image_id)
      chrs.push_back(r);
  }
  return chrs;
}

}  // namespace

// Turns the process's compiled images into images of the report and notes each new number in the
// image table. Images are skipped when their record is too short, their frame is outside the
// table, or the frame is of the type that is not printed.
void op_cmpl_img(ProcessControl& p) {
  const CompiledProcess* em = compiled(p);
  for (uint32_t i = 1; i < p.tables.images.size(); ++i) {
    ImageEntry& entry = p.tables.images[i];
    if (entry.record.size() < kCimg.size) continue;
    const uint8_t* cimg = entry.record.data();
    const uint32_t frame = get_u32(cimg, kCimg.field("frame_id").offset);
    if (frame >= p.tables.frames.size() || p.tables.frames[frame].record.size() < kCfrm.size ||
        FrameView{p.tables.frames[frame].record.data()}.type() == output_frame::kNotPrinted)
      continue;
    img_blk request;
    // Columns count from 1, so a design column of 0 is raised to 1.
    request.start_column = static_cast<uint16_t>(std::max<int32_t>(get_u32(cimg, kCimg.field("column").offset), 1));
    request.rows = get_u32(cimg, kCimg.field("rows").offset);
    request.columns = get_u32(cimg, kCimg.field("columns").offset);
    const uint32_t id = get_u32(cimg, kCimg.field("image_id").offset);
    // Image ids start at 1 and the line texts at index 0, hence the subtraction. An id outside the
    // range leaves the text to be filled with blanks.
    if (em && id >= 1 && id <= em->image_lines.size()) {
      const std::vector<uint8_t>& lines = em->image_lines[id - 1];
      request.text.assign(lines.begin(), lines.end());
    }
    // The text is made exactly rows times columns long, padded with blanks or cut: 2 rows of 80
    // give 160 characters. One factor is widened first so the product does not wrap at 32 bits.
    request.text.resize(size_t{request.rows} * request.columns, ' ');
    std::vector<const uint8_t*> items;
    const auto first = static_cast<uint32_t>(get_uint(cimg, kCimg.field("first_item")));
    const auto last = static_cast<uint32_t>(get_uint(cimg, kCimg.field("last_item")));
    // A first item of 0 means the image has no items.
    for (uint32_t n = first; n != 0 && n <= last && n < p.tables.items.size(); ++n)
      items.push_back(p.tables.items[n].record.data());
    // These records must stay alive until cmpl_img returns, because the list below only points
    // into them.
    const std::vector<std::vector<uint8_t>> chr_records = image_chrs(p, id);
    std::vector<const uint8_t*> chrs;
    for (const std::vector<uint8_t>& r : chr_records) chrs.push_back(r.data());
    img_blk* stored = cmpl_img(p.report, request, items, chrs);
    if (!stored) {
      sys_err(kModule, __LINE__, "cmpl_img, compile image failed");
      // One image that fails is reported and left without a new number, and the remaining ones are
      // still compiled.
      continue;
    }
    entry.report_image = stored->number;
  }
}

void rpt_start(ProcessControl& p) {
  OutputState& state = output_state(p);
  show_progress(p);
  const std::optional<FormRecord> form = read_form(print_param_text(p, print_param::kFormId, print_param::kIdLength));
  const std::optional<PrinterRecord> printer =
      read_printer(print_param_text(p, print_param::kPrinterId, print_param::kIdLength));
  const uint16_t form_width = form ? static_cast<uint16_t>(get_uint(form->data(), kForm.field("page_width"))) : 0;
  const uint16_t width = form_width ? form_width : kDefaultWidth;
  const TitleAndPrefix names = title_and_prefix(p);
  std::string path = print_param_text(p, print_param::kPath, print_param::kPathLength);
  // The path buffer is passed to be filled in place, which is why it is written back to the print
  // parameters below.
  rpt_blk* rpt = create(p.proc_name(), names.prefix, width, path.data());
  if (!rpt) {
    sys_err(kModule, __LINE__, "rpt_start, report create failure");
    // The lines below use rpt without a test, so this jump must not return.
    level_jump(kMsgReportNotCreated);
  }
  for (size_t i = 0; i < path.size(); ++i) set_print_param_char(p, print_param::kPath + i, path[i]);
  // Set before anything prints, since op_prt_buf refuses to work without an owner.
  state.owner = &p;
  state.depth = 0;
  state.report_number = rpt->number;
  attach_report(p, rpt, 0);
  if (rpt->status != report_status::kOk) level_jump(kMsgReportNotCreated);
  set_report_u16(p, report_field::kPageWidth, width);
  copy_print_settings(p, *rpt);
  // Must come before the page length is published below, and before the report heading, which asks
  // the form's page break setting.
  copy_form(*rpt, state, form);
  copy_printer(*rpt, printer);
  set_report_u16(p, report_field::kPageLength, rpt->page_length);
  find_heading_frames(p);
  rpt->lines_left = 0;
  rpt->page_number = 0;
  // Needs the footing frame found by find_heading_frames just above.
  rpt->footer_lines = footing_lines(p, state.headings.page_footing);
  state.report_messages = p.tables.message_lists[0];
  // An image without text or items, as wide as the page. write_blank_lines writes it with a line
  // count whenever a frame asks for spacing.
  img_blk empty;
  empty.start_column = 1;
  empty.columns = width;
  state.empty_image = cmpl_img(rpt, empty, {}, {});
  if (!state.empty_image) sys_err(kModule, __LINE__, "rpt_start, compile image failed");
  rpt->current_image = state.empty_image;
  op_cmpl_img(p);
  gen_std_heads(p, names.title);
  state.auto_totals.clear();
  oitm_rec(p);
  op_bld_sum(p);
  gen_std_colh_for(p);
  // Runs after the images are compiled and the standard headings and totals are made, because the
  // heading frame may print them.
  run_report_heading(p);
  // begin_page adds one to this field, so the first page after the report heading is number 1.
  set_report_u32(p, report_field::kPageNumber, 0);
  set_report_u32(p, report_field::kLinesLeft, 0);
}

}  // namespace vorn
