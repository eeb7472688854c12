#include "runtime/report/buffer_merging.h"

#include <algorithm>
#include <vector>

#include "core/error_report.h"
#include "runtime/report/report_block.h"
#include "runtime/report/report_windows.h"

namespace vorn {

namespace {

constexpr const char* kModule = "RM.C";

// A source line moved into the target: written new, or laid over the
// target's line where the source's content reaches down to it.
void merge_line(const rpt_buf& source, const buf_line& from, rpt_buf& target, uint32_t start_column,
                uint32_t line) {
  auto [found, is_new] = target.line_record(line);
  buf_line& to = *found;
  if (is_new) {
    to.runs = from.runs;
    to.block_start = from.block_start;
    for (uint32_t c = 1; c <= source.width && start_column + c - 1 <= target.width; ++c)
      to.text[start_column + c - 2] = from.text[c - 1];
    return;
  }
  to.runs += from.runs;
  to.printed = 0;
  to.block_start = to.block_start && from.block_start ? 1 : 0;
  for (uint32_t c = 1; c <= source.width && start_column + c - 1 <= target.width; ++c)
    if (source.marks[c] >= from.line) to.text[start_column + c - 2] = from.text[c - 1];
}

// A run moved by the offsets; dropped when it starts beyond the target's
// width, cut when it ends beyond it.
void merge_run(const buf_chr& run, rpt_buf& target, uint32_t start_column, uint32_t line) {
  const uint32_t column = run.column + start_column - 1;
  if (column > target.width) return;
  buf_chr moved = run;
  moved.line = line;
  moved.column = static_cast<uint16_t>(column);
  moved.length = static_cast<uint16_t>(std::min<uint32_t>(run.length, target.width - column + 1));
  target.add_run(moved);
}

// The line a source line lands on: moved down by start_line - 1.
uint32_t moved_line(uint32_t line, uint32_t start_line) { return line + start_line - 1; }

// Merges every filled cell of one slot column of a flush, or leaves the
// slot to a later pass when the target already holds content there.
bool slot_free(const rpt_buf& target, uint32_t column, uint32_t width, uint32_t start_line) {
  return target.highest_mark(column, column + width - 1) < start_line;
}

// The line a level's content is merged at in the level below: under the
// parent's marks over the columns the level fills; pending lines go to the
// parent when it is empty, else below.
uint32_t start_in_parent(const rpt_buf& level, rpt_buf& parent) {
  uint32_t start = 0;
  if (!level.empty()) {
    const uint32_t columns = std::min(level.width, parent.width);
    for (uint32_t c = 1; c <= columns; ++c)
      if (level.marks[c]) start = std::max(start, parent.marks[c]);
  }
  if (parent.empty()) parent.pending += level.pending;
  else start += level.pending;
  return start;
}

void flush_matrix_windows(rpt_buf* buf) {
  for (auto& [id, w] : buf->windows)
    if (w.type == kWindowMatrix)
      while (!flush(buf, &w)) {
      }
}

}  // namespace

void merge_buf(rpt_buf* source, rpt_buf* target, uint32_t start_column, uint32_t start_line, bool delete_windows) {
  if (start_column == 0) return sys_err(kModule, __LINE__, "merge_buf() - invalid start_col");
  if (start_line == 0) start_line = 1;
  const uint32_t source_last = source->last_line;
  for (const buf_line& line : source->lines) {
    if (line.line > source_last) break;
    merge_line(*source, line, *target, start_column, moved_line(line.line, start_line));
  }
  for (const auto& [number, run] : source->chrs) merge_run(run, *target, start_column, moved_line(number, start_line));
  for (uint32_t c = 1; c <= source->width && start_column + c - 1 <= target->width; ++c)
    if (source->marks[c]) target->marks[start_column + c - 1] = moved_line(source_last, start_line);
  rm_reset_buf(source, true, delete_windows);
  if (source_last) target->last_line = std::max(target->last_line, moved_line(source_last, start_line));
}

bool empty(rpt_blk* rpt, uint16_t level, bool flush_level, bool pop) {
  rpt_buf* top = chain_top(rpt);
  if (!top || top->level < level) {
    rpt->status = report_status::kLevelAboveTop;
    return false;
  }
  rpt_buf* base = rpt->current_chain;
  for (rpt_buf* n = top; n->level > level;) {
    rpt_buf* parent = n->parent;
    std::vector<uint16_t> matrices;
    for (auto& [id, w] : n->windows)
      if (w.type == kWindowMatrix) matrices.push_back(id);
    for (uint16_t id : matrices) {
      if (pop) end_window(n, id);
      else
        while (!flush(n, &n->windows.at(id))) {
        }
    }
    const uint32_t start = start_in_parent(*n, *parent);
    merge_buf(n, parent, 1, start + 1, false);
    if (pop) {
      rm_reset_buf(n, true, true);
      base->parent = parent;
      parent->next = base;
      parent->spare = n;
    }
    n = parent;
  }
  if (flush_level)
    if (rpt_buf* l = chain_level(rpt, level)) flush_matrix_windows(l);
  return true;
}

bool flush(rpt_buf* target, rpt_wnd* w) {
  const int32_t down = std::max(w->cells_down, 1), across = std::max(w->cells_across, 1);
  const uint32_t cell_width = static_cast<uint32_t>(w->cell_width);
  auto& cells = w->cell_file;
  for (int32_t r = 1; r <= down; ++r) {
    auto first = cells.find(static_cast<uint16_t>(r));
    if (first == cells.end()) {
      cells.clear();
      w->cells_used = 0;
      return true;
    }
    rpt_buf* cell = first->second.get();
    uint32_t start = 1;
    if (!target->empty())
      start = 1 + (r == 1 ? target->highest_mark(1, cell->width) : target->highest_mark(1, cell_width * across));
    if (target->empty()) target->pending += cell->pending;
    else start += cell->pending;
    merge_buf(cell, target, 1, start, true);
    cells.erase(first);
    for (int32_t k = 2; k <= across; ++k) {
      auto next = cells.find(static_cast<uint16_t>(r + (k - 1) * down));
      const uint32_t column = 1 + (k - 1) * cell_width;
      if (next == cells.end() || !slot_free(*target, column, cell_width, start)) continue;
      merge_buf(next->second.get(), target, column, start, true);
      cells.erase(next);
    }
  }
  // The cells left (slots that were taken) are numbered again from 1.
  std::map<uint16_t, std::unique_ptr<rpt_buf>> left;
  uint16_t number = 0;
  for (auto& [n, cell] : cells) {
    cell->level = ++number;
    left.emplace(number, std::move(cell));
  }
  cells = std::move(left);
  w->cells_used = number;
  return number == 0;
}

}  // namespace vorn
