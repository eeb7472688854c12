// The statement page of the debugger screen: the line table of the
// event-point group being shown, the page of it in the statement window,
// and the header line above it.
//
// The statements of a group are the STMT records of the process whose
// event-point prefix is the group's (process type and name, the frame,
// image or child its TOC record's owner number names, the event point);
// each trap entry of the group is one line, found by its statement number.
// A statement whose record is missing shows "?" characters.
#pragma once

#include <cstdint>
#include <string>

#include "core/event_points.h"
#include "editors/statement_record.h"
#include "interpreter/register_block.h"
#include "runtime/debugger/debugger_screen_state.h"
#include "runtime/process/process_control.h"

namespace vorn {

// The STMT record of a trap entry's statement; false when it has none.
bool dbg_read_statement(const ProcessControl& p, dbg_blk& blk, int32_t trap, dstmt& out);

// Makes the group of TOC record toc the one shown: a new line table when it
// differs from the one in the table.
void dbg_take_group(dbg_blk& blk, const DbgToc& toc);

// The line of the table that holds a trap entry (the table's size when none).
size_t dbg_line_of(const DbgScreen& s, int32_t trap);

// The first line of a page that shows the current line: back from it over
// at most half a page (page size / 2 - 1 lines), not past the group's first
// statement nor past a statement numbered 100.
size_t dbg_page_start(const dbg_blk& blk, const DbgScreen& s);

// Moves the page to start at line first, keeping the last page full.
void dbg_set_page(DbgScreen& s, size_t first);

// Builds the texts of the page's lines that have none yet, sets the line
// flags and writes the statement window. False when the window cannot be
// written (reported).
bool dbg_write_page(const ProcessControl& p, dbg_blk& blk);

// The header line: condition flags, process, frame.image.key of the
// current statement, process type and event point.
std::string dbg_header_line(const ProcessControl& p, const ii_blk& iblk, dbg_blk& blk, uint16_t event_point);
bool dbg_write_header(const ProcessControl& p, const ii_blk& iblk, dbg_blk& blk, uint16_t event_point);

// The process type number 1-12 whose language text equals a 6-character
// type text; 0 when none does.
uint8_t dbg_process_type_of(std::string_view text);

}  // namespace vorn
