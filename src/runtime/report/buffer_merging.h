// Moving the content of one report buffer level into another: a level into
// the level below it (empty), any level into another at a place
// (merge_buf), a matrix window's cells into the window's level (flush).
#pragma once

#include <cstdint>

#include "runtime/report/report_buffers.h"

namespace vorn {

// Copies source's lines, attribute runs and column marks into target,
// moved right by start_column - 1 and down by start_line - 1 and cut at the
// target's width, then resets source (its windows too with
// delete_windows). In a line the target already holds, a source column is
// copied only where the source's content reaches down to that line; the
// target's other columns stay. A start column of 0 is an internal error
// ("merge_buf() - invalid start_col") and nothing is merged.
void merge_buf(rpt_buf* source, rpt_buf* target, uint32_t start_column, uint32_t start_line, bool delete_windows);

// Merges every level above level of the current chain into the level below
// it, from the top down, so that their content ends in level level. With
// pop the merged levels leave the chain (each stays its parent's spare);
// with flush the matrix windows of level itself are flushed too. False with
// status 200800 when the chain's top is below level.
bool empty(rpt_blk* rpt, uint16_t level, bool flush, bool pop);

// Merges a matrix window's filled cells into target, a row of cells at a
// time: cell n lies in cell row ((n - 1) mod down) + 1 and cell column
// ((n - 1) div down) + 1. The cells left are numbered again from 1. True
// when the window holds no more cells.
bool flush(rpt_buf* target, rpt_wnd* window);

}  // namespace vorn
