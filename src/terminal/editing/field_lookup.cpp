#include "terminal/editing/field_lookup.h"

#include <algorithm>

#include "terminal/screen/attributes.h"
#include "terminal/screen/screen_image.h"

namespace vorn {

namespace {

FieldLookup g_lookup = cli_fld_extent;
uint8_t g_screen_field_changed = 0;

}  // namespace

FieldLookup tm_set_field_lookup(FieldLookup lookup) {
  FieldLookup old = g_lookup;
  g_lookup = lookup ? lookup : cli_fld_extent;
  return old;
}

bool tm_field_at(int32_t row, int32_t col, FieldExtent* out) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return false;
  FieldExtent field;
  if (!g_lookup(row, col, &field) || !field.text || !field.changed || field.length < 1) return false;
  // The editor writes the field and the row together: a field that claims
  // to reach past the row is cut at its end.
  field.length = std::min<int32_t>(field.length, kScreenCols - col + 1);
  *out = field;
  return true;
}

bool cli_fld_extent(int32_t row, int32_t col, FieldExtent* out) {
  const int r = std::clamp(row, 1, kScreenRows) - 1, c = std::clamp(col, 1, kScreenCols) - 1;
  ScreenImage& screen = tm_screen();
  int length = 0;
  while (c + length < kScreenCols && attr_is_input(screen.attr(r, c + length))) ++length;
  g_screen_field_changed = 0;
  out->text = &screen.ch(r, c);
  out->length = length;
  out->changed = &g_screen_field_changed;
  return true;
}

uint8_t cli_fld_changed() { return g_screen_field_changed; }

}  // namespace vorn
