// The image step (pc_img): one compiled image ("IM", kCimg) per IMAGE
// record of the process, placed in its frame, with its text lines built from
// its ROW records; then the characteristics and items of the images, and
// each image's statements (event points 41 to 46).
//
// Image lines: rows x columns bytes per image, row r at (r - 1) x columns,
// kept in pc::image_lines in the order the images are written (their id
// order, the key order of "IM"); the compiled process saves them after its
// sub-files.
#include <algorithm>
#include <cstring>
#include <vector>

#include "compiler/context/compile_errors.h"
#include "compiler/process_build/frame_steps.h"
#include "compiler/process_build/process_build.h"
#include "core/bytes.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/process_request.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

constexpr int32_t kFromFrame = 32767;  // position or size taken from the frame
// The largest image: a line is one record of the saved process, and the
// whole image one buffer.
constexpr int64_t kMaxImageColumns = 32767;
constexpr int64_t kMaxImageRows = 32767;
constexpr int64_t kMaxImageBytes = int64_t{1} << 22;

size_t ci(std::string_view name) { return kCimg.field(name).offset; }
size_t di(std::string_view name) { return kImage.field(name).offset; }
int32_t frame_i32(const FrameRecord& f, std::string_view name) { return get_int(f.data(), kCfrm.field(name)); }

struct Placement {
  int32_t row = 0, column = 0, rows = 0, columns = 0;
};

class ImageStep {
 public:
  explicit ImageStep(pc& p) : p_(p) {}

  bool run() {
    const auto& design = p_.design[static_cast<size_t>(DesignSlot::image)];
    em_set_count(p_, "image_count", 0);
    if (!design || !p_.im_file) return true;
    if (pc_start_dsn(p_, DesignSlot::image)) {
      std::array<uint8_t, kImage.size> d{};
      uint16_t length = 0;
      while (read_next_into(design->scoped, d.data(), kImage.size, &length)) one_image(d.data());
    }
    em_set_count(p_, "image_count", ids_ + 1);
    if (p_.design[static_cast<size_t>(DesignSlot::chr)]) pc_chr(p_);
    if (p_.design[static_cast<size_t>(DesignSlot::item)]) pcitm(p_);
    statements();
    return ok_ && p_.error_count == 0;
  }

 private:
  void refuse(const uint8_t* d) {
    pc_add_cmpl_err(p_, static_cast<uint16_t>(CmplErrKind::image), {d, kImage.size}, kMsgImagePlacement);
  }

  // Row or column: from the frame (32767, or always in a frame with a
  // placement byte), else relative to the frame's, from 1.
  bool position(const uint8_t* d, const FrameRecord& f, bool placed, Placement& at) {
    const int32_t row = get_int(d, kImage.field("row"));
    const int32_t column = get_int(d, kImage.field("col"));
    const int32_t frame_row = frame_i32(f, "row"), frame_column = frame_i32(f, "column");
    if (!placed && ((row != kFromFrame && row < 1) || (column != kFromFrame && column < 1))) {
      sys_err("PCIMG", __LINE__, "pc_img() - rel pos not coded");
      return false;
    }
    at.row = placed || row == kFromFrame ? frame_row : frame_row + row - 1;
    at.column = placed || column == kFromFrame ? frame_column : frame_column + column - 1;
    return true;
  }

  // Rows and columns: 32767 runs to the frame's edge (refused in a frame
  // with a placement byte); the image must lie in a frame that has a size,
  // and be of a size a buffer and the saved lines can hold.
  bool size(const uint8_t* d, const FrameRecord& f, bool placed, Placement& at) {
    const int64_t rows = get_int(d, kImage.field("rows")), columns = get_int(d, kImage.field("cols"));
    if (placed && (rows == kFromFrame || columns == kFromFrame)) return false;
    const int64_t frow = frame_i32(f, "row"), fcol = frame_i32(f, "column");
    const int64_t frows = frame_i32(f, "rows"), fcols = frame_i32(f, "columns");
    const int64_t r = rows == kFromFrame ? frow + frows - at.row : rows;
    const int64_t c = columns == kFromFrame ? fcol + fcols - at.column : columns;
    if (r < 0 || c < 0 || r > kMaxImageRows || c > kMaxImageColumns || r * c > kMaxImageBytes || (r > 0 && c == 0))
      return false;
    at.rows = static_cast<int32_t>(r);
    at.columns = static_cast<int32_t>(c);
    if (frow < 1 || fcol < 1 || frows < 1 || fcols < 1) return true;
    return frow <= at.row && fcol <= at.column && at.row + r <= frow + frows && at.column + c <= fcol + fcols;
  }

  // Frames with a placement byte collect the largest size of their images.
  bool collect(const uint8_t* d, FrameRecord& f, const Placement& at) {
    const bool output = p_.dproc[kProcess.field("proc_type").offset] == kProcOutput;
    const int64_t rows = at.rows + (output ? offset_of(d, "row_offset") : 0);
    const int64_t columns = at.columns + (output ? offset_of(d, "col_offset") : 0);
    const int64_t collected_rows = std::max<int64_t>(frame_i32(f, "image_rows"), rows);
    const int64_t collected_columns = std::max<int64_t>(frame_i32(f, "image_columns"), columns);
    const int32_t frows = frame_i32(f, "rows"), fcols = frame_i32(f, "columns");
    if (frows > 0 && (collected_rows > frows || (fcols > 0 && collected_columns > fcols))) return false;
    put_u32(f.data(), kCfrm.field("image_rows").offset, static_cast<uint32_t>(collected_rows));
    put_u32(f.data(), kCfrm.field("image_columns").offset, static_cast<uint32_t>(collected_columns));
    return true;
  }

  static int32_t offset_of(const uint8_t* d, std::string_view name) {
    const int32_t v = get_int(d, kImage.field(name));
    return v == kFromFrame ? 0 : v;
  }

  ImageRecord record_of(const uint8_t* d, const FrameRecord& f, const Placement& at, bool placed, uint32_t id) {
    ImageRecord m{};
    uint8_t* r = m.data();
    put_u32(r, ci("frame_id"), get_u32(f.data(), kCfrm.field("frame_id").offset));
    r[ci("image_no")] = d[di("image_no")];
    put_u32(r, ci("row"), static_cast<uint32_t>(at.row));
    put_u32(r, ci("column"), static_cast<uint32_t>(at.column));
    for (std::string_view rows : {"rows", "rows_again"}) put_u32(r, ci(rows), static_cast<uint32_t>(at.rows));
    for (std::string_view cols : {"columns", "columns_again"}) put_u32(r, ci(cols), static_cast<uint32_t>(at.columns));
    for (uint32_t i = 0; i < 3; ++i) r[ci("switches_67") + i] = d[67 + i] == '1';
    r[ci("image_byte_70")] = placed ? 1 : d[70];
    put_u32(r, ci("row_offset"), static_cast<uint32_t>(offset_of(d, "row_offset")));
    put_u32(r, ci("column_offset"), static_cast<uint32_t>(offset_of(d, "col_offset")));
    for (uint32_t i = 0; i < 3; ++i) r[ci("image_bytes_96") + i] = d[96 + i];
    r[ci("switches_99")] = d[99] == '1';
    r[ci("switches_99") + 1] = d[100] == '1';
    r[ci("image_byte_101")] = d[101];
    std::memcpy(r + ci("image_text_104"), d + 104, 80);
    put_u32(r, ci("image_id"), id);
    for (uint32_t i = 0; i < 6; ++i) put_u32(r, kCimg.field("event_points").at(i).offset, kNoCodeRef);
    put_u32(r, ci("totals_code"), kNoCodeRef);
    r[ci("image_byte_71")] = d[di("byte_71")];
    r[ci("switch_102")] = d[102] == '1';
    return m;
  }

  // The image's text: its ROW records by row number, every other line blank.
  std::vector<uint8_t> lines(const uint8_t* d, const Placement& at) {
    std::vector<uint8_t> out(size_t(at.rows) * size_t(at.columns), ' ');
    const auto& rows = p_.design[static_cast<size_t>(DesignSlot::row)];
    if (out.empty() || !rows || !rows->scoped) return out;
    const uint16_t key_length = kImage.field("image_no").end();
    if (!start_at(rows->scoped, 0, d, key_length)) return out;
    std::vector<uint8_t> row(kRow.size);
    uint16_t length = 0;
    const uint32_t text_at = kRow.field("text").offset;
    while (read_next_into(rows->scoped, row.data(), kRow.size, &length)) {
      if (std::memcmp(row.data() + kFrame.field("frame_class").offset, d + kFrame.field("frame_class").offset,
                      key_length - kFrame.field("frame_class").offset) != 0)
        break;
      const uint32_t line = get_u32(row.data(), kRow.field("row").offset);
      if (line > uint32_t(at.rows)) break;
      if (line == 0 || length <= text_at) continue;
      const size_t n = std::min<size_t>(length - text_at, size_t(at.columns));
      std::memcpy(out.data() + size_t(line - 1) * at.columns, row.data() + text_at, n);
    }
    return out;
  }

  void one_image(const uint8_t* d) {
    std::optional<FrameRecord> frame = pc_find_cfrm(p_, d[kFrame.field("frame_class").offset],
                                                    get_u32(d, kFrame.field("frame_no").offset));
    if (!frame) return;  // an image of a frame that is not there is passed by
    const uint32_t id = ++ids_;
    const bool placed = (*frame)[kCfrm.field("placement").offset] != 0;
    Placement at;
    if (!position(d, *frame, placed, at)) {
      ok_ = false;
      return;
    }
    if (!size(d, *frame, placed, at) || (placed && !collect(d, *frame, at))) return refuse(d);
    ImageRecord m = record_of(d, *frame, at, placed, id);
    std::vector<uint8_t> text = lines(d, at);
    const size_t first = kCfrm.field("first_image").offset;
    if (get_u16(frame->data(), first) == 0) put_u16(frame->data(), first, static_cast<uint16_t>(id));
    put_u16(frame->data(), kCfrm.field("last_image").offset, static_cast<uint16_t>(id));
    pc_rewrite_by_id(p_.fr_file, frame->data(), kCfrm.size, kCfrm.field("frame_id").offset, "cfrm rewrite failed");
    if (!write_from(p_.im_file, m.data(), kCimg.size)) {
      err_report(p_.im_file->status, "cimage write failed", "PCIMG", __LINE__);
      return;
    }
    p_.image_lines.push_back(std::move(text));
  }

  // The statements of each image, event points 41 to 46.
  void statements() {
    std::vector<ImageRecord> images;
    if (start_at(p_.im_file, 0, nullptr, 0)) {
      ImageRecord m{};
      uint16_t length = 0;
      while (read_next_into(p_.im_file, m.data(), kCimg.size, &length)) images.push_back(m);
    }
    std::optional<FrameRecord> frame;
    for (ImageRecord& m : images) {
      const uint32_t frame_id = get_u32(m.data(), ci("frame_id"));
      if (!frame || get_u32(frame->data(), kCfrm.field("frame_id").offset) != frame_id) {
        frame = pc_find_cfrm_id(p_, frame_id);
        if (!frame) {
          sys_err("PCIMG", __LINE__, "pc_img() - frame not found");
          ok_ = false;
          continue;
        }
      }
      const OwnerScope scope = owner_scope_between(
          owner_scope(p_, (*frame)[kCfrm.field("frame_class").offset], get_u32(frame->data(), kCfrm.field("frame_no").offset),
                      m[ci("image_no")], 0, 0),
          41, 46);
      uint32_t entries[6];
      if (!pc_cmpl_owner(p_, scope, get_u32(m.data(), ci("image_id")), 41, 6, entries)) {
        ok_ = false;
        continue;
      }
      if (entries[0] == kNoCodeRef && std::equal(entries + 1, entries + 6, entries)) continue;
      // The item step may have rewritten the image meanwhile: change only
      // the entries of the record as it is now.
      std::optional<ImageRecord> now = pc_find_cimg(p_, &*frame, m[ci("image_no")]);
      if (!now) continue;
      for (uint32_t i = 0; i < 6; ++i) put_u32(now->data(), kCimg.field("event_points").at(i).offset, entries[i]);
      pc_rewrite_by_id(p_.im_file, now->data(), kCimg.size, ci("image_id"), "cimage rewrite failed");
    }
  }

  pc& p_;
  uint32_t ids_ = 0;
  bool ok_ = true;
};

}  // namespace

bool pc_img(pc& p) { return ImageStep(p).run(); }

std::optional<ImageRecord> pc_find_cimg(pc& p, const FrameRecord* frame, uint8_t image_no) {
  if (!frame || !p.im_file) return std::nullopt;
  uint8_t key[5];
  put_u32(key, 0, get_u32(frame->data(), kCfrm.field("frame_id").offset));
  key[4] = image_no;
  ImageRecord m{};
  if (read_by_key(p.im_file, 1, key, sizeof key, m.data(), kCimg.size)) return m;
  if (!fm_absent(p.im_file->status)) err_report(p.im_file->status, "bad compiled image read", "PCIMG", __LINE__);
  return std::nullopt;
}

// ---- characteristics

void pc_chr(pc& p) {
  const auto& design = p.design[static_cast<size_t>(DesignSlot::chr)];
  if (!design || !p.cr_file || !pc_start_dsn(p, DesignSlot::chr)) return;
  std::array<uint8_t, 256> taken{};  // the columns of the current row of the current image
  uint32_t map_image = 0, map_row = 0;
  std::array<uint8_t, kChr.size> d{};
  uint16_t length = 0;
  while (read_next_into(design->scoped, d.data(), kChr.size, &length)) {
    std::optional<FrameRecord> frame = pc_find_cfrm(p, d[kFrame.field("frame_class").offset],
                                                    get_u32(d.data(), kFrame.field("frame_no").offset));
    std::optional<ImageRecord> image = pc_find_cimg(p, frame ? &*frame : nullptr, d[kImageKey.field("image_no").offset]);
    if (!image) continue;
    const uint32_t image_id = get_u32(image->data(), ci("image_id"));
    const uint32_t row = get_u32(d.data(), kChr.field("row").offset);
    if (image_id != map_image || row != map_row) taken.fill(0);
    map_image = image_id;
    map_row = row;
    // The map has one place per column: a characteristic that leaves it is
    // refused like one that overlaps.
    const uint32_t column = get_u32(d.data(), kChr.field("col").offset);
    const uint32_t columns = get_u32(d.data(), kChr.field("cols").offset);
    const bool fits = column >= 1 && columns >= 1 && column <= taken.size() && columns <= taken.size() - column + 1;
    if (!fits || std::any_of(taken.begin() + (column - 1), taken.begin() + (column - 1 + columns),
                             [](uint8_t b) { return b != 0; })) {
      pc_add_cmpl_err(p, static_cast<uint16_t>(CmplErrKind::chr), d, kMsgChrOverlap);
      continue;
    }
    std::fill(taken.begin() + (column - 1), taken.begin() + (column - 1 + columns), uint8_t{1});
    std::array<uint8_t, kCchr.size> c{};
    put_u32(c.data(), kCchr.field("image_id").offset, image_id);
    put_u32(c.data(), kCchr.field("row").offset, row);
    put_u32(c.data(), kCchr.field("column").offset, column);
    put_u32(c.data(), kCchr.field("rows").offset, get_u32(d.data(), kChr.field("rows").offset));
    put_u32(c.data(), kCchr.field("columns").offset, columns);
    uint32_t bits = 0;
    if (d[kChr.field("attr_4000").offset] == '1') bits |= 0x4000;
    if (d[kChr.field("underline").offset] == '1') bits |= 0x100;
    if (d[kChr.field("bright").offset] == '1') bits |= 0x40;
    if (d[kChr.field("attr_80").offset] == '1') bits |= 0x80;
    put_u32(c.data(), kCchr.field("attributes").offset, bits);
    c[kCchr.field("colour").offset] = d[kChr.field("extra_attr").offset];
    if (!write_from(p.cr_file, c.data(), kCchr.size)) err_report(p.cr_file->status, "pc_chr() - write failed", "PCCHR", __LINE__);
  }
}

}  // namespace vorn
