// Token constants of statements: stored as the token number in decimal,
// shown and edited as the token's text.
//
// A constant is a token constant when the statement's second operand is a
// constant (blank application id) and the first operand's element is a
// number (type 5) with a token group.
#pragma once

#include "editors/statement_record.h"

namespace vorn {

class StatementDictionary;

namespace token_direction {
constexpr int kToText = 1;    // on load: number to text
constexpr int kToNumber = 2;  // on save: text to number
}  // namespace token_direction

// Converts the token constant of a statement in the direction given;
// statements without one are left alone. Stored values the other direction
// could not give back are kept as they are: a number whose token is gone
// stays a number (and a number typed where a text is read back stays too),
// a negative number other than -1 stays negative. False, with an internal
// error reported, when an element or token read failed for another reason
// than not found, or a text names no token and is no number: the statement
// is then left as it was.
bool se_xlate_token(dstmt& stmt, StatementDictionary& dict, int direction);

}  // namespace vorn
