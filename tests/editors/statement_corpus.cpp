/*
 * Pairs statements built field by field with the exact 80-column line each one is shown as, so
 * that tests can check display and parsing against the same list. A row gives a verb, a condition
 * and operand settings by byte offset, and build_statement turns them into a real statement. From
 * there line_of produces the display line, and parse_line goes the other way, from a line to a
 * statement with its error columns. The list is constant and shared, while the helpers make a new
 * statement block for each call.
 */
#include "statement_corpus.h"

#include <cstring>
#include <stdexcept>

#include "core/bytes.h"
#include "editors/display_line.h"
#include "editors/statement_layouts.h"
#include "editors/statement_parser.h"

namespace vorn::test {

// Builds in layers: a blank statement, then verb and condition, then blank numbers wherever the
// verb's layout has them, and last the row's own settings. A row therefore names only what differs
// from an empty statement of that verb.
dstmt build_statement(const GoldenStatement& g) {
  dstmt s = blank_statement();
  s.set_verb(g.verb);
  // Five blanks are appended so that five bytes can be copied from a condition of any length:
  // "TF-" is stored with two blanks after it, and an empty condition as five blanks.
  std::memcpy(s.cond(), (g.cond + "     ").data(), 5);
  // Layout entries of these types are stored as a number with an appearance kind. They start as
  // kNone because a plain zero is a value of its own: in L7 the zero start is shown as 000.
  for (const layout_entry& e : se_layout_group(g.verb))
    if (e.type == 4 || e.type == 5 || e.type == 13 || e.type == 16 || e.type == 17)
      put_num3(s.operands(), e.offset, {0, appearance_kind::kNone});
  uint8_t* op = s.operands();
  // Settings are applied in the order listed, after the defaults, so a row can replace a default
  // and a later setting wins over an earlier one at the same offset.
  for (const OperandSet& o : g.operands) {
    // Text is copied at its own length without padding: T(37, "SMITH") fills offsets 37 to 41 and
    // leaves the rest of the field as it was.
    switch (o.kind) {
      case OperandSet::text: std::memcpy(op + o.offset, o.str.data(), o.str.size()); break;
      case OperandSet::number:
        // The appearance kind decides how the number reads. With kind 0, -7 is shown as -07; with
        // kind 1 the two bytes are letters, as 18753 is 73 * 256 + 65, low byte A and high byte I,
        // shown as AI. Kind 2 is shown as blanks and kind 3 as ALL.
        put_num3(op, o.offset, {static_cast<int16_t>(o.value), static_cast<int16_t>(o.appearance_kind)});
        break;
      // One raw byte, whose meaning depends on the field. Yes and no are the characters 49 and 48,
      // shown as Y and N, while a FAIL value is the plain number: in L2, B(34, 49) is shown as
      // END? Y and B(35, 0) as FAIL 0.
      case OperandSet::byte: op[o.offset] = static_cast<uint8_t>(o.value); break;
    }
  }
  return s;
}

// Each row holds a name, the verb number, the condition, the operand settings and the expected
// line. The line must be exactly 80 characters, trailing blanks included. Rows that share a number
// cover variants of one layout: CNV FLT shows no equals sign, and CNV TEXT keeps a first
// appearance of zero as 000.
const std::vector<GoldenStatement>& golden_statements() {
  // Columns:     1   5 7      14 16                                                           80
  static const std::vector<GoldenStatement> all = {
    {"L1 comment", 0, "", {T(0, "THE ORDER TOTAL IS KEPT IN A WORK FIELD")},
     "      *        THE ORDER TOTAL IS KEPT IN A WORK FIELD                          "},
    {"L2 ACTION", 2, "T", {T(0, "DEM"), T(3, "CUSTOMER REPORT"), B(33, 2), B(34, 49), B(35, 0)},
     "T     ACTION   DEM CUSTOMER REPORT                  DETACHED     END? Y  FAIL 0 "},
    {"L3 IF with a constant", 38, "TF-", {N(0, 1, 0), T(4, "DEM"), T(7, "CUSTOMER NAME"), B(60, 1), N(30, 0, 2), T(37, "SMITH")},
     "TF-   IF       DEM CUSTOMER NAME          001 EQ     SMITH                      "},
    {"L3 OR with a field of 0LA, relation IN", 52, "", {N(0, 12, 0), T(4, "DEM"), T(7, "ORDER STATE"), B(60, 7), N(30, 0, 2), T(34, "0LA"), T(37, "MODE")},
     "      OR       DEM ORDER STATE            012 IN --- MODE                       "},
    {"L4 APPEND", 4, "", {N(0, 0, 2), T(4, "DEM"), T(7, "ADDRESS LINE"), B(60, 1), N(30, 0, 2), T(34, "DEM"), T(37, "CITY")},
     "      APPEND   DEM ADDRESS LINE               1  DEM CITY                       "},
    {"L5 AT FIELD", 5, "", {N(0, 2, 0), T(4, "DEM"), T(7, "ORDER LINE"), N(30, 3, 0)},
     "      AT FIELD DEM ORDER LINE             002 (AT APPEARANCE # 003)             "},
    {"L6 BEG AT", 6, "", {T(0, "DEM"), T(3, "ORDERS"), B(11, 8), N(12, 0, 2), T(16, "DEM"), T(19, "ORDER NUMBER")},
     "      BEG AT   DEM ORDERS   EX DEM ORDER NUMBER                                 "},
    {"L7 BEG LOOP, a zero start kept", 7, "", {N(0, 18753, 1), N(4, 0, 0), N(8, 10, 0), N(12, 2, 0)},
     "      BEG LOOP AI = 000 TO 010  STEP 002                                        "},
    {"L8 BEG READ", 8, "", {T(0, "DEM"), T(3, "CUSTOMER"), B(11, 1), T(12, "CUSTOMER NAME")},
     "      BEG READ DEM CUSTOMER  HOLD 1              KEY IS  CUSTOMER NAME          "},
    {"L9 CALC", 12, "", {N(0, 8258, 1), T(4, "TOTAL = PRICE * QUANTITY")},
     "      CALC     B  = TOTAL = PRICE * QUANTITY                                    "},
    {"L10 CALL a routine by name", 13, "", {N(0, 0, 2), T(7, "CUSTOMER LOOKUP"), B(30, 48), B(31, 49), B(32, 1)},
     "      CALL         CUSTOMER LOOKUP            RESIDENT? N  END? Y  FAIL 1       "},
    {"L11 CLOSE", 15, "", {T(0, "DEM"), T(3, "ORDERS"), B(11, 48)},
     "      CLOSE    DEM ORDERS    PHYSICAL?      N                                   "},
    {"L12 CNV BIN", 16, "", {N(0, 0, 2), T(4, "DEM"), T(7, "ORDER CODE"), N(30, 0, 2), T(34, "DEM"), T(37, "ORDER NUMBER")},
     "      CNV BIN  DEM ORDER CODE                 =  DEM ORDER NUMBER               "},
    {"L13 CNV FLT shows no =", 17, "", {N(0, 0, 2), T(4, "DEM"), T(7, "PRICE TEXT"), N(30, 0, 2), T(34, "DEM"), T(37, "PRICE")},
     "      CNV FLT  DEM PRICE TEXT                    DEM PRICE                      "},
    {"L13 CNV TEXT keeps a zero first appearance", 18, "", {N(0, 0, 0), T(4, "DEM"), T(7, "PRICE TEXT"), N(30, 0, 2), T(34, "DEM"), T(37, "PRICE")},
     "      CNV TEXT DEM PRICE TEXT             000 =  DEM PRICE                      "},
    {"L14 COMPUTE", 20, "", {N(0, 0, 2), T(4, "DEM"), T(7, "ORDER TOTAL"), N(30, 0, 2), T(34, "DEM"), T(37, "LINE AMOUNT"), B(60, 43)},
     "      COMPUTE  DEM ORDER TOTAL                +  DEM LINE AMOUNT                "},
    {"L15 COPY", 21, "", {T(0, "DEM"), T(3, "PRINT ADDRESS")},
     "      COPY     DEM PRINT ADDRESS                                                "},
    {"L16 CREATE", 22, "", {T(0, "DEM"), T(3, "ORDWORK"), B(11, 49), B(12, 2)},
     "      CREATE   DEM ORDWORK   SHARE? Y  FAIL 2                                   "},
    {"L17 DATE ADD", 23, "", {N(0, 0, 2), T(4, "DEM"), T(7, "DUE DATE"), N(30, 0, 2), T(34, "DEM"), T(37, "TERMS DAYS"), T(60, "3")},
     "      DATE ADD DEM DUE DATE                   3  DEM TERMS DAYS                 "},
    {"L18 DEFINE", 25, "", {N(0, -7, 0), T(4, "DEM"), T(7, "NOTE"), N(30, 0, 2)},
     "      DEFINE   DEM NOTE                   -07 (AT APPEARANCE #    )             "},
    {"L19 DELETE", 26, "", {T(0, "DEM"), T(3, "ORDERS")},
     "      DELETE   DEM ORDERS                                                       "},
    {"L20 END", 29, "", {},
     "      END                                                                       "},
    {"L21 END LOOP", 31, "", {N(0, 18753, 1)},
     "      END LOOP AI                                                               "},
    {"L22 GOSUB", 36, "", {T(0, "DEM"), T(3, "CHECK CREDIT")},
     "      GOSUB    DEM CHECK CREDIT                                                 "},
    {"L23 GOTO", 37, "", {T(0, "NEXT ORDER")},
     "      GOTO     NEXT ORDER                                                       "},
    {"L24 IF EXIST", 39, "", {T(0, "DEM"), T(3, "ORDERS"), B(11, 0)},
     "      IF EXIST DEM ORDERS              FAIL 0                                   "},
    {"L25 LOGOUT", 43, "", {B(0, 49)},
     "      LOGOUT   SYSTEM? Y                                                        "},
    {"L26 OVERFLOW", 54, "", {T(0, "PAGE FULL")},
     "      OVERFLOW PAGE FULL                                                        "},
    {"L27 PASS", 55, "", {N(0, 0, 2), T(4, "DEM"), T(7, "ORDERS"), B(30, 3), B(31, 48)},
     "      PASS     DEM ORDERS                     RECORD           SHARE? N         "},
    {"L28 PRINT", 57, "", {N(0, 0, 2), T(4, "DEM"), T(7, "INVOICE TEXT"), N(30, 5, 0), N(34, 10, 0), N(38, 40, 0)},
     "      PRINT    DEM INVOICE TEXT               AT 005 ROWS 010 COLUMNS 040       "},
    {"L29 READ", 59, "", {T(0, "DEM"), T(3, "CUSTOMER"), B(11, 2), B(12, 1), T(13, "CUSTOMER NUMBER")},
     "      READ     DEM CUSTOMER  HOLD 2    FAIL 1    KEY IS  CUSTOMER NUMBER        "},
    {"L30 RECEIVE", 61, "", {N(0, 0, 2), T(4, "DEM"), T(7, "ORDER NUMBER"), B(30, 1), B(31, 49)},
     "      RECEIVE  DEM ORDER NUMBER               FIELD              FAIL Y         "},
    {"L31 RESTORE", 62, "", {N(0, 0, 2), T(4, "DEM"), T(7, "ORDERS"), B(30, 6)},
     "      RESTORE  DEM ORDERS                     DEFAULT RECORD                    "},
    {"L32 RETURN", 63, "", {N(0, 0, 2), T(4, "DEM"), T(7, "CREDIT OK")},
     "      RETURN   DEM CREDIT OK                                                    "},
    {"L33 RUN", 65, "", {N(0, 0, 2), T(4, "DEM"), T(7, "REPORT COMMAND"), B(30, 48), B(31, 0)},
     "      RUN      DEM REPORT COMMAND                          END? N  FAIL 0       "},
    {"L34 SELECT", 68, "", {T(0, "DEM"), T(3, "ORDERS"), T(11, "ORDER DATE")},
     "      SELECT   DEM ORDERS                        KEY IS  ORDER DATE             "},
    {"L35 SET", 69, "", {N(0, 0, 2), T(4, "DEM"), T(7, "ORDER STATE"), N(30, 0, 2), T(37, "OPEN")},
     "      SET      DEM ORDER STATE                =      OPEN                       "},
    {"L36 SET DATE", 70, "", {N(0, 0, 2), T(4, "DEM"), T(7, "ORDER DATE")},
     "      SET DATE DEM ORDER DATE                                                   "},
    {"L37 SET DAY", 71, "", {N(0, 0, 2), T(4, "DEM"), T(7, "DAY NAME"), N(30, 0, 2), T(34, "DEM"), T(37, "ORDER DATE"), T(60, "L")},
     "      SET DAY  DEM DAY NAME                   L  DEM ORDER DATE                 "},
    {"L38 SET TEMP", 73, "", {N(0, 1, 0), N(4, 12, 0), T(8, "FROM"), N(12, 3, 0), N(16, 0, 2), T(20, "DEM"), T(23, "ORDER NOTE"), T(46, "  12 ")},
     "      SET TEMP   12  AT 001 FOR 012 FROM 003 OF  DEM ORDER NOTE                 "},
    {"L39 TIMEOUT", 77, "", {T(0, "WAIT FOR INPUT"), N(30, 1, 0), T(34, "DEM"), T(37, "WAIT SECONDS")},
     "      TIMEOUT  WAIT FOR INPUT                    DEM WAIT SECONDS           001 "},
    {"L40 DEBUG", 86, "", {T(0, "STAMP OF THE PROCESS")},
     "      DEBUG    STAMP OF THE PROCESS                                             "},
    {"SCAN shows =", 66, "", {N(0, 0, 2), T(4, "DEM"), T(7, "SCAN RESULT"), N(30, 0, 2), T(34, "DEM"), T(37, "CUSTOMER NAME")},
     "      SCAN     DEM SCAN RESULT                =  DEM CUSTOMER NAME              "},
    {"ALL appearances", 69, "", {N(0, 0, 3), T(4, "DEM"), T(7, "LINE AMOUNT"), N(30, 0, 2), T(37, "0")},
     "      SET      DEM LINE AMOUNT            ALL =      0                          "},
  };
  // The list is built on the first call and lives until the program ends, so references to it or
  // to its rows stay valid for the callers.
  return all;
}

// Finds a row by the start of its name, and the first match in list order wins. "L1" gives the
// comment row although L10 to L19 begin the same way, and "L13" gives CNV FLT; CNV TEXT needs the
// longer "L13 CNV T". Keep this in mind when adding or moving rows.
const GoldenStatement& golden(const std::string& prefix) {
  for (const GoldenStatement& g : golden_statements())
    if (g.name.rfind(prefix, 0) == 0) return g;
  // There is no row to refer to, so a mistyped name throws and names the prefix instead of
  // comparing against a wrong statement.
  throw std::invalid_argument("no golden statement " + prefix);
}

// Takes the statement by value, so the caller's copy stays as it was whatever the display code
// does with it. No dictionary is set in the block, unlike in parse_line.
std::string line_of(dstmt s, bool bold) {
  se_blk blk;
  blk.bold = bold;
  se_gen_stmt(blk, s, 0, false);
  // The length is given explicitly: the line is a fixed 80-column field, and its trailing blanks
  // count in the comparison.
  return std::string(blk.line, 80);
}

// The caller chooses bold, dictionary and application, while the version is fixed at 01. The
// column fields of the result start from the defaults of Parsed and are passed on for the parser
// to fill.
Parsed parse_line(const std::string& line, se_blk_options options) {
  se_blk blk;
  blk.bold = options.bold;
  blk.dict = options.dict;
  // Exactly three bytes are copied, so the application in the options must have at least three
  // characters, padded with blanks if its id is shorter.
  std::memcpy(blk.appl, options.appl, 3);
  std::memcpy(blk.ver, "01", 2);
  // The whole buffer is blanked before the copy, so a line may be given without its trailing
  // blanks; anything past column 80 is dropped.
  std::memset(blk.line, ' ', sizeof blk.line);
  std::memcpy(blk.line, line.data(), std::min<size_t>(line.size(), 80));
  Parsed p;
  p.stmt = blank_statement();
  p.ok = se_degen_stmt(blk, p.stmt, &p.error_col, &p.appl_col);
  return p;
}

}  // namespace vorn::test
