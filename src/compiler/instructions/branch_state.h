// What the statement compiler keeps of the branches, labels and loops of
// the code it is compiling (one per compile context, inside `sc`).
//
// The compiled code never holds addresses: while a branch, a label's
// reference or a loop's exit waits for its target, its 4-byte target field
// in the code holds 0 and the position of that field waits in one of these
// side lists. When the target is known it is written into every waiting
// field as a code position {u16 block, u16 offset}. Code blocks stay in the
// code file for the whole compile, so a field's position stays valid.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <vector>

#include "compiled/instruction_set.h"
#include "core/design_records.h"

namespace vorn {

// A target that stays undefined: all ones.
constexpr CodePosition kUndefinedTarget{0xFFFF, 0xFFFF};

// A branch (80 or 82) placed before a statement whose target lies ahead.
struct PendingBranch {
  CodePosition at;     // where the 12-byte branch instruction lies
  uint16_t mask = 0;   // the condition mask it was placed for
  bool conditional = false;  // 80 (jump unless the mask matches); else 82
};

// One label name of the group being compiled.
struct LabelNode {
  std::vector<CodePosition> references;  // target fields that name the label
  CodePosition position = kUndefinedTarget;  // where it stands; all ones: not defined
  uint8_t kind = 0;  // 1: last named by a GOSUB (a possible library subroutine)
  char application[3] = {' ', ' ', ' '};
  char name[30] = {};
  std::array<uint8_t, kStmt.size> statement{};  // the statement that created the node
  bool defined() const { return !(position == kUndefinedTarget); }
};

// One loop letter of one counter kind: the exit-target fields of its open
// BEG LOOP instructions and the BEG LOOP statement that opened it.
struct LoopSlot {
  std::vector<CodePosition> exits;
  std::array<uint8_t, kStmt.size> statement{};
  bool open() const { return !exits.empty(); }
};

// The BEG READ loops of one file waiting for its END READ: the exit fields
// of their loop heads and the BEG READ statement that opened the first.
struct ReadLoopNode {
  char application[3] = {};
  char file[8] = {};
  std::vector<CodePosition> exits;
  std::array<uint8_t, kStmt.size> statement{};
};

struct BranchState {
  // Most recent last: the head of the list is back().
  std::vector<PendingBranch> pending;
  std::list<LabelNode> labels;
  std::list<LabelNode> pending_definitions;
  // Loop letters A-Z: [0] packed counters, [1] binary counters.
  std::array<std::array<LoopSlot, 26>, 2> loops;
  // BEG READ loops waiting for an END READ, by file, oldest first: kept for
  // the whole process compile, across event points and owners.
  std::list<ReadLoopNode> read_loops;
  // The last test naming its two binary fields (518, 524): a statement branch
  // placed right after it is run by it (fused_instructions.h).
  CodePosition field_test = kNoPosition;
  // COPY statements being compiled, and the serial numbers of the library
  // records given so far.
  uint32_t copy_depth = 0;
  uint32_t library_counter = 0;
};

}  // namespace vorn
