#include "runtime/report/report_printing.h"

#include <algorithm>
#include <vector>

#include "core/error_report.h"
#include "runtime/print/print_manager.h"
#include "runtime/process/process_control.h"
#include "runtime/report/buffer_merging.h"
#include "runtime/report/report_block.h"

namespace vorn {

namespace {

constexpr const char* kModule = "RM.C";
// The most lines one print line can advance: its count is a byte.
constexpr uint32_t kMaxAdvance = 255;

bool write_print_line(rpt_blk* rpt, pm_line& line, const char* failed) {
  if (pm_write_line(rpt->print_request, &line)) return true;
  sys_err(kModule, __LINE__, "%s", failed);
  return false;
}

// Advances the paper by count lines with no text; a count above what one
// line holds is split over several.
bool write_advance(rpt_blk* rpt, uint32_t count, const char* failed) {
  while (count) {
    pm_line line;
    line.control = kPrintAdvance;
    line.count = static_cast<uint8_t>(std::min(count, kMaxAdvance));
    if (!write_print_line(rpt, line, failed)) return false;
    count -= line.count;
  }
  return true;
}

bool paging(const rpt_blk* rpt) { return rpt->page_length != 0; }
bool body_chain(const rpt_blk* rpt) { return rpt->current_chain != rpt->page_chain; }

// Lines used on the page: with paging the lines left shrink, without it
// they count the lines used.
void use_lines(rpt_blk* rpt, uint32_t count) {
  rpt->lines_left += paging(rpt) ? -static_cast<int32_t>(count) : static_cast<int32_t>(count);
}

bool refuse(rpt_blk* rpt, uint32_t status) {
  rpt->status = status;
  return false;
}

// Line position -1: a new page; a position below the line the file stands
// on: down to it.
bool position_page(rpt_blk* rpt, int32_t position) {
  if (position < kPrintAtNewPage) {
    sys_err(kModule, __LINE__, "prt_buf - invalid line position");
    return false;
  }
  pm_line line;
  if (position == kPrintAtNewPage) {
    line.control = kPrintNewPage;
    return write_print_line(rpt, line, "prt_buf - pm_write failed");
  }
  const uint32_t at = static_cast<uint32_t>(position);
  if (position == kPrintWhereItStands || at <= rpt->print_request->line) return true;
  if (at <= kMaxAdvance) {
    line.control = kPrintAtLine;
    line.count = static_cast<uint8_t>(at);
    if (!write_print_line(rpt, line, "prt_buf - pm_write failed")) return false;
  } else if (!write_advance(rpt, at - rpt->print_request->line, "prt_buf - pm_write failed")) {
    return false;
  }
  if (paging(rpt)) rpt->lines_left = rpt->page_length - position + 1;
  return true;
}

// The length of the block that starts at line: to the last line before the
// next line that starts a block, or to the base's last line.
uint32_t block_length(const rpt_buf& base, uint32_t line) {
  uint32_t end = base.last_line;
  for (auto it = base.lines.upper_bound(line); it != base.lines.end() && it->line <= base.last_line; ++it)
    if (it->block_start) {
      end = it->line - 1;
      break;
    }
  return end - line + 1;
}

// The attribute runs of a line in ascending columns, into runs.
void runs_of(const rpt_buf& base, const buf_line& line, std::vector<pm_run>& runs) {
  runs.clear();
  auto [from, to] = base.chrs.equal_range(line.line);
  for (auto it = from; it != to && runs.size() < line.runs; ++it) {
    pm_run run;
    run.attribute = it->second.attribute;
    run.column = it->second.column;
    run.length = it->second.length;
    run.extra = it->second.extra;
    runs.push_back(run);
  }
  if (runs.size() < line.runs) sys_err(kModule, __LINE__, "print - not enough chr's");
  std::stable_sort(runs.begin(), runs.end(), [](const pm_run& a, const pm_run& b) { return a.column < b.column; });
}

bool print_line(rpt_blk* rpt, const rpt_buf& base, buf_line& line, uint32_t previous) {
  std::vector<pm_run>& runs = rpt->print_runs;
  runs_of(base, line, runs);
  uint32_t count = line.line - previous;
  if (count > kMaxAdvance && !write_advance(rpt, count - kMaxAdvance, "print - pm_write failed")) return false;
  pm_line out;
  out.control = kPrintAdvance;
  out.count = static_cast<uint8_t>(std::min(count, kMaxAdvance));
  out.text = line.text.data();
  out.length = static_cast<uint16_t>(std::min<size_t>(line.text.size(), base.width));
  out.runs = runs.data();
  out.run_count = static_cast<uint8_t>(std::min<size_t>(runs.size(), 255));
  if (!write_print_line(rpt, out, "print - pm_write failed")) return false;
  use_lines(rpt, count);
  line.printed = 1;
  return true;
}

}  // namespace

bool rm_print(rpt_blk* rpt, bool pop, int32_t position) {
  if (!position_page(rpt, position)) return false;
  if (!empty(rpt, 0, true, pop)) {
    sys_err(kModule, __LINE__, "print - Failed to end buffers");
    return false;
  }
  rpt_buf& base = *rpt->current_chain;
  if (rpt->page_not_begun && body_chain(rpt)) {
    const bool has_lines = !base.lines.empty() && base.lines.begin()->line <= base.last_line;
    if (base.pending || has_lines) return refuse(rpt, report_status::kPageNotBegun);
  }
  if (const uint32_t p = base.pending) {
    if (body_chain(rpt) && paging(rpt) && rpt->lines_left <= static_cast<int32_t>(p))
      return refuse(rpt, report_status::kBlockDoesNotFit);
    base.pending = 0;
    use_lines(rpt, p);
    if (!write_advance(rpt, p, "print - pm_write failed")) return false;
  }
  uint32_t previous = 0;
  for (buf_line& line : base.lines) {
    const uint32_t number = line.line;
    if (number > base.last_line) break;
    if (!line.printed) {
      if (line.block_start && body_chain(rpt) && paging(rpt) &&
          static_cast<int64_t>(block_length(base, number)) > rpt->lines_left)
        return refuse(rpt, report_status::kBlockDoesNotFit);
      if (!print_line(rpt, base, line, previous)) return false;
    }
    previous = number;
  }
  uint32_t gap = base.last_line - previous;
  if (paging(rpt)) gap = static_cast<uint32_t>(std::clamp<int64_t>(rpt->lines_left, 0, gap));
  use_lines(rpt, gap);
  if (!write_advance(rpt, gap, "print - pm_write failed")) return false;
  rm_reset_buf(&base, true, false);
  return true;
}

bool rm_cleanup(rpt_blk* rpt, PrintHandOver* where) {
  pm_req* req = rpt->print_request;
  const ReportPrintSettings& s = rpt->print;
  req->mode = s.print_mode;
  req->disposition = s.disposition;
  req->copies = s.copies;
  req->notify = s.notify == '1';
  req->banner = s.banner == '1';
  req->print = s.print_flag == '1';
  std::copy(s.print_date.begin(), s.print_date.end(), req->print_date);
  std::copy(s.priority.begin(), s.priority.end(), req->priority);
  std::copy(s.form_format.begin(), s.form_format.end(), req->form_format);
  if (!pm_submit(req, where)) sys_err(kModule, __LINE__, "rm_cleanup - pm cleanup failed(0x%x)", req->error);
  // No process may reach the report once it is freed (a print view reads
  // its parent's report).
  for (ProcessControl* p : pcb_all())
    if (p->report == rpt) {
      p->report = nullptr;
      p->report_print = nullptr;
      p->report_level = 0;
    }
  forget_report(rpt);
  return true;
}

}  // namespace vorn
