// The debugger block of a process (dbg_blk): what the debugger keeps for one
// process while it is being debugged, made by dbg_init at the process's
// first stop and released at its end.
//
// The control and file half (this folder's debugger_control and
// debugger_file) fills the files, the TOC and trap tables and the current
// event point's trap indexes; the screen half keeps its surfaces, windows,
// work files, line table and the watch-display and inquiry state in a
// block of its own (DbgScreen), which the screen's build makes and
// dbg_cleanup frees.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "files/driver_interface/access_block.h"

namespace vorn {

struct DbgScreen;  // the screen half's state (made and freed by the screen)

// One trap record of the DBG file (compiled/debug_records.h) and the
// address of its statement's first instruction in the loaded code (null for
// a statement that produced no code).
struct DbgTrap {
  std::array<uint8_t, 12> record{};
  uint8_t* instruction = nullptr;

  uint32_t position() const;   // {u16 block, u16 offset}; 0 none
  uint32_t line() const;       // statement number x 100
  uint16_t event_point() const;
  uint8_t sequence() const;    // the group's TOC sequence number
};

// One TOC record of the DBG file: one group of statements.
struct DbgToc {
  std::array<uint8_t, 12> record{};

  uint8_t event_point() const;
  uint8_t sequence() const;
  uint16_t owner() const;
  uint32_t first_trap() const;  // indexes into the trap table, file order
  uint32_t last_trap() const;
};

struct dbg_blk {
  // Files: the STMT design file of the process's application and version,
  // and the element files (the process's application, and "0LA").
  arb* statements = nullptr;
  arb* elements = nullptr;
  arb* language_elements = nullptr;

  // The tables, as the DBG file holds them: the TOC records in file order
  // and the trap records in file order. The TOC records are found through
  // the 32-bit trap indexes a trap falls between (dbg_toc_of), never
  // through the one-byte sequence number, which wraps after 256 groups.
  std::vector<DbgToc> toc;
  std::vector<DbgTrap> traps;
  // The trap entries with an instruction, sorted by its address (entries
  // without one never match a search).
  std::vector<DbgTrap*> by_address;

  // The current event point's first and last trap index (-1: not found
  // yet); the screen sets them to the group it shows.
  int32_t first = -1;
  int32_t last = -1;

  // 1 while the error stop of a run-time error shows the screen, with the
  // error's message number.
  uint8_t error_mode = 0;
  uint32_t error_message = 0;
  // Pages the screen could not show in a row (a failed page build, a stop
  // no trap entry covers); the error stop gives up after a few.
  uint8_t failed_pages = 0;

  // True once dbg_init has prepared everything: a block left by a failed
  // preparation is never used for a stop.
  bool ready = false;

  DbgScreen* screen = nullptr;
};

// The TOC record of the group trap entry index belongs to: the record
// whose first and last trap indexes hold index. Null when none does.
const DbgToc* dbg_toc_of(const dbg_blk& blk, uint32_t index);

}  // namespace vorn
