// Condition branches and labels of the statement compiler.
//
// Every statement carries five condition columns. The compiler emits a
// branch only where the columns change from one statement to the next:
//   80  jump to the target unless the condition word matches the mask
//   82  jump to the target always (the mask is that of the statements it
//       jumps away from)
// Both are 12 bytes: target at 4, mask at 8. A branch whose target lies
// ahead waits on the pending list (instructions/branch_state.h) until the
// compiler reaches a statement where control may go on.
//
// Masks: two bits per column, column 1 highest; 01 true, 10 false, 11 not
// tested. A is contained in B when (A | B) == B: every state of the five
// levels that satisfies A satisfies B. 1023 tests nothing.
//
// Labels: LABEL defines one, GOTO, GOSUB, OVERFLOW and TIMEOUT name one.
// A definition waits until the next statement that code may reach, and
// stands at that statement's first instruction (or at the test emitted for
// its new columns, so a jump to the label tests them again). At the end of
// each group every label is bound, reported as undefined, or, when only a
// GOSUB names it, filled in with generated code that copies in the library
// subroutine of that name:
//   END; LABEL name; mark 468; COPY name; RETURN
// behind the group's END.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/instructions/branch_state.h"
#include "compiler/instructions/instruction_alloc.h"

namespace vorn {

constexpr uint16_t kMaskNothingTested = 1023;
constexpr uint32_t kMsgUndefinedLabel = 100940;
constexpr uint32_t kMsgLibrarySubroutine = 101350;  // the GOSUB's generated library code failed
// Line numbers of the generated statements start after this one.
constexpr uint32_t kGeneratedLineBase = 500000;

// How sc_fix_branches was reached.
enum class BranchKind : uint8_t { none = 0, unconditional = 1, conditional = 2 };

constexpr bool mask_contained(uint16_t a, uint16_t b) { return (a | b) == b; }
// P with each column P leaves open (11) taken from N.
uint16_t sc_mask_merge(uint16_t p, uint16_t n);
// The mask of five columns; sets the context's condition width to theirs.
uint16_t sc_parse_cond(sc& ctx, const char cols[5]);

// A change of the current condition to cols: at most one branch, and the
// pending branches resolved. The caller then makes cols the current
// condition. False when a branch could not be placed (reported).
bool bld_branch(sc& ctx, const char cols[5]);
// Resolves pending branches against the new mask n; at is the branch just
// emitted (kNoPosition for none). False when a branch could not be placed.
bool sc_fix_branches(sc& ctx, uint16_t n, CodePosition at, BranchKind kind);
// Binds the pending label definitions to at (kNoPosition: the current
// position, written back).
bool sc_flush_labels(sc& ctx, CodePosition& at);

// The label named name (30 characters; the application is not compared),
// made when missing and create is set (application blank when null); null
// when there is none.
LabelNode* ib_label_ref(sc& ctx, const char* application, std::string_view name30, bool create);
// LABEL: false when the name is defined already in the group.
bool ib_label_def(sc& ctx, std::string_view name30);
// An instruction naming a label: its target field (at field_at) waits on
// the label's references; gosub marks the label as a possible library
// subroutine of application.
void ib_label_use(sc& ctx, const char* application, std::string_view name30, CodePosition field_at, bool gosub);
// The end-of-group label pass; false when a label could not be resolved
// (reported).
bool sc_cmpl_ext_labels(sc& ctx);

// Writes a code position into the 4-byte target field at field_at.
void sc_put_target(sc& ctx, CodePosition field_at, CodePosition target);
// The field of operand `operand` of the instruction placed at `at`.
CodePosition field_of(CodePosition at, uint16_t operand_offset);

}  // namespace vorn
