// Report buffers: the scratch pages in which a report assembles the lines of
// its current page before they are printed.
//
// A buffer level (rpt_buf) is as wide as the report and grows downwards line
// by line. It keeps its lines (the line file "BL": one buf_line per line
// number), the attribute runs of those lines (the attribute file "BC", any
// number of runs per line, in the order written) and its windows (the window
// file "SC", report_windows.h). No other part of the system reads these
// files, so they are plain containers held by the level.
//
// Column marks: for every column, the last line that content in that column
// reaches (0 = none). An image is placed below the marks of its columns,
// so two images side by side both begin at the top.
//
// Levels form chains. The base of a chain is level 0; each push opens a
// level one higher on top. The levels are linked in a ring: a level's next
// is the level above it, the top's next is the base; a level's parent is
// the level below, the base's parent is the top. A popped level is kept as
// its parent's spare and reused by the next push.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vorn {

struct rpt_blk;

// One line of a level (a record of its line file).
struct buf_line {
  uint32_t line = 0;
  uint32_t runs = 0;         // attribute runs of the line
  uint8_t printed = 0;       // 1 once the line is in the print file
  uint8_t block_start = 0;   // 1 on the first line of a block that must not be split over two pages
  std::string text;          // the level's width in characters, blank-padded
};

// One attribute run (a record of the attribute file).
struct buf_chr {
  uint32_t line = 0;
  uint32_t attribute = 0;    // the window manager's characteristic bits
  uint16_t column = 0;       // from 1
  uint16_t length = 0;       // in columns
  uint8_t extra = 0;
};

// The line file of a level: its lines in ascending numbers. Lines are
// written mostly downwards, so a new line is almost always appended; each
// line lives in a record of its own, so a line found stays where it is
// while others are added. Emptied records are kept for the lines of the
// next page: a report prints page after page of lines of the same width,
// and this way writes them without an allocation.
class BufferLines {
  using Records = std::vector<std::unique_ptr<buf_line>>;

 public:
  // Walks the lines as buf_line references.
  template <typename Base, typename Line>
  class Iterator {
   public:
    explicit Iterator(Base at) : at_(at) {}
    Line& operator*() const { return **at_; }
    Line* operator->() const { return at_->get(); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const Iterator& other) const = default;

   private:
    Base at_;
  };
  using iterator = Iterator<Records::const_iterator, buf_line>;
  using const_iterator = Iterator<Records::const_iterator, const buf_line>;

  iterator begin() { return iterator(lines_.cbegin()); }
  iterator end() { return iterator(lines_.cend()); }
  const_iterator begin() const { return const_iterator(lines_.cbegin()); }
  const_iterator end() const { return const_iterator(lines_.cend()); }
  bool empty() const { return lines_.empty(); }
  size_t size() const { return lines_.size(); }
  // The first line numbered above n.
  const_iterator upper_bound(uint32_t n) const;

  // Line n, or null.
  buf_line* find(uint32_t n) { return lookup(n); }
  const buf_line* find(uint32_t n) const { return lookup(n); }
  // A new line n, placed in order; n must not be present. Its fields are
  // as a default line's; a spare's text keeps its capacity.
  buf_line& insert(uint32_t n);
  // Line n, a new one when missing.
  buf_line& operator[](uint32_t n) {
    buf_line* found = find(n);
    return found ? *found : insert(n);
  }
  // Removes every line, keeping the records as spares.
  void drop();
  // Removes every line and its record.
  void clear();

 private:
  // The place of the first line numbered n or above.
  Records::const_iterator lower_bound(uint32_t n) const;
  buf_line* lookup(uint32_t n) const;

  Records lines_;
  Records spare_;
};

struct rpt_buf;

// A window of a level: a rectangle divided into cells of equal size.
// Placement types: a matrix builds each image in a cell level of its own and
// merges the cells into the window's level when all are filled or the level
// is emptied; across fills cells left to right, then a row of cells below;
// down fills cells top to bottom, then the next column of cells.
enum WindowPlacement : uint8_t { kWindowMatrix = 1, kWindowAcross = 2, kWindowDown = 3 };

struct rpt_wnd {
  uint16_t id = 0;            // non-zero once stored
  uint8_t type = 0;           // WindowPlacement
  int32_t height = 0, width = 0;
  int32_t cell_height = 0, cell_width = 0;
  int32_t cells_across = 0, cells_down = 0, cells = 0;
  uint16_t cells_used = 0;    // 0: the window is empty
  uint32_t first_line = 0, first_column = 0;
  uint32_t current_line = 0, current_column = 0;
  // A matrix window's filled cells (the cell file "SD"), by cell number.
  std::map<uint16_t, std::unique_ptr<rpt_buf>> cell_file;
};

struct rpt_buf {
  uint16_t level = 0;         // 0 for a base; a window cell's cell number
  BufferLines lines;                           // "BL"
  std::multimap<uint32_t, buf_chr> chrs;       // "BC", runs of a line in the order written
  std::map<uint16_t, rpt_wnd> windows;         // "SC", by window id
  uint16_t next_window_id = 1;
  uint16_t width = 0;
  uint32_t last_line = 0;     // the highest line the content reaches; 0 empty
  uint32_t pending = 0;       // blank lines owed at the top, not yet line records
  rpt_buf* parent = nullptr;  // the level below; in a base, the top of the chain
  rpt_buf* next = nullptr;    // the level above; the top's next is the base
  rpt_buf* spare = nullptr;   // the level last popped from above this one
  std::vector<uint32_t> marks;  // column marks, index 1 to width (0 unused)

  uint32_t mark(uint32_t column) const { return column >= 1 && column <= width ? marks[column] : 0; }
  // The highest mark over columns from .. to (cut at the width); 0 for none.
  uint32_t highest_mark(uint32_t from, uint32_t to) const;
  bool empty() const { return last_line == 0; }
  // Line n, made blank when missing; made tells which.
  struct LineFound {
    buf_line* line;
    bool made;
  };
  LineFound line_record(uint32_t n);
  // Adds a run after the runs its line already has.
  void add_run(const buf_chr& run);
  // Empties the line and attribute files, keeping their records for the
  // next page's lines.
  void drop_content();

 private:
  std::vector<std::multimap<uint32_t, buf_chr>::node_type> spare_chrs_;
};

// A new level of the given width, not linked to any chain.
std::unique_ptr<rpt_buf> new_level(uint16_t width);

// Opens a level on top of the report's current chain (a new base when the
// chain is empty). True: the level pushed. A spare level kept above the top
// is reused as it was left.
bool rm_push_buf(rpt_blk* rpt);

// The level numbered level of the current chain, or null.
rpt_buf* chain_level(rpt_blk* rpt, uint16_t level);
// The top of the current chain, or null when the chain is empty.
rpt_buf* chain_top(rpt_blk* rpt);

// With del: removes every line and attribute run, and with del_windows every
// window too (the next window id returns to 1); in every case zeroes the last
// line, the pending lines and the column marks. del_windows without del is
// an internal error ("rm_reset_buf - invalid parameters") and nothing is
// reset.
void rm_reset_buf(rpt_buf* buf, bool del, bool del_windows);

// Releases a level's files (lines, runs, windows with their cells).
void rm_free_buf(rpt_buf* buf);

}  // namespace vorn
