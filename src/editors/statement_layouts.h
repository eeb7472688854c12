// How the 64-byte operand area of a statement is laid out and shown, verb
// by verb: the layout table and the tails of the display line.
//
// A layout entry names one field of the operand area: where it is stored
// (offset and stored length in the operand area), where it is shown
// (column relative to display column 16, shown length), how it is shown
// and read (the field type) and its flags. The entries of a verb form its
// group; 40 distinct groups cover the 92 verbs. Every group but the one of
// the comment verbs ends with a type-25 entry for the bytes no field shows.
//
// The stored offsets are the format of the operand area: the statement
// compiler, the bootstrap's statement fix-up and the PORT statement map
// read the same bytes, so they change only together with them.
//
// Field types:
//    1, 6, 14  text                     13  row/column number ("-" refused)
//    2  application id ("---": "0LA")   15  IN / EX
//    3  field name or constant          16  loop label: letters only
//    4, 5  appearance number            17  loop number
//    7  invocation type                 18  one digit 1-8, as a character
//    8, 24  a digit, as a byte value    19, 20  an area name
//    9  relation EQ ... EX              21  "L" or "S"
//    10 operator + - * / P M            22  digits between blanks
//    11 Y/N, stored "1"/"0"             23  "FROM" or "INTO"
//    12 a digit 0-9                     25  not shown, not edited
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vorn {

struct layout_entry {
  uint16_t offset;  // in the operand area
  uint16_t column;  // display column - 16
  uint16_t stored;  // bytes in the operand area
  uint16_t shown;   // display columns
  uint16_t type;    // field type (above)
  uint16_t flags;   // entry flags (below)
};

// Entry flags.
namespace layout_flag {
constexpr uint16_t kRequired = 0x1;        // the line is refused when this field is not validly filled
constexpr uint16_t kDefaultAppl = 0x2;     // insert default: the edited application / 1 / 2 / 0 by type
constexpr uint16_t kDefaultYes = 0x4;      // insert default of a Y/N field: "1"
constexpr uint16_t kDefaultNo = 0x8;       // insert default of a Y/N field: "0"
constexpr uint16_t kDefaultOne = 0x80;     // insert default of a digit field: 1
}  // namespace layout_flag

namespace field_type {
constexpr uint16_t kText = 1, kAppl = 2, kName = 3, kAppearance = 4, kAppearanceAt = 5, kText6 = 6,
                   kInvocation = 7, kDigitByte = 8, kRelation = 9, kOperator = 10, kYesNo = 11, kDigit = 12,
                   kRowColumn = 13, kFileName = 14, kInEx = 15, kLoopLabel = 16, kLoopNumber = 17,
                   kDigitChar = 18, kArea = 19, kAreaWide = 20, kLS = 21, kDigits = 22, kFromInto = 23,
                   kDigitByte24 = 24, kHidden = 25;
}

// The display line's columns (1-based).
constexpr int kCondColumn = 1;
constexpr int kCondLen = 5;
constexpr int kKeywordColumn = 7;
constexpr int kOperandColumn = 16;  // a field with layout column c starts at 16 + c
constexpr int kOperandShownLen = 64;
constexpr int kLineLen = 80;
constexpr int kOperandAreaLen = 64;

// The group of a verb code (0-91). A code outside the table has no group.
std::span<const layout_entry> se_layout_group(uint16_t verb);

// The layout number (1-40) of a verb, 0 for a code outside the table.
int se_layout_number(uint16_t verb);

// The tail of a verb: the text laid from column 16 before the fields.
// Empty for a verb without one.
std::string_view se_tail(uint16_t verb);

// The entries of a field operand found in a group: appearance at +0,
// application at +4, name at +7 of the operand. Index -1 when absent.
struct field_operand_entries {
  int appearance = -1;
  int appl = -1;
  int name = -1;
  bool present() const { return appl >= 0 && name >= 0; }
};
// The first (which = 0) or second (which = 1) field operand of a group.
field_operand_entries se_field_operand(std::span<const layout_entry> group, int which);

}  // namespace vorn
