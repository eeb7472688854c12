// The system values of the image statements that a process keeps: where
// AT FIELD found the cursor and where POSITION moves it.
#pragma once

#include <cstdint>

namespace vorn {

struct CursorPlace {
  int32_t row = 0, column = 0;  // row 0: on no item
};

// The process's system values of the image statements: the occurrence of
// the item AT FIELD found the cursor on and that item's count within it
// (0, 0: none; DEFINE puts its item number in the first), and the row and
// column POSITION moves the cursor to.
struct ImageValues {
  uint16_t cursor_occurrence[2] = {};
  CursorPlace target;
};

}  // namespace vorn
