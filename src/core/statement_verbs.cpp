/*
 * Translates between a verb's number and its keyword through one table in which the position is
 * the number: CALC stands at index 12 and kVerbCalc is 12. Inserting or removing an entry would
 * renumber every verb behind it.
 */
#include "core/statement_verbs.h"

namespace vorn {

const std::array<std::string_view, kVerbCount> kVerbKeywords = {
    "*       ", "**      ", "ACTION  ", "AND     ", "APPEND  ", "AT FIELD", "BEG AT  ", "BEG LOOP", "BEG READ",
    "BLANK   ", "BLINK   ", "BRIGHT  ", "CALC    ", "CALL    ", "CANCEL  ", "CLOSE   ", "CNV BIN ", "CNV FLT ",
    "CNV TEXT", "CNV ZONE", "COMPUTE ", "COPY    ", "CREATE  ", "DATE ADD", "DATE BTW", "DEFINE  ", "DELETE  ",
    "DIM     ", "DISPLAY ", "END     ", "END AT  ", "END LOOP", "END PROC", "END READ", "ERROR   ", "EXIT    ",
    "GOSUB   ", "GOTO    ", "IF      ", "IF EXIST", "INPUT   ", "INVERSE ", "LABEL   ", "LOGOUT  ", "MENU    ",
    "MESSAGE ", "NO INPUT", "NO TRACE", "NO ULINE", "NORMAL  ", "OK INPUT", "OPEN    ", "OR      ", "OUTPUT  ",
    "OVERFLOW", "PASS    ", "POSITION", "PRINT   ", "QUERY   ", "READ    ", "READNEXT", "RECEIVE ", "RESTORE ",
    "RETURN  ", "REWRITE ", "RUN     ", "SCAN    ", "SCRATCH ", "SELECT  ", "SET     ", "SET DATE", "SET DAY ",
    "SET MNTH", "SET TEMP", "SET TOT ", "STORE   ", "SUBR    ", "TIMEOUT ", "TOTAL   ", "TRACE   ", "TRAP    ",
    "ULINE   ", "UNDEFINE", "WARNING ", "WRITE   ", "FREE ALL", "DEBUG   ", "UPDATE  ", "JOB     ", "INQUIRY ",
    "STATUS  ", "DISP    ",
};

// kVerbNone is 92, one past the last entry, so it gives blanks too.
std::string_view verb_keyword(uint16_t code) {
  return code < kVerbCount ? kVerbKeywords[code] : std::string_view("        ");
}

// Unpadded "CALC" fails the length check. Eight blanks match no entry, so they lead back to
// kVerbNone.
uint16_t verb_code_of(std::string_view keyword8) {
  if (keyword8.size() != kVerbKeywordLen) return kVerbNone;
  for (uint16_t code = 0; code < kVerbCount; ++code)
    if (kVerbKeywords[code] == keyword8) return code;
  return kVerbNone;
}

}  // namespace vorn
