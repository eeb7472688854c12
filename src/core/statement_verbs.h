// The verbs of ILF statements: the code a STMT record stores at offset 84
// and the eight-character keyword that names it.
//
// This is the one table of verbs. The statement editor shows and reads the
// keywords, the process compiler picks a statement compiler by the code,
// and the PORT translation writes and reads the keywords; none of them
// keeps a list of its own. The codes are stored in every STMT record, so a
// verb never changes its number.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vorn {

// Codes of the verbs that other code names directly.
enum verb_code : uint16_t {
  kVerbComment = 0,     // "*"
  kVerbComment2 = 1,    // "**"
  kVerbAction = 2,
  kVerbAnd = 3,
  kVerbAppend = 4,
  kVerbAtField = 5,
  kVerbBegAt = 6,
  kVerbBegLoop = 7,
  kVerbBegRead = 8,
  kVerbBlank = 9,
  kVerbBlink = 10,
  kVerbBright = 11,
  kVerbCalc = 12,
  kVerbCall = 13,
  kVerbCancel = 14,
  kVerbClose = 15,
  kVerbCnvBin = 16,
  kVerbCnvText = 18,
  kVerbCompute = 20,
  kVerbCopy = 21,
  kVerbCreate = 22,
  kVerbDateAdd = 23,
  kVerbDateBtw = 24,
  kVerbDefine = 25,
  kVerbDelete = 26,
  kVerbDim = 27,
  kVerbDisplay = 28,
  kVerbEnd = 29,
  kVerbEndAt = 30,
  kVerbEndLoop = 31,
  kVerbEndProc = 32,
  kVerbEndRead = 33,
  kVerbError = 34,
  kVerbExit = 35,
  kVerbGosub = 36,
  kVerbGoto = 37,
  kVerbIf = 38,
  kVerbIfExist = 39,
  kVerbInput = 40,
  kVerbInverse = 41,
  kVerbLabel = 42,
  kVerbLogout = 43,
  kVerbMenu = 44,
  kVerbMessage = 45,
  kVerbNoInput = 46,
  kVerbNoUline = 48,
  kVerbNormal = 49,
  kVerbOkInput = 50,
  kVerbOpen = 51,
  kVerbOr = 52,
  kVerbOutput = 53,
  kVerbOverflow = 54,
  kVerbPass = 55,
  kVerbPosition = 56,
  kVerbPrint = 57,
  kVerbQuery = 58,
  kVerbRead = 59,
  kVerbReadNext = 60,
  kVerbReceive = 61,
  kVerbRestore = 62,
  kVerbReturn = 63,
  kVerbRewrite = 64,
  kVerbRun = 65,
  kVerbScan = 66,
  kVerbScratch = 67,
  kVerbSelect = 68,
  kVerbSet = 69,
  kVerbSetDate = 70,
  kVerbSetDay = 71,
  kVerbSetMonth = 72,
  kVerbSetTemp = 73,
  kVerbSetTot = 74,
  kVerbStore = 75,
  kVerbSubr = 76,
  kVerbTimeout = 77,
  kVerbTotal = 78,
  kVerbTrap = 80,
  kVerbUline = 81,
  kVerbUndefine = 82,
  kVerbWarning = 83,
  kVerbWrite = 84,
  kVerbDebug = 86,      // also the stamp line of an event point (statement number 0)
  kVerbUpdate = 87,
  kVerbJob = 88,
  kVerbInquiry = 89,
  kVerbStatus = 90,
  kVerbDisp = 91,
  kVerbNone = 92,       // a line without a verb: a new line, or a comment whose keyword is not known
};

constexpr uint16_t kVerbCount = 92;
constexpr size_t kVerbKeywordLen = 8;

// The keywords by code, each eight characters, blank-padded.
extern const std::array<std::string_view, kVerbCount> kVerbKeywords;

// The keyword of a code (eight characters), or eight blanks for a code
// outside the table.
std::string_view verb_keyword(uint16_t code);

// The code of an eight-character keyword (exact, blanks included), or
// kVerbNone when no verb has it.
uint16_t verb_code_of(std::string_view keyword8);

}  // namespace vorn
