// Characteristics: runs of display attributes over the text of a window's
// regions, kept in the window's characteristic file. Runs of one region row
// never overlap; a column without a run has attribute 0.
//
// Run record (40 bytes, little-endian), key 1 region, row, column
// ascending, key 2 the same descending, both unique:
//   0 u32 region id    4 i32 row    8 i32 first column   12 i32 row again
//  16 i32 last column 20 i32 width 24 u32 attribute word 28 u8 colour class
//  32 u32 item id (0: none)  36 u32 unused
//
// What callers hand in is the 36-byte chr record of kWindowChr.
#pragma once

#include <cstdint>
#include <vector>

#include "core/record_layout.h"
#include "files/driver_interface/access_block.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

inline constexpr FieldLayout kWindowChrFields[] = {
    {"unused", 0, 4, FieldKind::uint_le},     {"row", 4, 4, FieldKind::int_le},
    {"column", 8, 4, FieldKind::int_le},      {"rows", 12, 4, FieldKind::int_le},
    {"columns", 16, 4, FieldKind::int_le},    {"attribute", 20, 4, FieldKind::uint_le},
    {"colour", 24, 4, FieldKind::uint_le},    {"item_row", 28, 4, FieldKind::int_le},
    {"item_column", 32, 4, FieldKind::int_le},
};
inline constexpr RecordLayout kWindowChr{"CHR", 36, kWindowChrFields};
static_assert(kWindowChr.valid());

constexpr uint16_t kRunRecordLength = 40;

struct CharRun {
  uint32_t region = 0;
  int32_t row = 0, first = 0, last = 0;
  uint32_t attribute = 0;
  uint8_t colour = 0;
  uint32_t item = 0;  // id of the item the run belongs to, 0 for none
  bool operator==(const CharRun&) const = default;
};

// A characteristic as a caller gives it.
struct Chr {
  int32_t row = 0, column = 0, rows = 0, columns = 0;
  uint32_t attribute = 0;
  uint8_t colour = 0;
  int32_t item_row = 0, item_column = 0;
};
Chr decode_chr(const uint8_t record[36]);
void encode_chr(const Chr& chr, uint8_t record[36]);

// The runs of one row of a region, by first column.
std::vector<CharRun> wm_row_runs(wnd* window, const reg* region, int32_t row);

// Applies {rows x columns at row, column} of the current region: where a
// run was, its attribute becomes (old AND NOT mask) OR (attribute AND mask)
// and it takes a non-zero colour and a given item; where none was, a new run
// has the attribute as given and the colour (1 for 0). Runs reaching across
// an edge are split there; touching runs left with equal values are joined.
bool wm_upd_chr(wnd* window, const Chr* chr, uint32_t mask);

// Applies a run request {region, row, first, last, attribute, colour, item}
// over rows request.row..last_row of the region as wm_upd_chr does; a
// request outside the region sets status 100020 or 100030 and changes
// nothing.
void upd_tchr(wnd* window, reg* region, CharRun request, int32_t last_row, uint32_t mask);
// Replaces the runs of one region row (old as read) by now and marks the row
// for drawing when they differ.
bool replace_row_runs(wnd* window, reg* region, int32_t row, const std::vector<CharRun>& old,
                      const std::vector<CharRun>& now);

// Window manager internals: applies every chr of a caller's file to the
// current region, and deletes a region's runs.
void apply_chr_file(wnd* window, arb* chr_file);
void delete_region_runs(wnd* window, uint32_t region_id);

}  // namespace vorn
