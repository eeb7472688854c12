// Small reports for the report manager's tests: a report block with its
// page and body chains but no print file, text put into a level as an
// image would leave it, compiled images, and compiled item and
// characteristic records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "runtime/report/report_block.h"
#include "runtime/report/report_image_writing.h"

namespace vorn::test {

// A report of the width, as create leaves it before the print file.
struct TestReport {
  rpt_blk r;
  explicit TestReport(uint16_t width = 80) {
    r.width = width;
    rm_push_buf(&r);
    r.page_chain = r.current_chain;
    r.current_chain = nullptr;
    rm_push_buf(&r);
    r.body_chain = r.current_chain;
  }
  rpt_buf* base() { return r.current_chain; }
  rpt_buf* level(uint16_t n) { return chain_level(&r, n); }
  rpt_buf* push() {
    rm_push_buf(&r);
    return chain_top(&r);
  }
};

// Text at line and column of a level, with the column marks and the last
// line moved down to it (cut at the level's width).
inline void put_text(rpt_buf& buf, uint32_t line, uint32_t column, const std::string& text) {
  buf_line& record = *buf.line_record(line).line;
  for (size_t i = 0; i < text.size() && column + i <= buf.width; ++i) {
    record.text[column + i - 1] = text[i];
    buf.marks[column + i] = std::max(buf.marks[column + i], line);
  }
  buf.last_line = std::max(buf.last_line, line);
}

// The text of a line without its trailing blanks; "-" when the level has no
// such line.
inline std::string text_at(const rpt_buf& buf, uint32_t line) {
  const buf_line* found = buf.lines.find(line);
  if (!found) return "-";
  const std::string& t = found->text;
  return t.substr(0, t.find_last_not_of(' ') + 1);
}

// Every line of a level from 1 to its last line (text_at each).
inline std::vector<std::string> page_of(const rpt_buf& buf) {
  std::vector<std::string> out;
  for (uint32_t n = 1; n <= buf.last_line; ++n) out.push_back(text_at(buf, n));
  return out;
}

// Compiles an image of rows given as text (each cut or padded to columns).
inline img_blk* compile_image(rpt_blk& r, uint16_t start_column, uint32_t columns, const std::vector<std::string>& rows,
                              std::vector<const uint8_t*> items = {}, std::vector<const uint8_t*> chrs = {}) {
  img_blk image;
  image.start_column = start_column;
  image.rows = static_cast<uint32_t>(rows.size());
  image.columns = columns;
  for (std::string row : rows) {
    row.resize(columns, ' ');
    image.text += row;
  }
  return cmpl_img(&r, image, items, chrs);
}

// A compiled item at row and column of its image, columns wide, floating
// with the gap given (-1: not).
inline std::vector<uint8_t> item_record(uint32_t row, uint32_t column, int32_t columns, int8_t float_gap = -1) {
  std::vector<uint8_t> citm(kCitm.size, 0);
  put_u32(citm.data(), kCitm.field("row").offset, row);
  put_u32(citm.data(), kCitm.field("column").offset, column);
  put_u32(citm.data(), citm_cnv_field("rows").offset, 1);
  put_u32(citm.data(), citm_cnv_field("columns").offset, static_cast<uint32_t>(columns));
  citm[kCitm.field("item_byte_201").offset] = static_cast<uint8_t>(float_gap);
  return citm;
}

// A compiled characteristic record.
inline std::vector<uint8_t> chr_record(uint32_t row, uint32_t column, uint32_t rows, uint32_t columns,
                                       uint32_t attribute, uint8_t extra = 0) {
  std::vector<uint8_t> cchr(kCchr.size, 0);
  put_u32(cchr.data(), kCchr.field("row").offset, row);
  put_u32(cchr.data(), kCchr.field("column").offset, column);
  put_u32(cchr.data(), kCchr.field("rows").offset, rows);
  put_u32(cchr.data(), kCchr.field("columns").offset, columns);
  put_u32(cchr.data(), kCchr.field("attributes").offset, attribute);
  cchr[kCchr.field("colour").offset] = extra;
  return cchr;
}

// Loads and writes image number at level (no messages, no window).
inline bool write_image(rpt_blk& r, uint16_t number, uint16_t level = 0, rpt_wnd* window = nullptr) {
  return rm_exec_reg(&r, number) && rm_write_img(&r, number, nullptr, level, window);
}

}  // namespace vorn::test
