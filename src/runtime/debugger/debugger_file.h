// The DBG file of a compiled process and the debugger's trap table.
//
// DBG file (stored, binding): a disk file of directory kind 4 ("Dbg") of
// the process's application and version, named like its EM file from the
// name stamp (compiler/loader/em_file.h), keyless variable-length records:
//   header, 16 bytes  {u32 name stamp day, u32 name stamp time,
//                      u32 TOC count, u32 trap count}
//   TOC records, 12 bytes each, as many as the header says
//   trap records, 12 bytes each, as many as the header says
// (compiled/debug_records.h). It is written when the compiled process is
// saved, or by the first preparation of a compiled process that was never
// kept.
//
// A file is checked before it is used. One whose header holds another name
// stamp or a count of 0 belongs to no compile of this process: the
// debugger stays off for it. A damaged one is refused and rebuilt: the
// debugger stays off for the process in this run, and its EM file is
// removed, so that the next run compiles the process afresh and writes a
// new DBG file. Damaged: the counts promise more records than the file
// holds, a TOC record's sequence number is not below the TOC count, a TOC
// record's trap indexes lie outside the trap records or run backwards, or
// a trap record names a code block beyond the code, an offset of 2017 or
// more or one that is not a multiple of 4.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/process_blocks.h"
#include "runtime/debugger/debugger_block.h"

namespace vorn {

// The DBG file's contents, as read.
struct DbgFileContents {
  uint32_t stamp_day = 0;
  uint32_t stamp_time = 0;
  std::vector<DbgToc> toc;
  std::vector<DbgTrap> traps;  // instruction addresses not resolved
};

// What reading a DBG file found.
enum class DbgRead {
  ok,
  missing,  // no file, or it cannot be opened
  foreign,  // another compile's name stamp, or a count of 0: not this process's
  damaged,  // records missing or pointing outside the tables or the code
};

// Reads and checks the DBG file of the compiled process em against its name
// stamp and its code, with the reason of a refusal in why (nothing is
// reported).
DbgRead dbg_read_file(const EM& em, DbgFileContents& out, std::string& why);

// Prepares the process for the debugger: makes the debugger block, writes
// the DBG file of a never-kept compile, reads and checks it, marks the
// statement starts in the code, sorts the trap table, builds the screen and
// opens the element files. True when the debugger can stop in the current
// event point. A block whose preparation failed is released at once.
bool dbg_init(pcb* process);

// Finds the current event point's first and last trap entries and marks
// the last statement that has code; false when the event point has no
// statements.
bool dbg_ep_traps(pcb* process);

// The trap entry whose statement starts exactly at address (by bisection
// of the sorted entries), with its file-order index; null when none.
DbgTrap* dbg_find_trap(dbg_blk& blk, const uint8_t* address, int32_t& index);
// The entry of the nearest statement that starts before address, looking
// back into the code block before the one that holds address but no
// further; null when none.
DbgTrap* dbg_find_prev_trap(const EM& em, dbg_blk& blk, const uint8_t* address, int32_t& index);
// Orders two trap entries by their instruction's address.
bool dbg_trap_sort_cmp(const DbgTrap* a, const DbgTrap* b);

}  // namespace vorn
