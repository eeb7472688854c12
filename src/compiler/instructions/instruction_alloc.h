// Placing instructions into the code blocks of the process being compiled.
//
// sc_inst_alloc is the one allocator every instruction builder goes
// through. It keeps the fit rule of compiled/code_blocks.h: an instruction is placed
// at the used offset of the current block when its size rounded up to 4
// plus the used bytes stays below 2017; otherwise a continuation
// instruction closes the current block, a new block is added to the code
// file and the instruction goes to its offset 0.
//
// The current block is the code file's own record (read in locate mode), so
// what a builder writes is in the code file at once; the rest of a new block
// and of a placed instruction is zero (a fill the format leaves open).
#pragma once

#include <array>
#include <cstdint>

#include "compiled/instruction_set.h"
#include "compiler/instructions/branch_state.h"
#include "core/design_records.h"
#include "files/driver_interface/access_block.h"

namespace vorn {

struct pc;

// Entries of the event-point table: one per value of a statement's
// event-point byte below 120.
constexpr size_t kEventPointSlots = 120;

// The statement compiler's context (one per process compile, inside the
// process compile context `pc`): the code blocks, the statement being
// compiled and the state of the group being compiled. The builders of every
// statement family take it first.
struct sc {
  // The code blocks.
  arb* code_file = nullptr;
  uint16_t block = 0;  // current block number, from 1; 0 before sc_code_start
  uint16_t used = 0;   // bytes used in the current block
  uint8_t* block_mem = nullptr;
  // The compiler's current code position {current block, used}.
  CodePosition position() const { return {block, used}; }

  // The statement being compiled: its message number (each compile function
  // stores its own before it reports; kMsgGenerated for statements the
  // compiler made), the statement file positioned on it, and its record.
  uint32_t message = 0;
  arb* stmt_file = nullptr;
  std::array<uint8_t, kStmt.size> stmt{};
  bool have_stmt = false;  // stmt holds a record of the statement file

  // Code position of each event point's group; block 65535 for none.
  std::array<CodePosition, kEventPointSlots> entries{};
  // Where the target field of the last null-shortcut instruction lies, for
  // the field statements to fill.
  CodePosition null_target{};

  // Conditions: the columns of the statements being compiled, their width,
  // and the prefix given to copied statements.
  char cond[5] = {' ', ' ', ' ', ' ', ' '};
  uint8_t cond_width = 10;
  char base_cond[5] = {' ', ' ', ' ', ' ', ' '};

  pc* process = nullptr;  // the process compile this context belongs to
  uint32_t flags = 0;     // kScUsesAlternateImage
  bool failed = false;    // a statement of this compile failed
  // The table-of-contents record of the group being compiled
  // (compiled/debug_records.h); toc_open is false for a group without one.
  std::array<uint8_t, 12> toc{};
  bool toc_open = false;
  uint8_t toc_sequence = 0;
  // The innermost COPY being compiled, set by the COPY compile: its library
  // record ("LI"; null outside a COPY) and the COPY statement's event point.
  const uint8_t* copy_library = nullptr;
  uint8_t copy_event_point = 0;
  // Branches waiting for their targets, labels, open loops and the COPY
  // nesting (branch_state.h).
  BranchState branches;
};

// sc::flags bit 0: the code of event point 21 or 25 refers to the system
// field "ALTERNATE IMAGE NUMBER".
constexpr uint32_t kScUsesAlternateImage = 0x1;
// The message number of a statement the compiler generated itself.
constexpr uint32_t kMsgGenerated = 48879;

// Creates the code file (fd_work2024) at level, kept open, with its first
// block. False, with an internal error reported, when it cannot.
bool sc_code_start(sc& ctx, uint32_t level);

// Places one instruction of size bytes and answers the address of its first
// byte (its placed bytes zero); sets *at, when given, to the position it was
// placed at. Null, with an internal error of module "SC", when the size
// cannot be placed or a new block cannot be written or read back.
uint8_t* sc_inst_alloc(uint16_t size, CodePosition* at, sc& ctx);

// Takes back the instructions placed from `from` on (their bytes zeroed),
// so that others go in their place. Only within the current block; false,
// nothing changed, for a position outside it. The caller knows that no
// target field, label or branch names a position taken back.
bool sc_inst_take_back(sc& ctx, CodePosition from);

// The placed bytes at a code position of ctx's code file, for a builder
// that fills a target once the code it names is placed; null (an internal
// error) for a position the code file does not hold.
uint8_t* sc_code_at(sc& ctx, CodePosition at);

// Places an instruction of the table and encodes it.
template <typename Inst>
bool sc_emit(sc& ctx, const Inst& inst, CodePosition* at = nullptr) {
  uint8_t* p = sc_inst_alloc(encoded_size(inst), at, ctx);
  if (!p) return false;
  encode(p, inst);
  return true;
}

// Operand registers 1 to 4 of the interpreter's register block. A register
// number of 0 or above 5 is an internal error ("bad register number"); 5
// passes that check, but no instruction is made for it: both answer false.
bool sc_check_register(uint8_t reg, const char* module, int line);

}  // namespace vorn
