/*
 * Keeps a level's lines in a sorted vector and its runs in a multimap, and links levels into
 * rings. Emptying a level for the next page moves its records and nodes to spare lists, from which
 * insert and add_run take them back before allocating; rm_push_buf reuses whole levels in the same
 * way. A pointer to a buf_line stays good while other lines are added, but once the level is
 * emptied the record may come back as another line.
 */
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

BufferLines::Records::const_iterator BufferLines::lower_bound(uint32_t n) const {
  return std::lower_bound(lines_.cbegin(), lines_.cend(), n,
                          [](const std::unique_ptr<buf_line>& line, uint32_t number) { return line->line < number; });
}

BufferLines::const_iterator BufferLines::upper_bound(uint32_t n) const {
  return const_iterator(std::upper_bound(
      lines_.cbegin(), lines_.cend(), n,
      [](uint32_t number, const std::unique_ptr<buf_line>& line) { return number < line->line; }));
}

buf_line* BufferLines::lookup(uint32_t n) const {
  // Writing downwards asks for the last line or a new one below it.
  if (lines_.empty() || lines_.back()->line < n) return nullptr;
  if (lines_.back()->line == n) return lines_.back().get();
  auto at = lower_bound(n);
  return (*at)->line == n ? at->get() : nullptr;
}

buf_line& BufferLines::insert(uint32_t n) {
  std::unique_ptr<buf_line> record;
  if (spare_.empty()) {
    record = std::make_unique<buf_line>();
  } else {
    record = std::move(spare_.back());
    spare_.pop_back();
  }
  buf_line& line = *record;
  // A spare still holds the values of its former line, so each field is reset by hand; a field
  // added to buf_line needs its reset here too.
  line.line = n;
  line.runs = 0;
  line.printed = 0;
  line.block_start = 0;
  line.text.clear();
  if (lines_.empty() || lines_.back()->line < n)
    lines_.push_back(std::move(record));
  else
    lines_.insert(lower_bound(n), std::move(record));
  return line;
}

void BufferLines::drop() {
  for (std::unique_ptr<buf_line>& line : lines_) spare_.push_back(std::move(line));
  lines_.clear();
}

void BufferLines::clear() {
  lines_.clear();
  spare_.clear();
}

rpt_buf::LineFound rpt_buf::line_record(uint32_t n) {
  if (buf_line* found = lines.find(n)) return {found, false};
  buf_line& line = lines.insert(n);
  line.text.assign(width, ' ');  // a spare's within the capacity it already has
  return {&line, true};
}

void rpt_buf::add_run(const buf_chr& run) {
  if (spare_chrs_.empty()) {
    chrs.emplace(run.line, run);
    return;
  }
  auto node = std::move(spare_chrs_.back());
  spare_chrs_.pop_back();
  // The key can be changed only while the node is outside the map, and insert places the node by
  // it, so it is set first.
  node.key() = run.line;
  node.mapped() = run;
  chrs.insert(std::move(node));  // after the runs of the same line
}

void rpt_buf::drop_content() {
  lines.drop();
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
    // Only the ring links are set; the spare's own level and parent are left as they stand. With
    // base 0 and spare 1, next and parent of 0 become 1, and next of 1 becomes 0.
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
  // spare is set at the push already, so it is also non-null below an open level. Only on the top
  // does it mean a level free for reuse.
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
  // This part runs without del as well: the lines and runs then remain, although empty() is true
  // and the marks are 0.
  buf->last_line = 0;
  buf->pending = 0;
  std::fill(buf->marks.begin(), buf->marks.end(), 0);
}

void rm_free_buf(rpt_buf* buf) {
  buf->lines.clear();
  buf->chrs.clear();
  buf->windows.clear();
  buf->marks.clear();
  // With marks emptied, width 0 is what keeps mark and highest_mark from indexing into them.
  buf->width = 0;
  buf->last_line = 0;
  buf->pending = 0;
}

}  // namespace vorn
