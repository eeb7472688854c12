#include "runtime/report/report_image_writing.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/message_record.h"
#include "runtime/process/message_files.h"
#include "runtime/report/buffer_merging.h"
#include "runtime/report/report_block.h"

namespace vorn {

namespace {

constexpr const char* kModule = "RM.C";

// One write of an image: the level written into, the image's columns in
// it, the line reached and the block-start value the next line takes.
struct ImageWrite {
  rpt_buf* level = nullptr;
  const img_blk* image = nullptr;
  ximg* work = nullptr;
  uint32_t rows = 0;           // rows left after the blank-row mode
  uint32_t first = 0, last = 0;  // the columns covered, cut at the level's width (last < first: none)
  uint32_t line = 0;           // L
  uint8_t block_start = 1;     // K
};

// Line n of the level: the record, made blank (block-start K) when missing.
// An existing line is to be printed again; its block-start flag is kept
// only for the image's first line.
buf_line& line_for_write(ImageWrite& w, uint32_t n) {
  auto [found, made] = w.level->line_record(n);
  buf_line& line = *found;
  if (made) {
    line.block_start = w.block_start;
  } else {
    line.printed = 0;
    line.block_start = w.block_start && line.block_start ? 1 : 0;
  }
  w.block_start = 0;
  return line;
}

// Puts text into the image's columns of a line, blank-padded.
void put_columns(const ImageWrite& w, buf_line& line, std::string_view text) {
  if (w.last < w.first) return;
  const size_t columns = w.last - w.first + 1;
  const size_t copied = std::min(columns, text.size());
  char* to = line.text.data() + (w.first - 1);
  if (copied) std::memcpy(to, text.data(), copied);
  std::memset(to + copied, ' ', columns - copied);
}

// The columns' marks set to a line, eight at a time: the compiler stores
// those as vectors, where a plain loop stores a column at a time.
void set_marks(uint32_t* marks, size_t n, uint32_t line) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (size_t k = 0; k < 8; ++k) marks[i + k] = line;
  for (; i < n; ++i) marks[i] = line;
}

// ---- the image's print options on its working area

bool blank_row(const ximg& work, uint32_t columns, uint32_t row) {
  if (work.row_flags[row]) return false;
  const std::string_view text(work.text.data() + size_t{row - 1} * columns, columns);
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// The attribute bits any of n cells has: one pass, so that a row without
// marked cells skips the run scan.
uint32_t attributes_present(const uint32_t* attributes, size_t n) {
  uint32_t any = 0;
  for (size_t cell = 0; cell < n; ++cell) any |= attributes[cell];
  return any;
}

void blank_hidden_cells(ximg& work) {
  if (!(work.attributes_given & report_bits::kHidden)) return;
  const size_t n = work.text.size();
  const uint32_t* attributes = work.attributes.data();
  char* text = work.text.data();
  for (size_t cell = 0; cell < n; ++cell) {
    const uint32_t a = attributes[cell];
    if ((a & report_bits::kHidden) && !(a & report_bits::kShownBlank)) text[cell] = ' ';
  }
}

// Moves an item left towards the text before it, leaving float_gap blank
// columns between them.
void float_item(const img_blk& img, ximg& work, const rpt_itm& item) {
  const uint32_t cols = img.columns;
  if (item.column < 2 || item.column > cols || item.row < 1 || item.row > img.rows) return;
  const uint32_t last_row = std::min<uint32_t>(img.rows, item.row + std::max<uint32_t>(item.display_rows, 1) - 1);
  const uint32_t width = std::min<uint32_t>(std::max<uint32_t>(item.display_columns, 1), cols - item.column + 1);
  auto cell = [&](uint32_t row, uint32_t column) { return size_t{row - 1} * cols + column - 1; };
  uint32_t blanks = 0;
  for (uint32_t c = item.column - 1; c >= 1; --c) {
    bool all_blank = true;
    for (uint32_t r = item.row; r <= last_row && all_blank; ++r) all_blank = work.text[cell(r, c)] == ' ';
    if (!all_blank) break;
    ++blanks;
  }
  // A gap below -1 (no compile makes one) moves the item no further than
  // the blanks before it.
  const int32_t shift = std::min<int32_t>(static_cast<int32_t>(blanks), static_cast<int32_t>(blanks) - item.float_gap);
  if (shift <= 0) return;
  const uint32_t s = static_cast<uint32_t>(shift);
  for (uint32_t r = item.row; r <= last_row; ++r) {
    for (uint32_t c = item.column; c < item.column + width; ++c) {
      work.text[cell(r, c - s)] = work.text[cell(r, c)];
      work.attributes[cell(r, c - s)] = work.attributes[cell(r, c)];
      work.extras[cell(r, c - s)] = work.extras[cell(r, c)];
    }
    for (uint32_t c = std::max(item.column, item.column + width - s); c < item.column + width; ++c) {
      work.text[cell(r, c)] = ' ';
      work.attributes[cell(r, c)] = 0;
      work.extras[cell(r, c)] = 0;
    }
  }
}

void move_row(ximg& work, uint32_t columns, uint32_t from, uint32_t to) {
  const size_t f = size_t{from - 1} * columns, t = size_t{to - 1} * columns;
  std::copy_n(work.text.begin() + f, columns, work.text.begin() + t);
  std::copy_n(work.attributes.begin() + f, columns, work.attributes.begin() + t);
  std::copy_n(work.extras.begin() + f, columns, work.extras.begin() + t);
  work.row_flags[to] = work.row_flags[from];
  std::fill_n(work.text.begin() + f, columns, ' ');
  std::fill_n(work.attributes.begin() + f, columns, 0);
  std::fill_n(work.extras.begin() + f, columns, 0);
  work.row_flags[from] = 0;
}

uint32_t drop_trailing_blank_rows(const ximg& work, uint32_t columns, uint32_t rows) {
  while (rows && blank_row(work, columns, rows)) --rows;
  return rows;
}

// The rows left after the image's blank-row mode.
uint32_t apply_blank_rows(const img_blk& img, ximg& work) {
  uint32_t rows = img.rows;
  const uint8_t mode = img.blank_row_mode;
  if (mode == kBlankRowsDropTrailing || mode == kBlankRowsSqueezed) rows = drop_trailing_blank_rows(work, img.columns, rows);
  if (mode == kBlankRowsToBottom || mode == kBlankRowsSqueezed) {
    uint32_t free_row = 0;  // the first blank row above the rows looked at
    for (uint32_t r = 1; r <= rows; ++r) {
      if (blank_row(work, img.columns, r)) {
        if (!free_row) free_row = r;
      } else if (free_row) {
        // The rows from free_row to r are blank now.
        move_row(work, img.columns, r, free_row++);
      }
    }
  }
  if (mode == kBlankRowsSqueezed) rows = drop_trailing_blank_rows(work, img.columns, rows);
  return rows;
}

void prepare_working_area(rpt_blk* rpt, const img_blk& img, ximg& work) {
  blank_hidden_cells(work);
  for (auto it = rpt->items.lower_bound({img.number, 0, 0}); it != rpt->items.end() && std::get<0>(it->first) == img.number;
       ++it)
    if (it->second.float_gap != -1) float_item(img, work, it->second);
}

// ---- writing into the level

// One image row to buffer line n: its attribute runs, then its characters.
void write_row(ImageWrite& w, uint32_t row, uint32_t n) {
  const img_blk& img = *w.image;
  const size_t at = size_t{row - 1} * img.columns;
  const uint32_t* attributes = w.work->attributes.data() + at;
  const uint8_t* extras = w.work->extras.data() + at;
  uint32_t runs = 0;
  // Only cells with an attribute besides hidden make runs; most rows have none.
  constexpr uint32_t kMarks = ~report_bits::kHidden;
  const bool marked = (w.work->attributes_given & kMarks) && (attributes_present(attributes, img.columns) & kMarks);
  for (uint32_t c = 0; marked && c < img.columns;) {
    const uint32_t a = attributes[c];
    const uint8_t extra = extras[c];
    uint32_t end = c + 1;
    while (end < img.columns && attributes[end] == a && extras[end] == extra) ++end;
    const uint32_t column = w.first + c;
    // A run beyond the level's width is cut there (or dropped): the print
    // line is as wide as the level.
    if ((a & ~report_bits::kHidden) && column <= w.level->width) {
      const uint32_t length = std::min(end - c, w.level->width - column + 1);
      w.level->add_run(buf_chr{n, a, static_cast<uint16_t>(column), static_cast<uint16_t>(length), extra});
      ++runs;
    }
    c = end;
  }
  buf_line& line = line_for_write(w, n);
  line.runs += runs;
  put_columns(w, line, std::string_view(w.work->text.data() + at, img.columns));
}

// The queued messages below the image, cut into pieces of its width; the
// file is emptied once they are written.
void write_messages(ImageWrite& w, arb* messages) {
  if (no_messages(messages)) return;
  const auto records = message_records(messages, "add_msg() - msg start failed");
  if (!records || records->empty()) return;
  const size_t width = w.image->columns ? w.image->columns : std::string::npos;
  for (const std::vector<uint8_t>& record : *records) {
    const std::optional<MessageRecord> m = decode_message_record(record);
    if (!m) continue;
    std::string_view text = m->text.substr(0, kProcessMessageText);
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    size_t at = 0;
    do {
      buf_line& line = line_for_write(w, ++w.line);
      put_columns(w, line, text.substr(at, width));
      at = width == std::string::npos ? text.size() : at + width;
    } while (at < text.size());
  }
  empty_messages(messages, "add_msg() - message delete failed");
}

// Lines after the image and the lines it keeps free below them.
void keep_lines(ImageWrite& w) {
  const img_blk& img = *w.image;
  rpt_buf& t = *w.level;
  if (!img.lines_kept) {
    t.last_line = std::max(t.last_line, w.line);
    return;
  }
  for (uint32_t n = w.line - img.lines_after + 1; n <= w.line; ++n) {
    buf_line& line = *t.line_record(n).line;
    line.printed = 0;
    line.block_start = 0;
  }
  for (uint32_t n = w.line + 1; n <= w.line + img.lines_kept; ++n) {
    auto [line, made] = t.line_record(n);
    line->printed = made || n > t.last_line ? 1 : 0;
    line->block_start = 0;
  }
  t.last_line = std::max(t.last_line, w.line + img.lines_kept);
}

// ---- windows

void end_window_run(rpt_wnd& win) {
  win.cells_used = 0;
  win.current_line = 0;
  win.current_column = 0;
}

// The next place of an image in a window that has cells used; the window
// ends (no cells used) when it has no cell left for it. False after an
// internal error.
bool scroll_pos(rpt_wnd& win, rpt_buf& level, rpt_buf* cell, const img_blk& img, uint32_t message_lines) {
  const uint32_t cw = static_cast<uint32_t>(win.cell_width);
  switch (win.type) {
    case kWindowMatrix:
      if (++win.cells_used > win.cells) {
        sys_err(kModule, __LINE__, "scroll_pos - matrix down scrolling didn't flush");
        return false;
      }
      cell->level = win.cells_used;
      return true;
    case kWindowAcross:
      for (;;) {
        if (++win.cells_used > win.cells) return end_window_run(win), true;
        const uint32_t k = (win.cells_used - 1u) % static_cast<uint32_t>(win.cells_across) + 1;
        const uint32_t slot = win.first_column + (k - 1) * cw;
        if (k == 1) {
          win.current_line = 1 + level.highest_mark(slot, slot + cw);
          win.current_column = slot;
          return true;
        }
        if (level.highest_mark(slot, slot + cw - 1) < win.current_line) {
          win.current_column = slot;
          return true;
        }
      }
    case kWindowDown:
      for (;;) {
        win.current_line = 1 + level.highest_mark(win.current_column, win.current_column + cw - 1);
        const uint64_t needed = (img.separator != ' ' ? 1u : 0u) + uint64_t{img.lines_after} + win.current_line +
                                static_cast<uint32_t>(win.cell_height) + message_lines;
        if (needed <= uint64_t{win.first_line} + static_cast<uint32_t>(win.height)) return true;
        if (++win.cells_used > win.cells_across) return end_window_run(win), true;
        win.current_line = win.first_line;
        win.current_column += cw;
      }
    default:
      sys_err(kModule, __LINE__, "scroll_pos() - unexpected case switch");
      return false;
  }
}

}  // namespace

bool rm_write_img(rpt_blk* rpt, uint16_t number, arb* message_file, uint16_t level, rpt_wnd* win) {
  img_blk* found = report_image(rpt, number);
  if (!found) {
    sys_err(kModule, __LINE__, "rm_write_img - image read failed");
    return false;
  }
  rpt->scratch_image = *found;
  const img_blk& img = rpt->scratch_image;
  rpt_buf* target = chain_level(rpt, level);
  if (!target) {
    sys_err(kModule, __LINE__, "write_img - invalid buffer id");
    return false;
  }
  ImageWrite w;
  w.image = &img;
  w.work = img.work;
  if (img.rows) {
    if (!w.work) {
      sys_err(kModule, __LINE__, "write_img - No ximg provided");
      return false;
    }
    prepare_working_area(rpt, img, *w.work);
    w.rows = apply_blank_rows(img, *w.work);
  }
  // A matrix window builds the image in a cell level of its own, which then
  // takes the target's place.
  std::unique_ptr<rpt_buf> cell;
  w.level = target;
  if (win && win->type == kWindowMatrix) {
    cell = new_level(static_cast<uint16_t>(win->cell_width));
    cell->parent = cell->next = cell.get();
    w.level = cell.get();
  }
  uint32_t base = 0, offset = 0;
  if (win && win->cells_used) {
    if (!scroll_pos(*win, *w.level, cell.get(), img, rm_msg_lines(message_file, img.columns))) return false;
    if (win->cells_used) {
      base = win->current_line - 1;
      offset = win->current_column - win->first_column;
    }
  }
  w.first = img.start_column + offset;
  w.last = std::min<uint32_t>(w.first + img.columns - 1, w.level->width);
  if (!win || !win->cells_used) {
    base = w.level->empty() ? 0 : w.level->highest_mark(w.first, w.last);
    if (win) {
      if (static_cast<int64_t>(win->height) < int64_t{base} + 1) return true;
      win->cells_used = 1;
      win->first_line = win->current_line = base + 1;
      win->first_column = win->current_column = img.start_column;
      if (cell) cell->level = 1;
    }
  }
  w.line = base;
  for (uint32_t i = 0; i < img.lines_before; ++i) put_columns(w, line_for_write(w, ++w.line), {});
  for (uint32_t r = 1; r <= w.rows; ++r) write_row(w, r, ++w.line);
  if (message_file) write_messages(w, message_file);
  if (img.separator != ' ') put_columns(w, line_for_write(w, ++w.line), std::string(img.columns, img.separator));
  w.line += img.lines_after;
  if (w.first <= w.last) set_marks(w.level->marks.data() + w.first, w.last - w.first + 1, w.line);
  if (w.work) {
    std::memset(w.work->attributes.data(), 0, w.work->attributes.size() * sizeof(uint32_t));
    std::memset(w.work->extras.data(), 0, w.work->extras.size());
    w.work->attributes_given = 0;
  }
  keep_lines(w);
  if (cell) {
    const uint16_t cell_number = cell->level;
    win->cell_file[cell_number] = std::move(cell);
    if (win->cells_used == win->cells) flush(target, win);
  }
  return true;
}

}  // namespace vorn
