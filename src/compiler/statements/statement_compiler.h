// The statement compiler: turns the ILF statements of one owner (the
// process, a frame, an image, an item or a child) into instructions.
//
// Statements are STMT records read in key order from the statement file the
// caller positioned (sc::stmt_file, the current record in sc::stmt). The
// statements of one event point form a group: same bytes 0-30, 32-37,
// 40-43 and 44. For each group the compiler records where its code starts
// in the entry table (indexed by the event-point byte), compiles each
// statement through the verb table, inserts the branches that changes of
// the condition columns ask for, appends the END instruction, and writes a
// table-of-contents record for the group and a trap record per statement
// (compiled/debug_records.h); groups of event point 'R' get neither.
//
// A statement whose compile fails gets a compile-error record
// (context/compile_errors.h); compiling goes on with the next statement, so
// one pass reports every faulty statement, and sc_cmpl answers false.
//
// The stamp line of an event point (verb 86, statement number 0, written
// by the statement editor) is passed by.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "compiler/context/compile_context.h"
#include "compiler/context/compile_errors.h"
#include "compiler/instructions/instruction_alloc.h"

namespace vorn {

// Compile errors raised by the driver.
constexpr uint32_t kMsgEndNotEmitted = 101260;   // the END of an event point could not be emitted
constexpr uint32_t kMsgLoopNotClosed = 100910;   // a BEG LOOP without its END LOOP

// A verb's compile function: compiles the statement in ctx.stmt and answers
// true, or reports through sc_error and answers false.
using VerbCompiler = bool (*)(sc& ctx);

// The compile function of a verb code; a code outside the table gets the
// one that reports kMsgNotCompilable.
VerbCompiler verb_compiler(uint16_t code);

// Whether this build compiles the verb (its compile function is not the
// one that reports kMsgNotCompilable).
bool verb_built(uint16_t code);

// Compiles a statement the compiler made itself, as the driver compiles a
// statement of the group (a change of its condition columns first), through
// `compile`; the statement in ctx.stmt is kept. No trap record is written.
bool sc_cmpl_generated(sc& ctx, const std::array<uint8_t, kStmt.size>& stmt, VerbCompiler compile);

// Reads the first statement of key prefix (prefix_length bytes of the STMT
// key) into ctx.stmt; false when there is none.
bool sc_read_first(sc& ctx, const uint8_t* prefix, uint16_t prefix_length);

// Compiles every group from the current statement to the end of the
// statement file's records. nested: the copied statements of a COPY
// (exactly one group, entry table left alone). True when no statement
// failed.
bool sc_cmpl(sc& ctx, bool nested);

// Compiles one group; true when another group follows (never when nested).
bool cmpl_ep(sc& ctx, bool nested);

// Records compile error `message` against the statement being compiled.
void sc_error(sc& ctx, uint32_t message);
// sc_error, then false: the answer of a compile function that refuses.
inline bool sc_refuse(sc& ctx, uint32_t message) {
  sc_error(ctx, message);
  return false;
}

// "*" and "**": nothing emitted; the current condition becomes "?????".
bool cmpl_comment(sc& ctx);

// The 10-bit mask of five condition columns (column 1 in bits 8-9): 01 for
// "T"/"1", 10 for "F"/"0", 11 for anything else.
uint16_t sc_cond_mask(const char cols[5]);
// The width test instructions store their result at: 2 x (5 - i), i the
// first blank column (10 when column 1 is blank, 0 when none is).
uint8_t sc_cond_width(const char cols[5]);

// The 50-character stamp text of an event point's stamp line: three runs of
// 16 hexadecimal digits with one digit between them, from two words of the
// PROCESS record and a byte the editor gives. Nothing reads it back.
std::string sc_stamp(uint32_t word1, uint32_t word2, uint8_t byte);

}  // namespace vorn
