// What image execution reads of a compiled image record (kCimg), by name.
//
// Compiled image, as the process build stores it:
//   12, 16   row and column of the image on its surface (where a second
//            visit re-attaches the window)
//   20, 24   rows and columns
//   44       window kind (IMAGE byte 70, 1 in a frame with a placement
//            byte): 2 and 3 detach the window when the image is done
//   64       entry cursors: ten {row, column} (IMAGE bytes 104-183)
//   144      image id: the index of the image table
//   152, 154 first and last item (0: no items)
//   156      last entry group: the highest entry group of its items
//   160      code positions of event points 41-46
//   198      surface byte (IMAGE byte 71): "1" the first surface, else the
//            second
//   199      skip flag (IMAGE byte 102 = "1"): passed over when the database
//            control byte is 2
#pragma once

#include <cstdint>

#include "compiled/compiled_records.h"
#include "core/bytes.h"

namespace vorn {

namespace cimg_at {
constexpr size_t kRow = kCimg.field("row").offset;
constexpr size_t kColumn = kCimg.field("column").offset;
constexpr size_t kRows = kCimg.field("rows").offset;
constexpr size_t kColumns = kCimg.field("columns").offset;
constexpr size_t kWindowKind = kCimg.field("image_byte_70").offset;
constexpr size_t kId = kCimg.field("image_id").offset;
constexpr size_t kFirstItem = kCimg.field("first_item").offset;
constexpr size_t kLastItem = kCimg.field("last_item").offset;
constexpr size_t kLastGroup = kCimg.field("priority").offset;
constexpr size_t kEventPoints = kCimg.field("event_points").offset;
constexpr size_t kSurface = kCimg.field("image_byte_71").offset;
constexpr size_t kSkip = kCimg.field("switch_102").offset;
}  // namespace cimg_at

// Image event points (their code at cimg 160 + 4 (n - 41)).
namespace image_ep {
constexpr uint16_t kPreDisplayVerify = 41, kPreDisplay = 42, kPostDisplay = 43, kVerify = 44;
}  // namespace image_ep

// A compiled image record, read by name.
struct ImageView {
  const uint8_t* r;
  int32_t row() const { return static_cast<int32_t>(get_u32(r, cimg_at::kRow)); }
  int32_t column() const { return static_cast<int32_t>(get_u32(r, cimg_at::kColumn)); }
  int32_t rows() const { return static_cast<int32_t>(get_u32(r, cimg_at::kRows)); }
  int32_t columns() const { return static_cast<int32_t>(get_u32(r, cimg_at::kColumns)); }
  uint8_t window_kind() const { return r[cimg_at::kWindowKind]; }
  bool detached_when_done() const { return window_kind() == 2 || window_kind() == 3; }
  uint32_t id() const { return get_u32(r, cimg_at::kId); }
  uint16_t first_item() const { return get_u16(r, cimg_at::kFirstItem); }
  uint16_t last_item() const { return get_u16(r, cimg_at::kLastItem); }
  bool has_items() const { return first_item() != 0; }
  uint8_t last_group() const { return r[cimg_at::kLastGroup]; }
  bool on_first_surface() const { return r[cimg_at::kSurface] == '1'; }
  bool skip() const { return r[cimg_at::kSkip] != 0; }
};

}  // namespace vorn
