// The work files of a scan: the scan control file, one record per column of
// the list, and the tag file, one record per list line with the position of
// its record. Both are memory work files of module "RT", name "SC", made at
// the family level and removed by the clean-up.
#pragma once

#include <cstdint>

#include "core/file_description.h"
#include "core/record_layout.h"
#include "core/system_files.h"

namespace vorn {

// ---- the scan control file ("SCANCTL", of which the work-file name keeps "SC") ----
// The conversion block is the field's, compiled for one row of an
// 80-column line; its plain-address slot holds the field's address in the
// file's shared null record image.
constexpr size_t kScanControlCnvSize = 200;
inline constexpr FieldLayout kScanControlFields[] = {
    {"offset", 0, 2, FieldKind::uint_le},   // of the field in the scanned record (key)
    {"column", 2, 2, FieldKind::uint_le},   // first column in the 80-column line, 0-based
    {"length", 4, 2, FieldKind::uint_le},   // stored length of the field
    {"unused", 6, 2, FieldKind::bytes},
    {"cnv", 8, kScanControlCnvSize, FieldKind::bytes},
};
inline constexpr RecordLayout kScanControl{"SCANCTL", 208, kScanControlFields};
static_assert(kScanControl.valid());

namespace scanctl_at {
constexpr size_t kOffset = kScanControl.field("offset").offset;
constexpr size_t kColumn = kScanControl.field("column").offset;
constexpr size_t kLength = kScanControl.field("length").offset;
constexpr size_t kCnv = kScanControl.field("cnv").offset;
}  // namespace scanctl_at

// Describes the scan control file: 208-byte records, key 0 the field's
// offset (binary, ascending, no duplicates).
bool fd_scanctl(fdb& fd, KeyArray kd, SegArray sd);

// ---- the tag file ----
// One record per list line: the u16 line number (key), then the position of
// the line's record as the list's access block gives it.
constexpr size_t kScanTagLineSize = 2;
namespace scantag_at {
constexpr size_t kLine = 0;
constexpr size_t kPosition = 2;
}  // namespace scantag_at

// Describes the tag file for positions of position_length bytes. A block
// that has read nothing yet may not know its position length (0): the
// records are then of variable length, up to the longest position the file
// manager gives.
constexpr uint16_t kScanTagMaxPosition = 255;
bool fd_scantag(fdb& fd, KeyArray kd, SegArray sd, uint16_t position_length);

}  // namespace vorn
