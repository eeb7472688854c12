// The rect file of a surface: a memory work file that partitions the
// surface's whole plane into rectangles (pieces).
//
// Record (36 bytes, little-endian):
//   0  u32 hidden under: id of the window covering the piece, 0 when visible
//   4  u32 owner: id of the window whose piece it is, 0 for the background
//   8  i32 top row        12 i32 left column
//  16  i32 bottom row     20 i32 right column
//  24  i32 rows           28 i32 columns
//  32  u8  changed: the piece must be drawn again
// Keys (4-byte binary segments, ascending):
//   kRectByOwner        owner, top, left (unique)
//   kRectByHiddenTop    hidden under, top, left (duplicates)
//   kRectByHiddenBottom hidden under, bottom, right (duplicates)
// Windows are named by their 32-bit ids, never by address, so the key
// order is the same from run to run.
//
// Invariants: the visible pieces partition the plane from (1, 1) to
// (kPlaneEnd, kPlaneEnd) in horizontal bands; every window's own pieces cover exactly
// its rectangle; a hidden piece lies inside the window it is hidden under.
#pragma once

#include <cstdint>
#include <vector>

#include "files/driver_interface/access_block.h"

namespace vorn {

constexpr int32_t kPlaneEnd = 2147483647;
constexpr uint16_t kRectRecordLength = 36;
constexpr uint8_t kRectByOwner = 1;
constexpr uint8_t kRectByHiddenTop = 2;
constexpr uint8_t kRectByHiddenBottom = 3;

struct RectPiece {
  uint32_t hidden_under = 0;
  uint32_t owner = 0;
  int32_t top = 1, left = 1, bottom = 1, right = 1;
  bool changed = false;
  int32_t rows() const { return bottom - top + 1; }
  int32_t columns() const { return right - left + 1; }
  bool contains(int32_t row, int32_t col) const { return row >= top && row <= bottom && col >= left && col <= right; }
  bool operator==(const RectPiece&) const = default;
};

void encode_rect(const RectPiece& piece, uint8_t out[kRectRecordLength]);
RectPiece decode_rect(const uint8_t in[kRectRecordLength]);

// True when a and b share a cell; the shared part in overlap.
bool rect_overlap(const RectPiece& a, const RectPiece& b, RectPiece* overlap);
// The up to four parts of piece outside cut: the rows above, the rows
// below, and within cut's rows the columns left and right of it.
std::vector<RectPiece> rect_outside(const RectPiece& piece, const RectPiece& cut);

// Creates the rect file of a surface at level with the one background piece.
arb* wm_rect_create(uint32_t surface_id, uint32_t level);

bool rect_write(arb* file, const RectPiece& piece);
// Deletes or rewrites the piece with the same owner, top and left.
bool rect_delete(arb* file, const RectPiece& piece);
bool rect_rewrite(arb* file, const RectPiece& piece);

// The pieces hidden under a window (0: the visible ones) by top and left,
// and the pieces a window owns (0: the background's).
std::vector<RectPiece> rect_hidden_under(arb* file, uint32_t window_id);
std::vector<RectPiece> rect_owned_by(arb* file, uint32_t owner);
std::vector<RectPiece> rect_all(arb* file);
// The visible piece containing a position, read through the bottom-right
// key from the first piece that ends on or below the row. False when the
// file cannot be read.
bool find_rect(arb* file, int32_t row, int32_t col, RectPiece* out);

// Keeps the visible pieces in horizontal bands (every piece that starts on a
// band's first row is as tall as the band) with neighbours of one owner
// within a band joined, so that the file stays small and a position is
// found by its band.
bool merge_rect(arb* file);

}  // namespace vorn
