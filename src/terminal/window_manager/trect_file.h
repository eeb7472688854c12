// The trect file: the last composition of the screen, one record per piece
// of the screen that one window (or a surface's background) shows. It is a
// memory work file of the window manager that lives for the whole run.
//
// Record (56 bytes, little-endian):
//   0  u32 hidden under (always 0)
//   4  u32 owner: id of the window shown, 0 for a surface background
//   8  i32 top   12 i32 left   16 i32 bottom   20 i32 right
//      the piece in the coordinates of the owning surface
//  24  i32 rows  28 i32 columns
//  32  u8  changed: the area must be cleared and drawn again
//  36  u8  kind: 4 front surface (or none), 5 back surface, 7 status surface
//  40  i32 screen top   44 i32 screen left   48 i32 screen bottom
//  52  i32 screen right
// One key, unique: screen bottom, screen right (4-byte binary, ascending).
// The pieces partition the screen, so no two share a bottom-right cell.
#pragma once

#include <cstdint>
#include <vector>

#include "files/driver_interface/access_block.h"

namespace vorn {

constexpr uint16_t kTrectRecordLength = 56;

// Which surface a piece comes from.
constexpr uint8_t kPieceFront = 4;
constexpr uint8_t kPieceBack = 5;
constexpr uint8_t kPieceStatus = 7;

struct ScreenPiece {
  uint32_t owner = 0;
  int32_t top = 1, left = 1, bottom = 1, right = 1;  // surface coordinates
  bool changed = false;
  uint8_t kind = kPieceFront;
  int32_t screen_top = 1, screen_left = 1, screen_bottom = 1, screen_right = 1;

  int32_t rows() const { return bottom - top + 1; }
  int32_t columns() const { return right - left + 1; }
  // Surface position to screen position.
  int32_t row_offset() const { return screen_top - top; }
  int32_t column_offset() const { return screen_left - left; }
  bool operator==(const ScreenPiece&) const = default;
};

void encode_trect(const ScreenPiece& piece, uint8_t out[kTrectRecordLength]);
ScreenPiece decode_trect(const uint8_t in[kTrectRecordLength]);

// Creates the trect file at level; null (reported) when it cannot be made.
arb* trect_create(uint32_t level);
bool trect_write(arb* file, const ScreenPiece& piece);
// Rewrites the piece with the same screen bottom and right.
bool trect_rewrite(arb* file, const ScreenPiece& piece);
bool trect_delete_all(arb* file);
// Every piece in key order (by screen bottom, then screen right).
std::vector<ScreenPiece> trect_all(arb* file);
// The piece showing a screen position; false when none does.
bool trect_find(arb* file, int32_t row, int32_t col, ScreenPiece* out);

}  // namespace vorn
