// Which field lies under a screen cell: the field editor's one question to
// whoever owns the fields.
//
// The answer is where the field's value holds the character of that cell,
// how many cells are left from there to the field's end, and the field's
// changed flag, which the editor sets when the user types into it. The
// window manager answers from its items once it is started (it installs its
// look-up); until then, and on the thin client, the screen's own fields
// answer: a field is a run of input cells in a row and its value is the
// character plane itself.
#pragma once

#include <cstdint>

namespace vorn {

struct FieldExtent {
  uint8_t* text = nullptr;     // the value's character at the cell
  int32_t length = 0;          // cells from the cell to the field's end
  uint8_t* changed = nullptr;  // set to 1 when the user types
};

// A look-up by screen position (row and column from 1); false when no field
// is known there.
using FieldLookup = bool (*)(int32_t row, int32_t col, FieldExtent* out);

// Installs a look-up; null puts back the screen's own. Returns the old one.
FieldLookup tm_set_field_lookup(FieldLookup lookup);

// Asks the installed look-up. A field is only answered with a value and at
// least one cell, and never reaches past the row's end.
bool tm_field_at(int32_t row, int32_t col, FieldExtent* out);

// The screen's own fields: the cell's place in the character plane, the
// input cells (attribute AND 3 = 3) from it rightwards within the row (0
// when it is not one), and one changed flag for all fields, cleared by each
// call. True.
bool cli_fld_extent(int32_t row, int32_t col, FieldExtent* out);

// That shared flag: 1 when something was typed since the last look-up.
uint8_t cli_fld_changed();

}  // namespace vorn
