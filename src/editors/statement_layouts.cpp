/*
 * Holds the fixed tables that map a statement verb to the fields of its operand area, with the
 * lookups over them. A verb code indexes kLayoutOfVerb, and the number found there, less one,
 * picks a span of entries in kLayouts. The words of the display line come from kTails and the
 * field columns from the layout, both counted from display column 16, so the two tables have to
 * agree. se_field_operand searches a group for the entries that together make one field operand.
 * The tables are static, so the returned spans and views stay valid for the whole run.
 */
#include "editors/statement_layouts.h"

#include <array>

#include "core/statement_verbs.h"

namespace vorn {

namespace {

using E = layout_entry;

// The 40 layouts. Each array is one group without its all-zero end entry.
constexpr E L1[] = {{0, 0, 64, 64, 1, 0}};
// Flags are sums of the layout_flag bits. The 11 on the Y/N field at column 55 is 0x1 + 0x2 + 0x8,
// a required field with the default "0"; a 7 is 0x1 + 0x2 + 0x4, with the default "1". Stored and
// shown lengths differ where a code stands for a word: the invocation type takes one byte but ten
// columns, the length of SUBPROCESS.
constexpr E L2[] = {{0, 0, 3, 3, 2, 2},   {3, 4, 30, 30, 6, 0}, {33, 37, 1, 10, 7, 3},
                    {34, 55, 1, 1, 11, 11}, {35, 63, 1, 1, 8, 3}, {36, 0, 28, 19, 25, 0}};
// Two field operands, at offsets 0 and 30. An appearance is stored in four bytes, a value and a
// kind of two bytes each, but shown in three columns. Entries run by stored offset and not by
// column: the first appearance leads the group although column 27 puts it to the right of its
// name.
constexpr E L3[] = {{0, 27, 4, 3, 4, 0},  {4, 0, 3, 3, 2, 3},   {7, 4, 23, 22, 3, 1}, {30, 61, 4, 3, 4, 0},
                    {34, 34, 3, 3, 2, 2}, {37, 38, 23, 22, 3, 0}, {60, 31, 1, 2, 9, 1}, {61, 0, 3, 6, 25, 0}};
// The 131 is 0x80 + 0x2 + 0x1: a required digit with the insert default 1.
constexpr E L4[] = {{0, 27, 4, 3, 4, 0},  {4, 0, 3, 3, 2, 3},     {7, 4, 23, 22, 3, 1},   {30, 61, 4, 3, 4, 0},
                    {34, 34, 3, 3, 2, 2}, {37, 38, 23, 22, 3, 0}, {60, 31, 1, 1, 12, 131}, {61, 0, 3, 6, 25, 0}};
// The type 5 number at offset 30 stands alone, without an application or name behind it. Its
// columns 48 to 50 fill the gap that the "(AT APPEARANCE #" tail leaves before the closing
// parenthesis.
constexpr E L5[] = {{0, 27, 4, 3, 4, 0}, {4, 0, 3, 3, 2, 2}, {7, 4, 23, 22, 3, 0}, {30, 48, 4, 3, 5, 0},
                    {34, 0, 30, 33, 25, 0}};
constexpr E L6[] = {{0, 0, 3, 3, 2, 3},   {3, 4, 8, 8, 14, 1},    {11, 13, 1, 2, 15, 1}, {12, 43, 4, 3, 4, 0},
                    {16, 16, 3, 3, 2, 2}, {19, 20, 23, 22, 3, 0}, {42, 0, 22, 23, 25, 0}};
constexpr E L7[] = {{0, 0, 4, 2, 16, 1},   {4, 5, 4, 3, 17, 1}, {8, 12, 4, 3, 17, 1}, {12, 22, 4, 3, 17, 3},
                    {16, 0, 48, 53, 25, 0}};
constexpr E L8[] = {{0, 0, 3, 3, 2, 3}, {3, 4, 8, 8, 14, 1}, {11, 19, 1, 1, 24, 3}, {12, 42, 23, 22, 3, 0},
                    {35, 0, 29, 30, 25, 0}};
constexpr E L9[] = {{0, 0, 4, 2, 16, 1}, {4, 5, 59, 59, 1, 1}, {63, 0, 1, 3, 25, 0}};
constexpr E L10[] = {{0, 27, 4, 3, 4, 0},   {4, 0, 3, 3, 2, 2},   {7, 4, 23, 22, 3, 0}, {30, 41, 1, 1, 11, 11},
                     {31, 49, 1, 1, 11, 11}, {32, 57, 1, 1, 8, 3}, {33, 0, 31, 33, 25, 0}};
constexpr E L11[] = {{0, 0, 3, 3, 2, 3}, {3, 4, 8, 8, 14, 1}, {11, 29, 1, 1, 11, 7}, {12, 0, 52, 52, 25, 0}};
constexpr E L12[] = {{0, 27, 4, 3, 4, 0},  {4, 0, 3, 3, 2, 3},     {7, 4, 23, 22, 3, 1}, {30, 61, 4, 3, 4, 0},
                     {34, 34, 3, 3, 2, 2}, {37, 38, 23, 22, 3, 1}, {60, 0, 4, 8, 25, 0}};
constexpr E L13[] = {{0, 27, 4, 3, 4, 0},  {4, 0, 3, 3, 2, 3},     {7, 4, 23, 22, 3, 1}, {30, 61, 4, 3, 4, 0},
                     {34, 34, 3, 3, 2, 3}, {37, 38, 23, 22, 3, 1}, {60, 0, 4, 8, 25, 0}};
constexpr E L14[] = {{0, 27, 4, 3, 4, 0},  {4, 0, 3, 3, 2, 3},     {7, 4, 23, 22, 3, 1},  {30, 61, 4, 3, 4, 0},
                     {34, 34, 3, 3, 2, 2}, {37, 38, 23, 22, 3, 1}, {60, 31, 1, 1, 10, 1}, {61, 0, 3, 7, 25, 0}};
constexpr E L15[] = {{0, 0, 3, 3, 2, 3}, {3, 4, 30, 30, 1, 1}, {33, 0, 31, 31, 25, 0}};
constexpr E L16[] = {{0, 0, 3, 3, 2, 3},   {3, 4, 8, 8, 14, 1}, {11, 21, 1, 1, 11, 7}, {12, 29, 1, 1, 8, 3},
                     {13, 0, 51, 51, 25, 0}};
constexpr E L17[] = {{0, 27, 4, 3, 4, 0},  {4, 0, 3, 3, 2, 3},     {7, 4, 23, 22, 3, 1},  {30, 61, 4, 3, 4, 0},
                     {34, 34, 3, 3, 2, 2}, {37, 38, 23, 22, 3, 1}, {60, 31, 1, 1, 18, 1}, {62, 0, 2, 7, 25, 0}};
constexpr E L18[] = {{0, 27, 4, 3, 4, 0}, {4, 0, 3, 3, 2, 3}, {7, 4, 23, 22, 3, 1}, {30, 48, 4, 3, 5, 0},
                     {34, 0, 30, 33, 25, 0}};
constexpr E L19[] = {{0, 0, 3, 3, 2, 3}, {3, 4, 8, 8, 14, 1}, {11, 0, 53, 53, 25, 0}};
constexpr E L20[] = {{0, 0, 64, 64, 25, 0}};
constexpr E L21[] = {{0, 0, 4, 2, 16, 1}, {4, 0, 60, 62, 25, 0}};
constexpr E L22[] = {{0, 0, 3, 3, 2, 0}, {3, 4, 30, 30, 1, 1}, {33, 0, 31, 31, 25, 0}};
constexpr E L23[] = {{0, 0, 30, 30, 1, 1}, {30, 0, 34, 34, 25, 0}};
constexpr E L24[] = {{0, 0, 3, 3, 2, 3}, {3, 4, 8, 8, 14, 1}, {11, 29, 1, 1, 8, 3}, {12, 0, 52, 52, 25, 0}};
constexpr E L25[] = {{0, 8, 1, 1, 11, 7}, {1, 0, 63, 63, 25, 0}};
constexpr E L26[] = {{0, 0, 30, 30, 1, 0}, {30, 0, 34, 34, 25, 0}};
constexpr E L27[] = {{0, 27, 4, 3, 4, 0},    {4, 0, 3, 3, 2, 2},      {7, 4, 23, 22, 3, 1},
                     {30, 31, 1, 14, 20, 1}, {31, 55, 1, 1, 11, 11}, {32, 0, 32, 21, 25, 0}};
constexpr E L28[] = {{0, 27, 4, 3, 4, 0},    {4, 0, 3, 3, 2, 3},     {7, 4, 23, 22, 3, 1}, {30, 34, 4, 3, 13, 1},
                     {34, 43, 4, 3, 13, 1}, {38, 55, 4, 3, 13, 1}, {42, 0, 22, 27, 25, 0}};
constexpr E L29[] = {{0, 0, 3, 3, 2, 3},   {3, 4, 8, 8, 14, 1},    {11, 19, 1, 1, 24, 3},
                     {12, 29, 1, 1, 8, 3}, {13, 42, 23, 22, 3, 0}, {36, 0, 28, 29, 25, 0}};
constexpr E L30[] = {{0, 27, 4, 3, 4, 0},    {4, 0, 3, 3, 2, 3},      {7, 4, 23, 22, 3, 1},
                     {30, 31, 1, 14, 20, 1}, {31, 55, 1, 1, 11, 11}, {32, 0, 32, 21, 25, 0}};
constexpr E L31[] = {{0, 27, 4, 3, 4, 0}, {4, 0, 3, 3, 2, 3}, {7, 4, 23, 22, 3, 1}, {30, 31, 1, 14, 19, 1},
                     {31, 0, 33, 23, 25, 0}};
constexpr E L32[] = {{0, 27, 4, 3, 4, 0}, {4, 0, 3, 3, 2, 0}, {7, 4, 23, 22, 3, 0}, {30, 0, 34, 36, 25, 0}};
constexpr E L33[] = {{0, 27, 4, 3, 4, 0},   {4, 0, 3, 3, 2, 2},   {7, 4, 23, 22, 3, 0}, {30, 49, 1, 1, 11, 11},
                     {31, 57, 1, 1, 8, 3}, {32, 0, 32, 34, 25, 0}};
constexpr E L34[] = {{0, 0, 3, 3, 2, 3}, {3, 4, 8, 8, 14, 1}, {11, 42, 23, 22, 3, 0}, {34, 0, 30, 31, 25, 0}};
constexpr E L35[] = {{0, 27, 4, 3, 4, 0},  {4, 0, 3, 3, 2, 3},     {7, 4, 23, 22, 3, 1}, {30, 61, 4, 3, 4, 0},
                     {34, 34, 3, 3, 2, 2}, {37, 38, 23, 22, 3, 0}, {60, 0, 4, 8, 25, 0}};
constexpr E L36[] = {{0, 27, 4, 3, 4, 0}, {4, 0, 3, 3, 2, 3}, {7, 4, 23, 22, 3, 1}, {30, 0, 34, 36, 25, 0}};
constexpr E L37[] = {{0, 27, 4, 3, 4, 0},  {4, 0, 3, 3, 2, 3},     {7, 4, 23, 22, 3, 1},  {30, 61, 4, 3, 4, 0},
                     {34, 34, 3, 3, 2, 2}, {37, 38, 23, 22, 3, 0}, {60, 31, 1, 1, 21, 3}, {61, 0, 3, 7, 25, 0}};
// The field operand starts at offset 16 here, with its application at 20 and its name at 23. Code
// that needs an operand therefore has to look for it with se_field_operand and cannot assume
// offset 0.
constexpr E L38[] = {{0, 9, 4, 3, 13, 1},  {4, 17, 4, 3, 13, 1},  {8, 21, 4, 4, 23, 1},
                     {12, 26, 4, 3, 13, 1}, {16, 61, 4, 3, 4, 0}, {20, 34, 3, 3, 2, 2},
                     {23, 38, 23, 22, 3, 0}, {46, 0, 5, 5, 22, 1},  {51, 0, 13, 18, 25, 0}};
constexpr E L39[] = {{0, 0, 30, 30, 1, 0},  {30, 61, 4, 3, 4, 0},  {34, 34, 3, 3, 2, 0},
                     {37, 38, 23, 22, 3, 0}, {60, 0, 4, 6, 25, 0}};
constexpr E L40[] = {{0, 0, 50, 50, 1, 0}, {0, 0, 14, 14, 25, 0}};

// The position is the layout number less one, so L1 stands at index 0. A new layout goes at the
// end, and the bound of 40 in every_layout_used has to grow with it, or the new one is left out of
// the check.
constexpr std::span<const E> kLayouts[] = {L1,  L2,  L3,  L4,  L5,  L6,  L7,  L8,  L9,  L10, L11, L12, L13, L14,
                                           L15, L16, L17, L18, L19, L20, L21, L22, L23, L24, L25, L26, L27, L28,
                                           L29, L30, L31, L32, L33, L34, L35, L36, L37, L38, L39, L40};

// Layout number (1-40) by verb code.
constexpr std::array<uint8_t, kVerbCount> kLayoutOfVerb = {
    1,  1,  2,  3,  4,  5,  6,  7,  8,  5,   // 0-9
    5,  5,  9,  10, 1,  11, 12, 13, 13, 13,  // 10-19
    14, 15, 16, 17, 17, 18, 19, 5,  5,  20,  // 20-29
    6,  21, 20, 19, 1,  20, 22, 23, 3,  24,  // 30-39
    2,  5,  23, 25, 2,  1,  5,  1,  5,  5,   // 40-49
    5,  16, 3,  2,  26, 27, 5,  28, 2,  29,  // 50-59
    29, 30, 31, 32, 24, 33, 13, 24, 34, 35,  // 60-69
    36, 37, 37, 38, 12, 31, 2,  39, 14, 1,   // 70-79
    20, 5,  18, 1,  24, 20, 40, 2,  2,  2,   // 80-89
    2,  2,                                   // 90-91
};

// Stops the build when a layout has lost its last verb, for example after that verb was moved to
// another number.
constexpr bool every_layout_used() {
  for (int l = 1; l <= 40; ++l) {
    bool used = false;
    for (uint8_t v : kLayoutOfVerb) used = used || v == l;
    if (!used) return false;
  }
  return true;
}
static_assert(every_layout_used());

// A field never reaches past the operand area or the display line.
constexpr bool entries_fit() {
  // Hidden entries are held to the stored bound alone, since their columns are not displayed. A
  // field may end exactly on the limit: the appearance at column 61 with 3 columns ends at 64 and
  // still fits. The parser counts on these bounds when it cuts fields out of the line.
  for (std::span<const E> g : kLayouts)
    for (const E& e : g)
      if (e.offset + e.stored > kOperandAreaLen || (e.type != field_type::kHidden && e.column + e.shown > kOperandShownLen))
        return false;
  return true;
}
static_assert(entries_fit());

// The list does not own its elements. Those in kTails live as long as the table because they are
// brace-initialized as part of it; a Tail filled by assigning a braced list would be left pointing
// at a dead array.
struct Tail {
  std::string_view text;
  std::initializer_list<uint16_t> verbs;
};

// Blanks are left where the fields go. For verb 7 the "=" stands at column 3, TO at 9 and STEP at
// 17, around the fields that L7 puts at 0, 5, 12 and 22. Moving a column in a layout therefore
// means moving the words in the tails of the verbs that use it.
const Tail kTails[] = {
    {"                                                  END?    FAIL", {2, 40, 44, 53, 58, 76, 87, 88, 89, 90, 91}},
    {"                               (AT APPEARANCE #    )", {5, 9, 10, 11, 25, 27, 28, 41, 46, 48, 49, 50, 56, 81, 82}},
    {"   =     TO      STEP", {7}},
    {"              HOLD                KEY IS  ", {8}},
    {"   =", {12}},
    {"                               RESIDENT?    END?    FAIL", {13}},
    {"              PHYSICAL? ", {15}},
    {"                               =", {16, 18, 66, 69, 74}},
    {"              SHARE?    FAIL", {22, 51}},
    {"                        FAIL", {39, 64, 67, 84}},
    {"SYSTEM?", {43}},
    {"                                                SHARE?", {55}},
    {"                               AT     ROWS     COLUMNS", {57}},
    {"              HOLD      FAIL      KEY IS  ", {59, 60}},
    {"                                                  FAIL", {61}},
    {"                                            END?    FAIL", {65}},
    {"                                  KEY IS  ", {68}},
    {"      AT     FOR              OF", {73}},
};

}  // namespace

// Verb 12 has layout number 9 and so gets L9. The subtraction needs table values from 1 to 40: a
// verb added to kVerbCount without a number in kLayoutOfVerb would read 0, as the rest of an array
// initializer is zero, and would index before the first layout.
std::span<const layout_entry> se_layout_group(uint16_t verb) {
  if (verb >= kVerbCount) return {};
  return kLayouts[kLayoutOfVerb[verb] - 1];
}

int se_layout_number(uint16_t verb) { return verb < kVerbCount ? kLayoutOfVerb[verb] : 0; }

// A code outside the table matches no list and ends in the empty view, so no range check is
// needed. A verb stands in one list at most, which makes the order of the tails free.
std::string_view se_tail(uint16_t verb) {
  for (const Tail& t : kTails)
    for (uint16_t v : t.verbs)
      if (v == verb) return t.text;
  return {};
}

// Takes an appearance entry as the possible start of an operand and looks for its partners at +4
// and +7. In L3 the entry at offset 0 gives indices {0, 1, 2}, and with which = 1 the entry at
// offset 30 gives {3, 4, 5}. When there is no such operand the indices are -1, so callers test
// present() before they index the group.
field_operand_entries se_field_operand(std::span<const layout_entry> group, int which) {
  // The type has to match as well as the offset. In L5 an entry does start at 34, four bytes after
  // the appearance at 30, but it is the hidden one.
  auto find = [&](uint16_t offset, uint16_t type) {
    for (size_t i = 0; i < group.size(); ++i)
      if (group[i].offset == offset && group[i].type == type) return static_cast<int>(i);
    return -1;
  };
  int seen = 0;
  for (size_t i = 0; i < group.size(); ++i) {
    const layout_entry& e = group[i];
    if (e.type != field_type::kAppearance && e.type != field_type::kAppearanceAt) continue;
    field_operand_entries f{static_cast<int>(i), find(e.offset + 4, field_type::kAppl),
                            find(e.offset + 7, field_type::kName)};
    // An appearance without partners is passed over before the count, so it does not use up a
    // value of which.
    if (!f.present()) continue;
    if (seen++ == which) return f;
  }
  return {};
}

}  // namespace vorn
