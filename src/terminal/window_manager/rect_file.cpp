/*
 * Stores how a surface's plane is divided among its windows and the background, one record per
 * rectangle. Pieces are encoded into records and found again by owner, top and left; runs of them
 * are read into a vector in full, so a caller can change the file while walking the result.
 * merge_rect works out the wanted bands in memory and writes back just the differences, and
 * find_rect relies on key order to locate a position.
 */
#include "terminal/window_manager/rect_file.h"

#include <algorithm>
#include <cstdio>

#include "core/bytes.h"
#include "core/error_report.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "terminal/window_manager/work_files.h"

namespace vorn {

namespace {

constexpr size_t kHiddenAt = 0, kOwnerAt = 4, kTopAt = 8, kLeftAt = 12, kBottomAt = 16, kRightAt = 20, kRowsAt = 24,
                 kColumnsAt = 28, kChangedAt = 32;


// Key 0 in key form: owner, top, left.
void owner_key(const RectPiece& piece, uint8_t key[12]) {
  put_le<uint32_t>(key, 0, piece.owner);
  put_le<int32_t>(key, 4, piece.top);
  put_le<int32_t>(key, 8, piece.left);
}

// Reads the piece with piece's owner, top and left, held for a change.
bool read_held(arb* file, const RectPiece& piece, const char* what) {
  uint8_t key[12];
  owner_key(piece, key);
  // The old contents go unused: the read makes the piece the held current record, which the fm_del
  // or rewrite_from that follows acts on.
  uint8_t record[kRectRecordLength];
  if (read_by_key(file, kRectByOwner, key, sizeof key, record, sizeof record, arb_mode::kHold)) return true;
  sys_err("WM2", __LINE__, "%s - read (status %u)", what, file->status);
  return false;
}

// The pieces from a start on key_number (at the first piece when key is
// null) for as long as keep says.
template <typename Keep>
std::vector<RectPiece> read_while(arb* file, uint8_t key_number, const uint8_t* key, uint16_t key_length, Keep keep) {
  std::vector<RectPiece> pieces;
  if (!start_at(file, key_number, key, key_length)) return pieces;
  uint8_t record[kRectRecordLength];
  uint16_t length = 0;
  while (read_next_into(file, record, sizeof record, &length)) {
    const RectPiece piece = decode_rect(record);
    if (!keep(piece)) break;
    pieces.push_back(piece);
  }
  return pieces;
}

// Every piece whose first key word (owner, or hidden under) equals id.
std::vector<RectPiece> read_run(arb* file, uint8_t key_number, uint32_t id) {
  // Four bytes are just the first segment of the key, so the read begins at the lowest top and
  // left for this id.
  uint8_t key[4];
  put_le<uint32_t>(key, 0, id);
  return read_while(file, key_number, key, sizeof key, [&](const RectPiece& piece) {
    return (key_number == kRectByOwner ? piece.owner : piece.hidden_under) == id;
  });
}

}  // namespace

void encode_rect(const RectPiece& piece, uint8_t out[kRectRecordLength]) {
  put_le<uint32_t>(out, kHiddenAt, piece.hidden_under);
  put_le<uint32_t>(out, kOwnerAt, piece.owner);
  put_le<int32_t>(out, kTopAt, piece.top);
  put_le<int32_t>(out, kLeftAt, piece.left);
  put_le<int32_t>(out, kBottomAt, piece.bottom);
  put_le<int32_t>(out, kRightAt, piece.right);
  // Rows and columns are derived from the edges, so decode_rect does not read them back.
  put_le<int32_t>(out, kRowsAt, piece.rows());
  put_le<int32_t>(out, kColumnsAt, piece.columns());
  put_u8(out, kChangedAt, piece.changed ? 1 : 0);
  out[33] = out[34] = out[35] = 0;
}

RectPiece decode_rect(const uint8_t in[kRectRecordLength]) {
  RectPiece piece;
  piece.hidden_under = get_u32(in, kHiddenAt);
  piece.owner = get_u32(in, kOwnerAt);
  piece.top = get_le<int32_t>(in, kTopAt);
  piece.left = get_le<int32_t>(in, kLeftAt);
  piece.bottom = get_le<int32_t>(in, kBottomAt);
  piece.right = get_le<int32_t>(in, kRightAt);
  piece.changed = get_u8(in, kChangedAt) != 0;
  return piece;
}

bool rect_overlap(const RectPiece& a, const RectPiece& b, RectPiece* overlap) {
  // A copy of a, so the shared part keeps a's owner, hidden_under and changed; b lends just its
  // edges.
  RectPiece o = a;
  o.top = std::max(a.top, b.top);
  o.left = std::max(a.left, b.left);
  o.bottom = std::min(a.bottom, b.bottom);
  o.right = std::min(a.right, b.right);
  // Edges are inclusive: rows 1-5 and 5-9 share row 5, while rows 1-5 and 6-9 give top 6 and
  // bottom 5, no overlap.
  if (o.top > o.bottom || o.left > o.right) return false;
  if (overlap) *overlap = o;
  return true;
}

// The parts are disjoint: those above and below take the full width, the side parts just the cut's
// rows. Rows 1-10, columns 1-10 cut by rows 3-5, columns 4-6 leave rows 1-2 and 6-10 at full
// width, then rows 3-5 at columns 1-3 and 7-10. A cut that misses gives the piece back whole, one
// that covers it an empty vector.
std::vector<RectPiece> rect_outside(const RectPiece& piece, const RectPiece& cut) {
  std::vector<RectPiece> parts;
  RectPiece inner;
  if (!rect_overlap(piece, cut, &inner)) return {piece};
  // In 64 bits: the cut may end on the plane's last row or column.
  auto add = [&](int64_t top, int64_t left, int64_t bottom, int64_t right) {
    if (top > bottom || left > right) return;
    RectPiece part = piece;
    part.top = int32_t(top), part.left = int32_t(left), part.bottom = int32_t(bottom), part.right = int32_t(right);
    parts.push_back(part);
  };
  add(piece.top, piece.left, int64_t{inner.top} - 1, piece.right);
  add(int64_t{inner.bottom} + 1, piece.left, piece.bottom, piece.right);
  add(inner.top, piece.left, inner.bottom, int64_t{inner.left} - 1);
  add(inner.top, int64_t{inner.right} + 1, inner.bottom, piece.right);
  return parts;
}

arb* wm_rect_create(uint32_t surface_id, uint32_t level) {
  char name[9];
  // The mask holds the id to six hex digits, which with RE and the closing null fill the nine
  // bytes: id 26 gives RE00001A.
  std::snprintf(name, sizeof name, "RE%06X", surface_id & 0xFFFFFFu);
  // A key's place in this list is its number, kRectByOwner (1) first, so the order has to follow
  // the constants.
  arb* file = wm_create_work_file(name, kRectRecordLength,
                                  {{{kOwnerAt, kTopAt, kLeftAt}},
                                   {{kHiddenAt, kTopAt, kLeftAt}, '+', true},
                                   {{kHiddenAt, kBottomAt, kRightAt}, '+', true}},
                                  level);
  if (!file) return nullptr;
  RectPiece background;
  background.bottom = background.right = kPlaneEnd;
  background.changed = true;
  // Without its background piece the file would not partition the plane, so it is scratched rather
  // than returned.
  if (!rect_write(file, background)) {
    wm_scratch_work_file(file);
    return nullptr;
  }
  return file;
}

bool rect_write(arb* file, const RectPiece& piece) {
  uint8_t record[kRectRecordLength];
  encode_rect(piece, record);
  if (write_from(file, record, sizeof record)) return true;
  sys_err("WM2", __LINE__, "rect_write() - write (status %u)", file->status);
  return false;
}

bool rect_delete(arb* file, const RectPiece& piece) {
  if (!read_held(file, piece, "rect_delete()")) return false;
  if (fm_del(file)) return true;
  sys_err("WM2", __LINE__, "rect_delete() - delete (status %u)", file->status);
  return false;
}

// Owner, top and left pick the record, so a rewrite changes the other fields alone; a piece whose
// top left corner moves has to be deleted and written anew.
bool rect_rewrite(arb* file, const RectPiece& piece) {
  if (!read_held(file, piece, "rect_rewrite()")) return false;
  uint8_t record[kRectRecordLength];
  encode_rect(piece, record);
  if (rewrite_from(file, record, sizeof record)) return true;
  sys_err("WM2", __LINE__, "rect_rewrite() - rewrite (status %u)", file->status);
  return false;
}

std::vector<RectPiece> rect_hidden_under(arb* file, uint32_t window_id) {
  return read_run(file, kRectByHiddenTop, window_id);
}

std::vector<RectPiece> rect_owned_by(arb* file, uint32_t owner) { return read_run(file, kRectByOwner, owner); }

std::vector<RectPiece> rect_all(arb* file) {
  return read_while(file, kRectByOwner, nullptr, 0, [](const RectPiece&) { return true; });
}

// The key holds hidden_under 0 and the row, which skips pieces ending above it; contains settles
// the column. With visible pieces at rows 1-4, rows 5-10 up to column 20 and rows 5-10 from column
// 21, position (7, 30) starts at the second and returns the third.
bool find_rect(arb* file, int32_t row, int32_t col, RectPiece* out) {
  uint8_t key[8];
  put_le<uint32_t>(key, 0, 0);
  put_le<int32_t>(key, 4, row);
  if (!start_at(file, kRectByHiddenBottom, key, sizeof key)) return false;
  uint8_t record[kRectRecordLength];
  uint16_t length = 0;
  while (read_next_into(file, record, sizeof record, &length)) {
    const RectPiece piece = decode_rect(record);
    // Visible pieces sort first, under 0, so a hidden one ends the search.
    if (piece.hidden_under != 0) break;
    if (piece.contains(row, col)) {
      *out = piece;
      return true;
    }
  }
  return false;
}

namespace {

// The rows where a band starts: every visible piece's top and the row below
// its bottom, so that no piece crosses a band's edge.
std::vector<int32_t> band_tops(const std::vector<RectPiece>& visible) {
  std::vector<int32_t> tops;
  for (const RectPiece& piece : visible) {
    tops.push_back(piece.top);
    // A piece ending on kPlaneEnd has no row below it, and adding 1 would overflow. Pieces of rows
    // 1-10 and 5-8 give the tops 1, 5, 9 and 11.
    if (piece.bottom < kPlaneEnd) tops.push_back(piece.bottom + 1);
  }
  std::sort(tops.begin(), tops.end());
  tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
  return tops;
}

// Two pieces of one owner that together form a rectangle.
bool joinable(const RectPiece& a, const RectPiece& b) {
  if (a.owner != b.owner) return false;
  // In 64 bits: a piece may end on the plane's last row or column.
  const bool side = a.top == b.top && a.bottom == b.bottom && int64_t{a.right} + 1 == b.left;
  const bool stacked = a.left == b.left && a.right == b.right && int64_t{a.bottom} + 1 == b.top;
  return side || stacked;
}

// The pieces with every pair of one owner that forms a rectangle joined,
// so that edges left from windows gone no longer count.
std::vector<RectPiece> joined(std::vector<RectPiece> pieces) {
  // One join can make another possible, so passes repeat until one finds nothing; each join
  // removes a piece, which makes the loop end.
  for (bool again = true; again;) {
    again = false;
    for (size_t i = 0; i < pieces.size(); ++i)
      for (size_t j = 0; j < pieces.size(); ++j) {
        if (i == j || !joinable(pieces[i], pieces[j])) continue;
        // Side by side the bottoms are equal, stacked the right edges are, so taking both serves
        // either case.
        pieces[i].bottom = pieces[j].bottom;
        pieces[i].right = pieces[j].right;
        pieces[i].changed = pieces[i].changed || pieces[j].changed;
        pieces.erase(pieces.begin() + ptrdiff_t(j));
        again = true;
        // The erase may have shifted piece i, so the inner loop is left; pieces passed over come
        // up in the next pass.
        break;
      }
  }
  return pieces;
}

// The visible pieces in bands: joined where they can be, each cut at every
// band edge it crosses, then neighbours of one owner within a band joined.
std::vector<RectPiece> banded(const std::vector<RectPiece>& visible) {
  // Joined first, or a leftover edge inside one rectangle would count as a band top and cut its
  // neighbours too.
  const std::vector<RectPiece> whole = joined(visible);
  const std::vector<int32_t> tops = band_tops(whole);
  std::vector<RectPiece> cut;
  for (const RectPiece& piece : whole) {
    // The first band top strictly below the piece's own. With tops 1, 5, 9 and 11, a piece of rows
    // 1-10 is cut into 1-4, 5-8 and 9-10.
    auto edge = std::upper_bound(tops.begin(), tops.end(), piece.top);
    RectPiece part = piece;
    for (; edge != tops.end() && *edge <= piece.bottom; ++edge) {
      part.bottom = *edge - 1;
      cut.push_back(part);
      part.top = *edge;
    }
    part.bottom = piece.bottom;
    cut.push_back(part);
  }
  // Parts that start on the same row now have the same height, so the join below need not compare
  // bottoms.
  std::sort(cut.begin(), cut.end(), [](const RectPiece& a, const RectPiece& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  std::vector<RectPiece> in_bands;
  for (const RectPiece& piece : cut) {
    RectPiece* before = in_bands.empty() ? nullptr : &in_bands.back();
    // In 64 bits: a piece may end on the plane's last column.
    if (before && before->top == piece.top && before->owner == piece.owner && int64_t{before->right} + 1 == piece.left) {
      before->right = piece.right;
      before->changed = before->changed || piece.changed;
    } else {
      in_bands.push_back(piece);
    }
  }
  return in_bands;
}

}  // namespace

bool merge_rect(arb* file) {
  const std::vector<RectPiece> visible = rect_hidden_under(file, 0);
  const std::vector<RectPiece> wanted = banded(visible);
  // Compares every field, changed included; a piece equal in both lists stays untouched in the
  // file.
  auto in = [](const std::vector<RectPiece>& set, const RectPiece& piece) {
    return std::find(set.begin(), set.end(), piece) != set.end();
  };
  // Deletes go first because owner, top and left are unique: when one owner's columns 1-10 and
  // 11-20 join, the result has the key of the left half and would collide with its old record.
  for (const RectPiece& piece : visible)
    if (!in(wanted, piece) && !rect_delete(file, piece)) {
      sys_err("WM2", __LINE__, "merge_rect() - delete");
      return false;
    }
  for (const RectPiece& piece : wanted)
    if (!in(visible, piece) && !rect_write(file, piece)) {
      sys_err("WM2", __LINE__, "merge_rect() - write");
      return false;
    }
  return true;
}

}  // namespace vorn
