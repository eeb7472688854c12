/*
 * Turns screen pieces into fixed-length records of a keyed work file and back, and finds the piece
 * at a screen position. The key is the piece's bottom-right screen corner, which rewriting and
 * deleting use to fetch the record with a hold before changing it. Looking up a position instead
 * starts at a partial corner and reads forward in key order.
 */
#include "terminal/window_manager/trect_file.h"

#include <algorithm>

#include "core/bytes.h"
#include "core/error_report.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "terminal/window_manager/work_files.h"

namespace vorn {

namespace {

// These offsets are the record layout, and the two screen corner offsets also define the key, so
// encoding, decoding and trect_create must agree on them.
constexpr size_t kHiddenAt = 0, kOwnerAt = 4, kTopAt = 8, kLeftAt = 12, kBottomAt = 16, kRightAt = 20, kRowsAt = 24,
                 kColumnsAt = 28, kChangedAt = 32, kKindAt = 36, kScreenTopAt = 40, kScreenLeftAt = 44,
                 kScreenBottomAt = 48, kScreenRightAt = 52;
constexpr uint8_t kByScreenCorner = 1;

}  // namespace

void encode_trect(const ScreenPiece& piece, uint8_t out[kTrectRecordLength]) {
  // Clears the bytes after the one-byte changed and kind fields, which no put below writes.
  std::fill(out, out + kTrectRecordLength, 0);
  put_le<uint32_t>(out, kHiddenAt, 0);
  put_le<uint32_t>(out, kOwnerAt, piece.owner);
  put_le<int32_t>(out, kTopAt, piece.top);
  put_le<int32_t>(out, kLeftAt, piece.left);
  put_le<int32_t>(out, kBottomAt, piece.bottom);
  put_le<int32_t>(out, kRightAt, piece.right);
  // Rows and columns are derived from the corners; decode_trect does not read them back, as
  // ScreenPiece computes them itself.
  put_le<int32_t>(out, kRowsAt, piece.rows());
  put_le<int32_t>(out, kColumnsAt, piece.columns());
  put_u8(out, kChangedAt, piece.changed ? 1 : 0);
  put_u8(out, kKindAt, piece.kind);
  put_le<int32_t>(out, kScreenTopAt, piece.screen_top);
  put_le<int32_t>(out, kScreenLeftAt, piece.screen_left);
  put_le<int32_t>(out, kScreenBottomAt, piece.screen_bottom);
  put_le<int32_t>(out, kScreenRightAt, piece.screen_right);
}

ScreenPiece decode_trect(const uint8_t in[kTrectRecordLength]) {
  ScreenPiece piece;
  piece.owner = get_u32(in, kOwnerAt);
  piece.top = get_le<int32_t>(in, kTopAt);
  piece.left = get_le<int32_t>(in, kLeftAt);
  piece.bottom = get_le<int32_t>(in, kBottomAt);
  piece.right = get_le<int32_t>(in, kRightAt);
  piece.changed = get_u8(in, kChangedAt) != 0;
  piece.kind = get_u8(in, kKindAt);
  piece.screen_top = get_le<int32_t>(in, kScreenTopAt);
  piece.screen_left = get_le<int32_t>(in, kScreenLeftAt);
  piece.screen_bottom = get_le<int32_t>(in, kScreenBottomAt);
  piece.screen_right = get_le<int32_t>(in, kScreenRightAt);
  return piece;
}

arb* trect_create(uint32_t level) {
  arb* file = wm_create_work_file("TR", kTrectRecordLength, {{{kScreenBottomAt, kScreenRightAt}}}, level);
  if (!file) sys_err("WM1", __LINE__, "wm_init() - create of trect file failed");
  return file;
}

bool trect_write(arb* file, const ScreenPiece& piece) {
  uint8_t record[kTrectRecordLength];
  encode_trect(piece, record);
  if (write_from(file, record, sizeof record)) return true;
  err_report(file->status, "bld_trect() - bad write", "WM1", __LINE__);
  return false;
}

// The corner of the given piece selects the record, so only its other fields can change here. A
// piece with a moved corner has to be deleted and written anew.
bool trect_rewrite(arb* file, const ScreenPiece& piece) {
  uint8_t key[8], record[kTrectRecordLength];
  put_le<int32_t>(key, 0, piece.screen_bottom);
  put_le<int32_t>(key, 4, piece.screen_right);
  // The record is read with a hold to make it the current one for the rewrite; what was read is
  // then overwritten by the encoding.
  if (read_by_key(file, kByScreenCorner, key, sizeof key, record, sizeof record, arb_mode::kHold)) {
    encode_trect(piece, record);
    if (rewrite_from(file, record, sizeof record)) return true;
  }
  err_report(file->status, "upd_scr() - rewrite failed", "WM1", __LINE__);
  return false;
}

bool trect_delete_all(arb* file) {
  // The pieces are collected before the first delete, so the keyed reads and deletes do not
  // disturb a running scan. The first failure stops the loop and leaves the remaining records in
  // place.
  for (const ScreenPiece& piece : trect_all(file)) {
    uint8_t key[8], record[kTrectRecordLength];
    put_le<int32_t>(key, 0, piece.screen_bottom);
    put_le<int32_t>(key, 4, piece.screen_right);
    if (!read_by_key(file, kByScreenCorner, key, sizeof key, record, sizeof record, arb_mode::kHold) || !fm_del(file)) {
      err_report(file->status, "bld_trect() - del all failed", "WM1", __LINE__);
      return false;
    }
  }
  return true;
}

std::vector<ScreenPiece> trect_all(arb* file) {
  std::vector<ScreenPiece> pieces;
  // A null key starts at the lowest corner. A failed start is reported and gives an empty list,
  // which looks the same to the caller as a file without pieces.
  if (!start_at(file, kByScreenCorner, nullptr, 0)) {
    err_report(file->status, "upd_scr() - start failed", "WM1", __LINE__);
    return pieces;
  }
  uint8_t record[kTrectRecordLength];
  uint16_t length = 0;
  while (read_next_into(file, record, sizeof record, &length)) pieces.push_back(decode_trect(record));
  return pieces;
}

bool trect_find(arb* file, int32_t row, int32_t col, ScreenPiece* out) {
  // Every piece that ends on or below the row comes at or after (row, 1) in
  // key order; the first of them that contains the position is the one.
  uint8_t key[8];
  put_le<int32_t>(key, 0, row);
  put_le<int32_t>(key, 4, 1);
  // A missing file or a position below 1 is answered with false and no report here; upd_pos and
  // wm_get_ed report it themselves.
  if (!file || row < 1 || col < 1 || !start_at(file, kByScreenCorner, key, sizeof key)) return false;
  uint8_t record[kTrectRecordLength];
  uint16_t length = 0;
  while (read_next_into(file, record, sizeof record, &length)) {
    const ScreenPiece piece = decode_trect(record);
    // The start position only rules out pieces that end above the row, so all four sides are
    // tested. For row 5, column 50, a piece ending at (5, 40) is read first and passed over, then
    // one over rows 1 to 21 and columns 41 to 80 matches.
    if (piece.screen_top <= row && row <= piece.screen_bottom && piece.screen_left <= col &&
        col <= piece.screen_right) {
      *out = piece;
      return true;
    }
  }
  return false;
}

}  // namespace vorn
