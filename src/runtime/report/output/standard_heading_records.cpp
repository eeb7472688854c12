/*
 * Builds and edits the STD record and the STDHITM records purely in memory; no file is touched
 * here. std_at_report_start comes first, because the width it stores fixes where each heading line
 * begins. gen_page_heading then fills the page lines, and std_set_page_number later overwrites
 * just the digits. For column headings, mark_image_columns stamps the columns an image covers with
 * the row counter, and gen_std_colh accepts a heading only where those stamps equal the row kept
 * in its STDHITM record, so the marking has to precede the placing.
 */
#include "runtime/report/output/standard_heading_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/error_report.h"

namespace vorn {

namespace {

constexpr const char* kModule = "OP";
constexpr size_t kPageHeading = kStd.field("page_heading").offset;
constexpr size_t kColumnHeading = kStd.field("column_heading").offset;
constexpr size_t kHeadingWidth = 30;
// There are 255 column marks, and three lines of 255 characters exactly fill a 765-byte heading
// area.
constexpr uint32_t kMaxColumn = 255;

uint16_t width_of(const StdRecord& std) { return static_cast<uint16_t>(get_uint(std.data(), kStd.field("width"))); }

char* page_line(StdRecord& std, int k) {
  return reinterpret_cast<char*>(std.data()) + kPageHeading + size_t(k - 1) * width_of(std);
}
char* column_line(StdRecord& std, int k) {
  return reinterpret_cast<char*>(std.data()) + kColumnHeading + size_t(k - 1) * width_of(std);
}

// Length up to the last non-blank.
size_t trimmed(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? 0 : end + 1;
}

// Text up to its last non-blank, centred in a line of w or cut to w.
void centre(char* line, uint16_t w, std::string_view text) {
  // An odd spare blank goes to the right: 11 characters in a line of 80 start at offset 34,
  // columns 35 to 45. The rest of the line is left as it was, so it must already be blank.
  const size_t length = std::min<size_t>(trimmed(text), w);
  std::copy_n(text.begin(), length, line + (w - length) / 2);  // an empty view may have no data
}

// Column counts from 1 and must lie in 1 to 255; nothing here checks it.
uint16_t column_mark(const StdRecord& std, uint32_t column) {
  return static_cast<uint16_t>(get_uint(std.data(), kStd.field("column_marks").at(column - 1)));
}

bool blank(const char* area, size_t length) { return std::all_of(area, area + length, [](char c) { return c == ' '; }); }

// What gen_std_colh has placed so far.
struct Placement {
  // Gathered over all records, so that gen_std_colh can drop a heading line no item used.
  bool any = false, first_line = false, second_line = false, underscores = false;
};

// Where a heading of `length` characters starts for an item at column,
// width wide: -1 for an unknown alignment.
int32_t heading_start(uint8_t align, uint32_t column, uint32_t width, size_t length) {
  // With column 10, width 8 and 5 characters, right alignment gives 10 + 8 - 5 = 13, ending in
  // column 17, and centring gives 10 + 3 / 2 = 11. The signed casts matter because a heading may
  // be longer than its item is wide.
  switch (align) {
    case alignment::kLeft: return static_cast<int32_t>(column);
    case alignment::kRight: return static_cast<int32_t>(column + width) - static_cast<int32_t>(length);
    case alignment::kCentre: return static_cast<int32_t>(column) + (static_cast<int32_t>(width) - static_cast<int32_t>(length)) / 2;
    default: return -1;
  }
}

// Places both lines of a heading or neither: each test comes before the first write, so a refused
// record leaves the lines as they were.
void place_item(StdRecord& std, const StdhitmRecord& r, Placement& placed) {
  const uint16_t w = width_of(std);
  const auto column = static_cast<uint32_t>(get_uint(r.data(), kStdhitm.field("column")));
  if (column < 1 || column > w) return;
  const auto width = static_cast<uint32_t>(get_uint(r.data(), kStdhitm.field("width")));
  const auto row = static_cast<uint16_t>(get_uint(r.data(), kStdhitm.field("image_row")));
  const auto align = static_cast<uint8_t>(get_uint(r.data(), kStdhitm.field("alignment")));
  // Characters left from the item's column to the line end, at most a heading field: column 70 in
  // a line of 80 leaves 11. This also keeps the mark test below within the line.
  const size_t room = std::min<size_t>(w - column + 1, kHeadingWidth);
  const std::string_view h1 = field_text(r.data(), kStdhitm.field("heading_1")).substr(0, room);
  const std::string_view h2 = field_text(r.data(), kStdhitm.field("heading_2")).substr(0, room);
  const size_t l1 = trimmed(h1), l2 = trimmed(h2), m = std::max(l1, l2);
  // The longer of the two headings is tested from the item's own column, not from its aligned
  // start. One column that belongs to another image's row refuses the whole record.
  for (uint32_t c = column; c < column + m; ++c)
    if (column_mark(std, c) != row) return;
  const int32_t s1 = heading_start(align, column, width, l1), s2 = heading_start(align, column, width, l2);
  if (s1 < 0 || s2 < 0) {
    sys_err(kModule, __LINE__, "gen_std_colh() - unexpected case switch");
    return;
  }
  // A heading that would start left of the line or run past it is not placed.
  auto fits = [&](int32_t start, size_t length) { return length == 0 || (start >= 1 && start + length - 1 <= w); };
  if (!fits(s1, l1) || !fits(s2, l2)) return;
  char* line1 = column_line(std, 1);
  char* line2 = column_line(std, 2);
  // The record placed first keeps its columns; a later one that would touch either of its lines is
  // dropped.
  if ((l1 && !blank(line1 + s1 - 1, l1)) || (l2 && !blank(line2 + s2 - 1, l2))) return;
  std::memcpy(line1 + s1 - 1, h1.data(), l1);
  std::memcpy(line2 + s2 - 1, h2.data(), l2);
  placed.first_line |= l1 > 0;
  placed.second_line |= l2 > 0;
  placed.any |= m > 0;
  if (get_uint(std.data(), kStd.field("heading_kind")) != heading_kind::kRenewed || m == 0) return;
  int32_t start = static_cast<int32_t>(column);
  // Underscores begin at the leftmost heading that has text. Right-aligned at column 10, width 12,
  // lengths 5 and 8 start at 17 and 14, so 8 underscores run from 14 to 21 and cover both. An
  // empty heading is ignored, since its computed start means nothing.
  if (align != alignment::kLeft) start = l1 && l2 ? std::min(s1, s2) : (l1 ? s1 : s2);
  const size_t count = std::min<size_t>(m, w - start + 1);
  std::memset(column_line(std, 3) + start - 1, '_', count);
  placed.underscores = true;
}

// Moves column heading lines from..3 up by one and blanks line 3.
void move_lines_up(StdRecord& std, int from) {
  const uint16_t w = width_of(std);
  // Ascending order is needed: each line is copied up before the next pass overwrites it.
  for (int k = from; k < 3; ++k) std::memcpy(column_line(std, k), column_line(std, k + 1), w);
  std::memset(column_line(std, 3), ' ', w);
}

}  // namespace

StdRecord std_at_report_start(uint16_t width, std::string_view title, char underline) {
  StdRecord std{};
  std.fill(' ');
  // The bytes before the title are numbers, so they become zero instead of blank; a zero column
  // mark means that no image has covered the column.
  std::fill(std.begin(), std.begin() + kStd.field("title").offset, uint8_t{0});
  // A wider report is cut to 255 here, which keeps the three lines inside their area and the
  // columns within the marks.
  put_uint(std.data(), kStd.field("width"), std::min<uint16_t>(width, kMaxColumn));
  // The counter starts at 1 because 0 in a column mark already stands for an uncovered column.
  put_uint(std.data(), kStd.field("image_row"), 1);
  std[kStd.field("heading_kind").offset] = heading_kind::kWithColumns;
  put_text(std.data(), kStd.field("title"), title);
  std[kStd.field("underline").offset] = static_cast<uint8_t>(underline);
  std[kStd.field("heading_mark").offset] = '1';
  std[kStd.field("first_subheading").offset] = '0';
  std[kStd.field("last_subheading").offset] = '1';
  // The column heading area: blank, and its last 255 bytes the underline
  // character, whatever the width.
  std::memset(std.data() + 1859, static_cast<uint8_t>(underline), 2114 - 1859);
  std[kStd.field("one").offset] = '1';
  std[kStd.field("unused").offset] = ' ';
  return std;
}

// image_row has to be the STD counter as it stands before mark_image_columns handles the same
// image, since that call stamps the value and then counts on.
StdhitmRecord stdhitm_record(uint16_t column, uint16_t width, uint16_t image_row, uint8_t align,
                             std::string_view heading_1, std::string_view heading_2) {
  StdhitmRecord r{};
  put_uint(r.data(), kStdhitm.field("column"), column);
  put_uint(r.data(), kStdhitm.field("width"), width);
  put_uint(r.data(), kStdhitm.field("image_row"), image_row);
  put_uint(r.data(), kStdhitm.field("alignment"), align);
  put_text(r.data(), kStdhitm.field("heading_1"), heading_1);
  put_text(r.data(), kStdhitm.field("heading_2"), heading_2);
  r[kStdhitm.field("unused").offset] = ' ';
  return r;
}

// The view points into the record, so it lasts only as long as the record and shows later changes
// to it.
std::string_view std_page_line(const StdRecord& std, int k) {
  return {reinterpret_cast<const char*>(std.data()) + kPageHeading + size_t(k - 1) * width_of(std), width_of(std)};
}

std::string_view std_column_line(const StdRecord& std, int k) {
  return {reinterpret_cast<const char*>(std.data()) + kColumnHeading + size_t(k - 1) * width_of(std), width_of(std)};
}

namespace {

// The page number as line 2 shows it: 5 digits with leading zeros.
std::string page_digits(uint32_t page) {
  char number[16];
  // Always five digits, so a new number exactly covers the old one: 7 gives 00007, and 123456
  // wraps to 23456.
  std::snprintf(number, sizeof number, "%.*u", 5, page % 100000);
  return number;
}

// The right-hand block of line 2: user id, a blank, the label, a blank,
// five digits, the line's last label + 10 columns.
size_t right_block_width(std::string_view label) { return 3 + 1 + label.size() + 1 + 5; }

}  // namespace

void gen_page_heading(StdRecord& std, const PageHeadingTexts& t) {
  const uint16_t w = width_of(std);
  centre(page_line(std, 1), w, t.database);
  char* line2 = page_line(std, 2);
  // The centred text goes in first; the date and the right-hand block are written over it where a
  // narrow line makes them meet.
  centre(line2, w, t.heading_text);
  put_text(std.data(), kStd.field("date"), t.date);
  // The label is kept in the record because std_set_page_number measures it again to learn whether
  // the block was placed.
  put_text(std.data(), kStd.field("page_label"), t.page_label);
  std::copy_n(t.date.begin(), std::min<size_t>(trimmed(t.date), w), line2);  // an empty view may have no data
  const std::string_view label = t.page_label.substr(0, trimmed(t.page_label));
  // Only when the line is that wide.
  const std::string right =
      std::string(t.user_id.substr(0, 3)) + ' ' + std::string(label) + ' ' + page_digits(t.page_number);
  // The block is placed whole or left out: a four-letter label needs 3 + 1 + 4 + 1 + 5 = 14
  // columns.
  if (right.size() <= w) std::memcpy(line2 + w - right.size(), right.data(), right.size());
  centre(page_line(std, 3), w, field_text(std.data(), kStd.field("title")));
}

void std_set_page_number(StdRecord& std, uint32_t page) {
  put_uint(std.data(), kStd.field("page_number"), page);
  const uint16_t w = width_of(std);
  const std::string_view label = field_text(std.data(), kStd.field("page_label"));
  // Same test as in gen_page_heading: without it, digits would land on a line that has no block.
  // The number field above is updated either way.
  if (right_block_width(label.substr(0, trimmed(label))) > w) return;
  const std::string digits = page_digits(page);
  std::memcpy(page_line(std, 2) + w - digits.size(), digits.data(), digits.size());
}

void gen_std_colh(StdRecord& std, const std::vector<StdhitmRecord>& items) {
  Placement placed;
  for (const StdhitmRecord& r : items) place_item(std, r, placed);
  // With nothing placed, the line count and the heading mark keep their values.
  if (!placed.any) return;
  const bool renewed = get_uint(std.data(), kStd.field("heading_kind")) == heading_kind::kRenewed;
  uint8_t lines = renewed ? 3 : 2;
  if (!placed.first_line) move_lines_up(std, 1), --lines;
  else if (!placed.second_line && placed.underscores) move_lines_up(std, 2), --lines;
  std[kStd.field("column_heading_lines").offset] = lines;
  std[kStd.field("heading_mark").offset] = '0';
}

void mark_image_columns(StdRecord& std, uint32_t start_column, uint32_t width) {
  const auto row = static_cast<uint16_t>(get_uint(std.data(), kStd.field("image_row")));
  // A column already marked keeps its earlier row, so overlapping images leave it to the first
  // one. A start column of 0 begins at 1, and columns beyond 255 have no mark.
  for (uint32_t c = std::max<uint32_t>(start_column, 1); c <= start_column + width && c <= kMaxColumn; ++c)
    if (column_mark(std, c) == 0) put_uint(std.data(), kStd.field("column_marks").at(c - 1), row);
  // The counter moves on even if no column was free, so each image has a row number of its own.
  put_uint(std.data(), kStd.field("image_row"), row + 1);
}

}  // namespace vorn
