// The image editor on design records and buffers it cannot trust: the
// ROW, ITEM and CHR records of an image in the design files (native files
// of application "FZZ" version "01"), the IMAGE record with its size and
// cursor positions, and the item, cursor and characteristic buffers the
// design process hands back between calls, with keys and cursor positions
// from the input. Whatever they hold, the editor opens (perhaps protected)
// or refuses, every edit stays inside the image, and the write-back leaves
// the files readable.
//
// Input: the IMAGE record's rows and columns and ten cursor positions (u16
// each), then up to 40 design records, each a kind byte (ROW, ITEM, CHR by
// its value modulo 3), for ROW a length byte, then the record's bytes after
// the image key; a zero byte ends them. The rest drives the editor: per
// call a mode byte and 64 buffer bytes, then keys, each a code byte (an
// index into the editor's keys) and a cursor row and column.
#include <array>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/system_files.h"
#include "editors/image/editor_registry.h"
#include "editors/image/image_session.h"
#include "editors/image/image_start.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "fuzz_support.h"

using namespace vorn;
using namespace vorn::image_editor;

namespace {

constexpr int kMaxRecords = 40;
constexpr int kMaxCalls = 12;
constexpr int kMaxKeys = 24;
constexpr uint16_t kKeys[] = {0,  1,  2,  3,  4,   5,   6,   7,   8,   9,   11,  12,  13, 15,
                              16, 261, 265, 266, 267, 268, 274, 276, 278, 304, 999};

using Describe = bool (*)(fdb&, KeyArray, SegArray, std::string_view, std::string_view);
const Describe kFiles[] = {fd_row, fd_item, fd_chr};
const uint16_t kSizes[] = {kRow.size, kItem.size, kChr.size};

class FuzzScreen : public EditorScreen {
 public:
  explicit FuzzScreen(fuzz::Input& in) : in_(in) {}
  KeyPress show(const ShowRequest& r) override {
    // Whatever the editor asks to show lies inside the image.
    for (const AttributeRun& run : r.characteristics.runs)
      if (run.row < 1 || run.row > r.design.rows() || run.col < 1 || run.col + run.length - 1 > r.design.cols())
        std::abort();
    // Out of keys: CANCEL, except in the row move, which only ENTER leaves
    // (row 1 always takes the rows taken out).
    if (++shown_ > kMaxKeys || in_.left() == 0) {
      const bool moving_rows = r.prompt == Prompt::move_lines_last || r.prompt == Prompt::move_lines_target;
      return moving_rows ? KeyPress{304, {1, 1}} : KeyPress{278, r.cursor};
    }
    const uint16_t code = kKeys[in_.byte() % std::size(kKeys)];
    const int32_t row = in_.byte() % 60, col = in_.byte();
    if (in_.byte() % 4 == 0 && r.editable && r.design.inside({row, col})) r.design.text(row)[size_t(col - 1)] = 'x';
    return {code, {row, col}};
  }

 private:
  fuzz::Input& in_;
  int shown_ = 0;
};

void write_records(fuzz::Input& in, const uint8_t* image) {
  std::array<SysFileDesc, 3> d{};
  std::array<arb*, 3> open{};
  for (size_t k = 0; k < 3; ++k) {
    if (!kFiles[k](d[k].fd, KeyArray(d[k].keys), SegArray(d[k].segs), "FZZ", "01")) std::abort();
    if (fm_create(d[k].fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn, 15, 15))
      open[k] = d[k].fd.arb;
  }
  for (int n = 0; n < kMaxRecords && in.left() > 0; ++n) {
    const uint8_t kind = in.byte();
    if (kind == 0) break;
    const size_t k = kind % 3;
    uint16_t size = kSizes[k];
    if (k == 0) size = static_cast<uint16_t>(kRow.field("text").offset + 1 + in.byte() % 252);
    std::vector<uint8_t> rec(size, ' ');
    std::memcpy(rec.data(), image, kImageKeyUsed);
    const std::string_view rest = in.take(size - kImageKeySize);
    std::memcpy(rec.data() + kImageKeySize, rest.data(), rest.size());
    if (open[k]) (void)write_from(open[k], rec.data(), size);  // a refused record is no finding
  }
  for (arb* f : open)
    if (f) (void)fm_close(f, 0);
}

std::optional<ElementDisplay> length_from_item(const MemItem& item) {
  const uint8_t b = item.bytes[60];
  if (b % 5 == 0) return std::nullopt;
  return ElementDisplay{b % 70, (b & 1) != 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_file_manager(true);
  fuzz::clear_scratch_dir();
  fuzz::Input in(data, size);
  std::array<uint8_t, kImage.size> image{};
  image.fill(' ');
  image[0] = 2;
  put_u32(image.data(), kImage.field("rows").offset, in.u16());
  put_u32(image.data(), kImage.field("cols").offset, in.u16());
  for (uint32_t i = 0; i < 20; ++i) put_u32(image.data(), kImage.field("cursors").offset + 4 * i, in.u16());
  write_records(in, image.data());

  std::array<uint8_t, kIeBlk.size> blk{};
  std::memcpy(blk.data(), "FZZ01", 5);
  blk[kIeBlk.field("editable").offset] = '1';
  if (!ie_init(image.data(), blk.data(), ScreenSize{}, length_from_item)) return 0;
  ItemBytes item{};
  CursorBytes cursor{};
  ChrBytes range{};
  FuzzScreen screen(in);
  for (int call = 0; call < kMaxCalls && open_editors() > 0; ++call) {
    blk[kIeBlk.field("mode").offset] = in.byte() % 9;
    const std::string_view bytes = in.take(64);
    // The design process's changes land on the fields it fills: names,
    // sizes, places, flags.
    std::memcpy(item.data() + 40, bytes.data(), std::min<size_t>(bytes.size(), 64));
    std::memcpy(range.data() + 40, bytes.data(), std::min<size_t>(bytes.size(), 24));
    std::memcpy(cursor.data(), bytes.data(), std::min<size_t>(bytes.size(), 40));
    if (!ie_edit(image.data(), {item, cursor, range}, blk.data(), screen)) std::abort();
  }
  close_all_editors();
  return 0;
}
