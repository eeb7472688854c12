#include "runtime/report/report_buffers.h"

#include <algorithm>

#include "core/error_report.h"
#include "runtime/report/report_block.h"

namespace vorn {

namespace {

constexpr const char* kModule = "RM.C";

}  // namespace

uint32_t rpt_buf::highest_mark(uint32_t from, uint32_t to) const {
  uint32_t highest = 0;
  for (uint32_t c = std::max<uint32_t>(from, 1); c <= to && c <= width; ++c) highest = std::max(highest, marks[c]);
  return highest;
}

buf_line rpt_buf::blank_line(uint32_t line) const {
  buf_line l;
  l.line = line;
  l.text.assign(width, ' ');
  return l;
}

rpt_buf::LineFound rpt_buf::line_record(uint32_t n) {
  auto at = lines.lower_bound(n);
  if (at != lines.end() && at->first == n) return {&at->second, false};
  if (spare_lines_.empty()) return {&lines.emplace_hint(at, n, blank_line(n))->second, true};
  auto node = std::move(spare_lines_.back());
  spare_lines_.pop_back();
  node.key() = n;
  buf_line& line = node.mapped();
  line.line = n;
  line.runs = 0;
  line.printed = 0;
  line.block_start = 0;
  line.text.assign(width, ' ');  // within the capacity the record already has
  return {&lines.insert(at, std::move(node))->second, true};
}

void rpt_buf::add_run(const buf_chr& run) {
  if (spare_chrs_.empty()) {
    chrs.emplace(run.line, run);
    return;
  }
  auto node = std::move(spare_chrs_.back());
  spare_chrs_.pop_back();
  node.key() = run.line;
  node.mapped() = run;
  chrs.insert(std::move(node));  // after the runs of the same line
}

void rpt_buf::drop_content() {
  while (!lines.empty()) spare_lines_.push_back(lines.extract(lines.begin()));
  while (!chrs.empty()) spare_chrs_.push_back(chrs.extract(chrs.begin()));
}

std::unique_ptr<rpt_buf> new_level(uint16_t width) {
  auto buf = std::make_unique<rpt_buf>();
  buf->width = width;
  buf->marks.assign(static_cast<size_t>(width) + 1, 0);
  return buf;
}

rpt_buf* chain_top(rpt_blk* rpt) { return rpt && rpt->current_chain ? rpt->current_chain->parent : nullptr; }

rpt_buf* chain_level(rpt_blk* rpt, uint16_t level) {
  rpt_buf* base = rpt ? rpt->current_chain : nullptr;
  if (!base) return nullptr;
  rpt_buf* buf = base;
  do {
    if (buf->level == level) return buf;
    buf = buf->next;
  } while (buf != base);
  return nullptr;
}

bool rm_push_buf(rpt_blk* rpt) {
  rpt_buf* base = rpt->current_chain;
  rpt_buf* top = chain_top(rpt);
  if (top && top->spare) {
    // A popped level comes back as it was left (reset when it was popped).
    rpt_buf* spare = top->spare;
    top->next = spare;
    base->parent = spare;
    spare->next = base;
    return true;
  }
  rpt->levels.push_back(new_level(rpt->width));
  rpt_buf* buf = rpt->levels.back().get();
  if (!base) {
    buf->level = 0;
    buf->parent = buf->next = buf;
    rpt->current_chain = buf;
    return true;
  }
  buf->level = static_cast<uint16_t>(top->level + 1);
  buf->parent = top;
  buf->next = base;
  top->next = top->spare = buf;
  base->parent = buf;
  return true;
}

void rm_reset_buf(rpt_buf* buf, bool del, bool del_windows) {
  if (del_windows && !del) return sys_err(kModule, __LINE__, "rm_reset_buf - invalid parameters");
  if (del) buf->drop_content();
  if (del_windows) {
    buf->windows.clear();
    buf->next_window_id = 1;
  }
  buf->last_line = 0;
  buf->pending = 0;
  std::fill(buf->marks.begin(), buf->marks.end(), 0);
}

void rm_free_buf(rpt_buf* buf) {
  buf->lines.clear();
  buf->chrs.clear();
  buf->windows.clear();
  buf->marks.clear();
  buf->width = 0;
  buf->last_line = 0;
  buf->pending = 0;
}

}  // namespace vorn
