// The standard texts of a language: the messages 580-1350 of its MESSAGE
// file that the language selection copies into `ctl` or that other modules
// show in fixed places (status line, debugger, action log).
//
// Each text is laid out as `count` elements of `width` characters. A text of
// one element may be shorter than its width (it is blank-padded); a text of
// several elements is a row of columns, element i starting at i * width, and
// every element must begin in its own first column: "MONDAY    TUESDAY   ..."
// for the weekday names, never "MONDAY TUESDAY". The seed data is checked
// against this table, and the language selection reads it to lay the texts
// into `ctl`.
#pragma once

#include <cstdint>

namespace vorn {

struct StandardText {
  uint32_t msg_no;
  uint16_t width;  // of one element
  uint16_t count;  // elements
  constexpr uint32_t span() const { return uint32_t{width} * count; }
};

inline constexpr StandardText kStandardTexts[] = {
    {580, 3, 1},    // "AND"
    {590, 3, 1},    // "OR"
    {630, 2, 1},    // "DR"
    {640, 2, 1},    // "CR"
    {670, 1, 4},    // yes/no characters: lower and upper yes, lower and upper no
    {680, 2, 7},    // comparison operators EQ GE GT LE LT NE IN
    {690, 2, 8},    // date element letters, century down to hundredths
    {700, 3, 1},    // Julian-day letters
    {710, 2, 2},    // AM and PM
    {720, 3, 8},    // weekday abbreviations: the group's word, then Monday to Sunday
    {730, 10, 8},   // weekday names, the same order
    {740, 3, 13},   // month abbreviations: the group's word, then January to December
    {750, 10, 13},  // month names, the same order
    {760, 60, 1},   // default date mask (neutral form)
    {770, 30, 1},   // status-line and message labels
    {780, 30, 1},
    {790, 30, 1},
    {800, 30, 1},
    {810, 30, 1},
    {820, 30, 1},
    {880, 30, 1},
    {890, 30, 1},
    {900, 30, 1},
    {910, 30, 1},   // keyboard modes: keymap records are keyed by these two
    {920, 30, 1},
    {930, 30, 1},   // process-type names, types 1 to 6
    {940, 30, 1},
    {950, 30, 1},
    {960, 30, 1},
    {970, 30, 1},
    {980, 30, 1},
    {1030, 18, 1},  // event-point names (debugger)
    {1040, 18, 1},
    {1050, 18, 1},
    {1060, 18, 1},
    {1070, 18, 1},
    {1080, 18, 1},
    {1090, 18, 1},
    {1100, 18, 1},
    {1110, 18, 1},
    {1120, 18, 1},
    {1130, 18, 1},
    {1140, 18, 1},
    {1150, 18, 1},
    {1160, 18, 1},
    {1170, 18, 1},
    {1180, 18, 1},
    {1190, 18, 1},
    {1200, 18, 1},
    {1210, 18, 1},
    {1220, 18, 1},
    {1230, 18, 1},
    {1240, 18, 1},
    {1250, 18, 1},
    {1260, 18, 1},  // action-log phase texts
    {1270, 18, 1},
    {1280, 18, 1},
    {1300, 60, 1},  // progress window's default text
    {1310, 30, 1},  // process-type names, types 7 to 10 and 12
    {1320, 30, 1},
    {1330, 30, 1},
    {1340, 30, 1},
    {1350, 30, 1},
};

// The entry of a standard text, or null for another number.
constexpr const StandardText* find_standard_text(uint32_t msg_no) {
  for (const StandardText& t : kStandardTexts)
    if (t.msg_no == msg_no) return &t;
  return nullptr;
}

}  // namespace vorn
