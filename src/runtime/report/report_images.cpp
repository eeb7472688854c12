/*
 * Stores compiled images in the report block and prepares them to be filled for each record.
 * cmpl_img puts an image, its items and its characteristics into keyed collections and gives it a
 * working area; rm_exec_reg copies the compiled text there, sets the attributes and points the
 * items at their cells; rm_upd_itm_chr then changes attributes through upd_chr and converts values
 * into that text. So an image is compiled first, loaded next and updated last, and an update
 * before loading is refused. They find images through report_image, which remembers the last one
 * it looked up. The rm_msg_lines pair stands apart and counts the lines that message texts take.
 */
#include "runtime/report/report_images.h"

#include <algorithm>
#include <optional>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/message_record.h"
#include "runtime/process/message_files.h"
#include "runtime/report/report_block.h"

namespace vorn {

namespace {

constexpr const char* kModule = "RM.C";
constexpr size_t kFloatGap = kCitm.field("item_byte_201").offset;  // i8; -1: the item does not float

uint32_t citm_u32(const uint8_t* citm, std::string_view field) { return get_u32(citm, kCitm.field(field).offset); }

rpt_itm item_record(uint16_t image, const uint8_t* citm) {
  rpt_itm item;
  item.image = image;
  item.row = citm_u32(citm, "row");
  item.column = citm_u32(citm, "column");
  item.citm.assign(citm, citm + kCitm.size);
  put_u32(item.citm.data(), kCitm.field("image_id").offset, image);
  // Read as signed, so a negative size becomes 0 rather than a huge unsigned count.
  item.display_rows = static_cast<uint32_t>(std::max(0, static_cast<int32_t>(get_u32(citm, citm_cnv_field("rows").offset))));
  item.display_columns =
      static_cast<uint32_t>(std::max(0, static_cast<int32_t>(get_u32(citm, citm_cnv_field("columns").offset))));
  item.float_gap = static_cast<int8_t>(citm[kFloatGap]);
  return item;
}

// A compiled characteristic record as one report record per row.
void add_characteristic(rpt_blk* rpt, uint16_t image, const uint8_t* cchr) {
  const uint32_t attribute = get_u32(cchr, kCchr.field("attributes").offset);
  // One kept bit is enough to store the whole attribute: 0x1000 alone is dropped, while 0x1010
  // keeps both bits.
  if (!(attribute & report_bits::kKept)) return;
  const uint32_t row = get_u32(cchr, kCchr.field("row").offset);
  const uint32_t rows = get_u32(cchr, kCchr.field("rows").offset);
  rpt_chr chr;
  chr.image = image;
  chr.column = get_u32(cchr, kCchr.field("column").offset);
  chr.length = get_u32(cchr, kCchr.field("columns").offset);
  chr.attribute = attribute;
  chr.extra = cchr[kCchr.field("colour").offset];
  for (uint32_t r = 0; r < rows && r < kImageMaxRows; ++r) {
    chr.row = row + r;
    // The image number leads the key, so rm_exec_reg can start at the image's first record and
    // stop where the number changes.
    rpt->chrs.emplace(std::tuple{image, chr.row, chr.column}, chr);
  }
}

// The cells of a row that a run of columns covers, cut at the image.
std::pair<uint32_t, uint32_t> covered(const img_blk& img, uint32_t column, uint32_t length) {
  if (column == 0 || column > img.columns) return {0, 0};
  // On an image of 80 columns, column 78 with length 10 gives 78 to 80. A length of 0 gives an end
  // before the start, so the caller's loop does not run. The 64-bit sum cannot wrap.
  return {column, std::min<uint64_t>(uint64_t{column} + length - 1, img.columns)};
}

}  // namespace

img_blk* cmpl_img(rpt_blk* rpt, const img_blk& image, std::span<const uint8_t* const> items,
                  std::span<const uint8_t* const> chrs) {
  if (image.rows > kImageMaxRows) {
    sys_err(kModule, __LINE__, "cmpl_img - image rows exceeds maximum size");
    return nullptr;
  }
  if (image.columns > kImageMaxColumns) {
    sys_err(kModule, __LINE__, "cmpl_img - image columns exceeds maximum size");
    return nullptr;
  }
  // Taken after both size checks, so a refused image uses up no number.
  const uint16_t number = ++rpt->image_counter;
  img_blk stored = image;
  stored.number = number;
  stored.loaded = 0;
  // Pads a short text with blanks and cuts a long one. Cell offsets are computed from rows and
  // columns, so the text must have exactly that size.
  stored.text.resize(size_t{image.rows} * image.columns, ' ');
  stored.work = nullptr;
  if (image.rows && image.columns) {
    // The image keeps a plain pointer to this element, so adding further working areas must not
    // move it.
    ximg& work = rpt->work_areas.emplace_back();
    work.text = stored.text;
    work.attributes.assign(stored.text.size(), 0);
    work.extras.assign(stored.text.size(), 0);
    stored.work = &work;
  }
  img_blk& made = rpt->images.insert_or_assign(number, std::move(stored)).first->second;
  for (const uint8_t* citm : items) {
    rpt_itm item = item_record(number, citm);
    // A second item at the same column and row is reported and the first one stays; the image is
    // still returned.
    if (!rpt->items.try_emplace(std::tuple{number, item.column, item.row}, std::move(item)).second)
      sys_err(kModule, __LINE__, "cmpl_img - write");
  }
  for (const uint8_t* cchr : chrs) add_characteristic(rpt, number, cchr);
  return &made;
}

img_blk* report_image(rpt_blk* rpt, uint16_t number) {
  if (number == 1 && rpt->current_image) return rpt->current_image;
  if (rpt->last_image && rpt->last_image_number == number) return rpt->last_image;
  auto it = rpt->images.find(number);
  if (it == rpt->images.end()) return nullptr;
  rpt->last_image = &it->second;
  rpt->last_image_number = number;
  return rpt->last_image;
}

bool rm_exec_reg(rpt_blk* rpt, uint16_t number) {
  img_blk* img = report_image(rpt, number);
  if (!img) {
    sys_err(kModule, __LINE__, "Image read failed");
    return true;
  }
  if (img->rows == 0 || !img->work) return true;
  ximg& work = *img->work;
  // Drops the values filled in before. This comes ahead of the item loop because the copy may move
  // the text's buffer, to which the display pointers refer.
  work.text = img->text;
  work.row_flags.fill(0);
  // The image's own number, because its records are filed under that and not under 1 when the
  // current image was asked for.
  const uint16_t stored = img->number;
  for (auto it = rpt->chrs.lower_bound({stored, 0, 0}); it != rpt->chrs.end() && std::get<0>(it->first) == stored; ++it) {
    const rpt_chr& chr = it->second;
    if (chr.row == 0 || chr.row > img->rows) continue;
    const auto [from, to] = covered(*img, chr.column, chr.length);
    for (uint32_t c = from; from && c <= to; ++c) {
      // Rows and columns count from 1: row 2, column 5 of an 80-column image is cell 84.
      const size_t cell = size_t{chr.row - 1} * img->columns + c - 1;
      work.attributes[cell] = chr.attribute;
      // upd_chr skips its scan on the strength of this sum, so each bit put on a cell must be
      // added here too.
      work.attributes_given |= chr.attribute;
      work.extras[cell] = chr.extra;
    }
    if (chr.attribute & report_bits::kNotBlankRow) work.row_flags[chr.row] = 1;
  }
  for (auto it = rpt->items.lower_bound({stored, 0, 0}); it != rpt->items.end() && std::get<0>(it->first) == stored; ++it) {
    rpt_itm& item = it->second;
    const bool inside = item.row >= 1 && item.row <= img->rows && item.column >= 1 && item.column <= img->columns;
    // An item outside the image gets null, and rm_upd_itm_chr then skips its conversion.
    item.display = inside ? work.text.data() + size_t{item.row - 1} * img->columns + item.column - 1 : nullptr;
  }
  img->loaded = 1;
  return true;
}

bool upd_chr(rpt_blk* rpt, const ImageRect& rect, uint32_t value, uint32_t mask) {
  img_blk* img = report_image(rpt, static_cast<uint16_t>(rect.image));
  if (!img) {
    sys_err(kModule, __LINE__, "upd_chr - can't find image block");
    return false;
  }
  // Checked before a cell is touched, so a rectangle is applied whole or not at all.
  const bool fits = img->work && rect.row >= 1 && rect.column >= 1 &&
                    uint64_t{rect.row} + rect.rows - 1 <= img->rows &&
                    uint64_t{rect.column} + rect.columns - 1 <= img->columns;
  if (!fits) {
    sys_err(kModule, __LINE__, "upd_chr - characteristic doesn't fit on image");
    return false;
  }
  // Clearing bits no cell has (an item shown, on an image without hidden
  // cells) changes nothing.
  const uint32_t given = value & mask;
  if (!given && !(img->work->attributes_given & mask)) return true;
  img->work->attributes_given |= given;
  for (uint32_t r = rect.row; r < rect.row + rect.rows; ++r)
    for (uint32_t c = rect.column; c < rect.column + rect.columns; ++c) {
      uint32_t& a = img->work->attributes[size_t{r - 1} * img->columns + c - 1];
      // With 0x140 in the cell, mask 0x50 and value 0x10, 0x40 is cleared and 0x10 set, giving
      // 0x110.
      a = (a & ~mask) | (value & mask);
    }
  return true;
}

bool rm_upd_itm_chr(rpt_blk* rpt, const ReportItemUpdate& item, uint32_t value, uint32_t mask) {
  img_blk* img = report_image(rpt, item.image);
  auto found = img ? rpt->items.find({img->number, item.column, item.row}) : rpt->items.end();
  if (found == rpt->items.end()) {
    rpt->status = report_status::kNotFound;
    return false;
  }
  if (!img->loaded) {
    rpt->status = report_status::kNotLoaded;
    return false;
  }
  const rpt_itm& stored = found->second;
  if (mask && !upd_chr(rpt, {item.image, item.row, item.column, stored.display_rows, stored.display_columns}, value, mask))
    return false;
  if (item.redisplay && item.conversion && stored.display) {
    cnv& conversion = *item.conversion;
    conversion.display = stored.display;
    // The next row of a multi-row item lies one full image row further on in the text.
    conversion.row_stride = img->columns;
    // The display must stay inside the working text.
    const size_t offset = static_cast<size_t>(stored.display - img->work->text.data());
    const size_t rows = static_cast<size_t>(std::max(conversion.rows, 0));
    const size_t columns = static_cast<size_t>(std::max(conversion.columns, 0));
    // The first test keeps a row from running into the next one, the second keeps the last row
    // within the text. On 3 rows of 80, offset 84 with 2 rows of 10 columns gives 14 against 80
    // and 174 against 240.
    const bool inside = rows == 0 || (offset % img->columns + columns <= img->columns &&
                                      offset + (rows - 1) * img->columns + columns <= img->work->text.size());
    if (!inside) {
      sys_err(kModule, __LINE__, "rm_upd_itm_chr - item doesn't fit on image");
      return false;
    }
    // A failed conversion is reported, but the function still returns true.
    if (!cv_to_ext_complete(conversion)) err_report(conversion.status, "rm_upd_itm_chr - conversion failed", kModule, __LINE__);
  }
  return true;
}

uint32_t rm_msg_lines(std::span<const std::string> texts, uint32_t width) {
  uint32_t lines = 0;
  for (const std::string& text : texts) {
    const size_t end = text.find_last_not_of(' ');
    const uint32_t length = end == std::string::npos ? 0 : static_cast<uint32_t>(end + 1);
    // At width 80, 81 characters take (81 + 79) / 80 = 2 lines; an all-blank text has length 0 and
    // still takes 1.
    lines += width == 0 ? 1 : std::max<uint32_t>(1, (length + width - 1) / width);
  }
  return lines;
}

uint32_t rm_msg_lines(arb* messages, uint32_t width) {
  if (!messages || no_messages(messages)) return 0;
  const auto records = message_records(messages, "add_msg() - msg start failed");
  // Messages that cannot be read count as 0 lines, and a record that does not decode adds none.
  if (!records) return 0;
  std::vector<std::string> texts;
  for (const std::vector<uint8_t>& record : *records)
    if (const std::optional<MessageRecord> m = decode_message_record(record)) texts.emplace_back(m->text);
  return rm_msg_lines(texts, width);
}

}  // namespace vorn
