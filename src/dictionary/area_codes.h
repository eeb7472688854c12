// Area codes: the unique number of every data area a compiled process can
// name (a file's record area and control area, a work field).
//
// An area code is class x 1000000 + area number; 0 means none. The class
// comes from a row and a column byte of the object through the table below;
// area numbers of a class are handed out from BITMAP pages of 400 numbers:
// number n lies on page (n - 1) / 400 + 1, in byte ((n - 1) mod 400) / 8 as
// bit ((n - 1) mod 400) mod 8, bit 0 the lowest; a set bit means taken. Page
// 1 of a class also keeps the highest number handed out in the class.
//
//   row \ column   0   1   2   3   4
//        0         0   0   0   0   0
//        1         1   2   3   4   0
//        2         5   6   7   8   0
//        3         9  10  11  12   0
//
// A row or column outside the table (a damaged or hostile design record)
// gives class 0, the table's own "no class".
#pragma once

#include <cstdint>

namespace vorn {

struct dd_ctx;

constexpr uint32_t kAreaClassFactor = 1000000;
constexpr uint32_t kBitmapNumbersPerPage = 400;
constexpr uint32_t kBitmapBytesUsed = 50;

// Code kinds: who asks.
enum AreaCodeKind : int {
  kAreaControl = 1,        // control area, class capped at 2
  kAreaControlOwn = 2,     // control area of its own class, capped at 2
  kAreaRecord = 3,         // record area of a file
  kAreaWorkField = 4,      // a work field
};

uint32_t area_class(int row, int column);

// Where area number n (from 1) lies.
struct BitmapSlot {
  uint32_t page;  // from 1
  uint32_t byte;  // 0 to 49
  uint8_t bit;    // 0 to 7
};
BitmapSlot bitmap_slot(uint32_t number);
uint32_t bitmap_number(uint32_t page, uint32_t byte, uint8_t bit);

// Keeps *number when it is not 0 and not above the class's highest;
// otherwise hands out the lowest free number of the class. False after an
// internal error.
bool dd_bitmap(dd_ctx& ctx, uint32_t* number, uint32_t area_class);

// Gives the number of a code back to its class: its bit is cleared.
bool give_back_area(dd_ctx& ctx, uint32_t code);

// Gives an object its area code, keeping the one it has while its class is
// unchanged and no other object uses it. name is the work field's
// 22-character name, or null for the file of the request; identity (8
// bytes, or null) is the work field's: its own element under an old name
// is no other object.
bool proc_ano(dd_ctx& ctx, uint32_t* code, int row, int column, int kind, const uint8_t* name,
              const uint8_t* identity = nullptr);

}  // namespace vorn
