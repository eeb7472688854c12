// The image statements: AT FIELD (verb 5) and POSITION (56) test and move
// the cursor; the attribute verbs BLINK, BRIGHT, DIM, INVERSE, NO INPUT, NO
// ULINE, NORMAL, OK INPUT and ULINE, and BLANK and DISPLAY, change how an
// item is shown; DEFINE (25) and UNDEFINE (82) add and remove items while
// the process runs; CANCEL (14), ERROR (34), MESSAGE (45) and WARNING (83)
// send a text to the process's message file or cancel the process.
//
// Field operand of every verb but the message verbs (statement offsets):
//   88  u16 occurrence 1: a number, or two characters naming a field of
//       "0LA" that holds it
//   90  u16 its kind: 0 a number, 1 held in a field, 2 (or other) none
//   92  application (blanks: no field), 95 field name (22)
//   118 u16 occurrence 2 (within occurrence 1: the item's count), 120 its
//       kind
// The message verbs hold a 64-character text at 88; a text that starts
// with "TEMP" names the "0LA" work field whose value is sent.
//
// Where a verb has no meaning (its event point is not one of the image's),
// the statement is the no-operation 466 rather than an error.
#pragma once

#include <cstdint>

#include "compiler/instructions/instruction_alloc.h"

namespace vorn {

// The statement's error code of each verb.
constexpr uint32_t kMsgAtField = 100990;
constexpr uint32_t kMsgPosition = 101560;
constexpr uint32_t kMsgBlank = 101030;
constexpr uint32_t kMsgBlink = 101040;
constexpr uint32_t kMsgBright = 101050;
constexpr uint32_t kMsgDim = 101240;
constexpr uint32_t kMsgDisplay = 101250;
constexpr uint32_t kMsgInverse = 101400;
constexpr uint32_t kMsgNoInput = 101460;
constexpr uint32_t kMsgNoUline = 101480;
constexpr uint32_t kMsgNormal = 101450;
constexpr uint32_t kMsgOkInput = 101490;
constexpr uint32_t kMsgUline = 101810;
constexpr uint32_t kMsgDefine = 101220;
constexpr uint32_t kMsgUndefine = 101820;
constexpr uint32_t kMsgCancel = 101080;
constexpr uint32_t kMsgError = 101310;
constexpr uint32_t kMsgMessage = 101440;
constexpr uint32_t kMsgWarning = 101830;
// The cursor instruction of a form could not be placed.
constexpr uint32_t kMsgCursorNothing = 102770;
constexpr uint32_t kMsgCursorApplication = 102260;  // also: an application the process cannot use
constexpr uint32_t kMsgCursorField = 102970;

bool cmpl_position(sc& ctx);  // AT FIELD, POSITION
bool sc_attr_verbs(sc& ctx);  // the attribute verbs, BLANK and DISPLAY
bool cmpl_define(sc& ctx);    // DEFINE, UNDEFINE
bool cmpl_message(sc& ctx);   // CANCEL, ERROR, MESSAGE, WARNING

}  // namespace vorn
