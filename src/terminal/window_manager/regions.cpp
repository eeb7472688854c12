#include "terminal/window_manager/regions.h"

#include <algorithm>
#include <cstring>

#include "core/error_report.h"
#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/region_layout.h"

namespace vorn {

namespace {

int32_t region_rows_of(const wnd* w) { return w->attach.region_rows; }

uint16_t number_of(const wnd* w, const reg* region) {
  for (size_t i = 0; i < w->regions.size(); ++i)
    if (w->regions[i].get() == region) return static_cast<uint16_t>(i + 1);
  return 0;
}

void unplace(reg* r) { r->grid_column = r->row_position = r->shown_rows = 0; }

// Places next after previous in the window's grid.
void get_rel_pos(const wnd* w, const reg* previous, reg* next) {
  const int32_t height = region_rows_of(w), virtual_rows = w->virtual_rows, window_rows = w->attach.rows;
  const uint16_t columns = w->grid_columns;
  if (!previous->placed()) return unplace(next);
  const int32_t row = previous->row_position;
  auto set = [&](int32_t column, int32_t at, int32_t shown) {
    next->grid_column = static_cast<uint16_t>(column);
    next->row_position = static_cast<uint16_t>(at);
    next->shown_rows = static_cast<uint16_t>(shown);
  };
  switch (w->attach.scroll_type) {
    case 0: case 1:
      if (row + height <= virtual_rows) return set(previous->grid_column, row + height, height);
      if (previous->grid_column == columns) return unplace(next);
      return set(previous->grid_column + 1, 1, height);
    case 2:
      if (previous->grid_column < columns) return set(previous->grid_column + 1, row, height);
      if (row + height > virtual_rows) return unplace(next);
      return set(1, row + height, height);
    case 3:
      if (row + previous->rows + next->rows - 1 <= window_rows)
        return set(previous->grid_column, row + previous->rows, next->rows);
      if (previous->grid_column == columns) return unplace(next);
      return set(previous->grid_column + 1, 1, next->rows);
    case 4: {
      // Rows hidden above the window (a first region shown from below its
      // top) take no room.
      const int32_t rows = previous->rows - previous->hidden_rows;
      int32_t column = previous->grid_column, at = row + previous->shown_rows;
      if (row + rows - 1 >= window_rows) {
        if (previous->grid_column == columns) return unplace(next);
        column = previous->grid_column + 1;
        at = row + rows - window_rows;
      }
      // In the last column a region running past the bottom shows what fits.
      const int32_t shown = column == columns ? std::min(next->rows, window_rows - at + 1) : next->rows;
      return set(column, at, shown);
    }
    default:
      sys_err("WM2", __LINE__, "get_rel_pos() - bad scroll type");
  }
}

// Free rows and the more state after the last placed region.
void count_free_rows(wnd* w) {
  const int32_t height = region_rows_of(w), columns = w->grid_columns;
  const reg* last = w->last_placed;
  const bool stacked = w->attach.scroll_type >= 3;
  int32_t free_rows = columns * w->attach.rows;
  w->shown_rows_of_last = 0;
  if (last) {
    if (stacked) {
      // One row fewer than lie below the last region: a region that waits
      // while a single row is left still counts as waiting.
      free_rows = (columns - last->grid_column + 1) * w->attach.rows - last->row_position - last->shown_rows;
      if (last->shown_rows < last->rows) w->shown_rows_of_last = last->shown_rows;
    } else {
      free_rows = (columns - last->grid_column + 1) * w->virtual_rows - last->row_position - height + 1;
    }
  }
  w->free_rows = static_cast<uint16_t>(std::max(0, free_rows));
  w->more_state = 0;
  if (w->free_rows > 0) return;
  if (!stacked) {
    const size_t cells = size_t(w->grid_rows) * w->grid_columns;
    w->more_state = w->regions.size() == cells ? 1 : w->regions.size() > cells + 1 ? 3 : 2;
    return;
  }
  int32_t hidden = last ? last->rows - last->shown_rows : 0;
  for (size_t i = last ? number_of(w, last) : 0; i < w->regions.size() && hidden < 2 * height; ++i)
    hidden += w->regions[i]->rows;
  w->more_state = hidden >= 2 * height ? 3 : hidden < height ? 1 : 2;
}

// Places the regions after `from` again and counts what is placed.
void relayout(wnd* w, const reg* from) {
  for (size_t i = number_of(w, from); i < w->regions.size(); ++i)
    get_rel_pos(w, w->regions[i - 1].get(), w->regions[i].get());
  w->last_placed = nullptr;
  w->last_placed_number = 0;
  for (size_t i = 0; i < w->regions.size() && w->regions[i]->placed(); ++i) {
    w->last_placed = w->regions[i].get();
    w->last_placed_number = static_cast<uint16_t>(i + 1);
  }
  w->region_count = static_cast<uint16_t>(w->regions.size());
  count_free_rows(w);
}

// The first region goes to the top of the first column, all of it shown.
void place_first(wnd* w, reg* first) {
  first->grid_column = 1;
  first->row_position = 1;
  first->hidden_rows = 0;
  first->shown_rows = static_cast<uint16_t>(w->attach.scroll_type >= 3 ? first->rows : region_rows_of(w));
}

// Rows of the region that must show: the window's rows wanted, at most the
// region's own rows (a short region is seen whole).
int32_t rows_wanted_of(const wnd* w, const reg* region) {
  return std::min<int32_t>(w->rows_wanted, region->rows);
}

// Deletes what the window's files hold of a region that goes.
void drop_region_records(wnd* w, uint32_t region_id) {
  delete_region_runs(w, region_id);
  delete_region_items(w, region_id);
}

// Drops the first region of the window with its characteristics and items.
void drop_first(wnd* w) {
  reg* gone = w->regions.front().get();
  drop_region_records(w, gone->id);
  if (w->current_region == gone) {
    w->current_region = nullptr;
    w->current_number = 0;
  } else if (w->current_number > 0) {
    --w->current_number;
  }
  if (w->region_number > 0) --w->region_number;
  w->regions.erase(w->regions.begin());
}

// Scrolls the window so that region shows its rows wanted: regions are
// dropped from the front, oldest first, and the rest laid out again.
void scroll_reg(wnd* w, reg* region) {
  const uint8_t type = w->attach.scroll_type;
  if (type > 4) {
    sys_err("WM2", __LINE__, "scroll_reg() - bad scroll type");
    return;
  }
  if (type <= 2) {
    const int32_t k = int32_t(number_of(w, region)) - int32_t(w->grid_rows) * int32_t(w->grid_columns);
    if (k <= 0) {
      sys_err("WM2", __LINE__, "scroll_reg() - bad current region");
      return;
    }
    for (int32_t i = 0; i < k; ++i) drop_first(w);
    place_first(w, w->regions.front().get());
    relayout(w, w->regions.front().get());
  } else {
    // Stacked regions: drop whole regions while all their rows are needed;
    // in a type 4 window the next one may then show only its lower rows.
    while (region->shown_rows < rows_wanted_of(w, region) && w->regions.front().get() != region) {
      reg* first = w->regions.front().get();
      const int32_t needed = region->placed() ? rows_wanted_of(w, region) - region->shown_rows : first->shown_rows;
      if (type == 4 && needed < first->shown_rows) {
        first->hidden_rows = static_cast<uint16_t>(first->hidden_rows + needed);
        first->shown_rows = static_cast<uint16_t>(first->shown_rows - needed);
      } else {
        drop_first(w);
        place_first(w, w->regions.front().get());
      }
      relayout(w, w->regions.front().get());
    }
  }
  w->scroll_mark = 0;
}

// After a region was inserted or regions were deleted: the window scrolls
// when the region does not show the rows wanted, then everything after it is
// placed again.
void adjust_reg_pos(wnd* w, reg* from) {
  relayout(w, from);
  if (from && w->rows_wanted && from->shown_rows < rows_wanted_of(w, from)) scroll_reg(w, from);
}

void insert_reg(wnd* w, std::unique_ptr<reg> made) {
  reg* region = made.get();
  const size_t n = w->region_number, count = w->regions.size();
  size_t at = n == 0 || count == 0 ? 0 : std::min(n, count);
  w->regions.insert(w->regions.begin() + ptrdiff_t(at), std::move(made));
  w->region_number = w->current_number = static_cast<uint16_t>(at + 1);
  w->current_region = region;
  if (at == 0) {
    place_first(w, region);
    // A type 4 window asked for fewer rows shows the region's lower rows.
    if (w->attach.scroll_type == 4 && w->rows_wanted && w->rows_wanted < region->rows) {
      region->shown_rows = w->rows_wanted;
      region->hidden_rows = static_cast<uint16_t>(region->rows - w->rows_wanted);
    }
  } else {
    get_rel_pos(w, w->regions[at - 1].get(), region);
  }
  adjust_reg_pos(w, region);
}

std::unique_ptr<reg> new_region(wnd* w, int32_t rows, int32_t columns) {
  auto region = std::make_unique<reg>();
  region->id = ++w->last_region_id;
  region->window = w;
  region->rows = rows;
  region->columns = columns;
  region->row_bytes.assign(size_t(rows), kRowTextChanged | kRowAttrChanged);
  region->text.assign(size_t(rows) * size_t(columns), ' ');
  return region;
}

// Copies text of text_rows x text_columns into the region: only what fits.
void copy_text(reg* region, const char* text, int32_t text_rows, int32_t text_columns) {
  if (!text) return;
  const int32_t rows = std::min(text_rows, region->rows), width = std::min(text_columns, region->columns);
  for (int32_t r = 0; r < rows; ++r)
    std::memcpy(region->row_text(r + 1), text + size_t(r) * size_t(text_columns), size_t(width));
}

}  // namespace

reg* find_treg(wnd* window, uint16_t number) {
  if (number == 0 || number > window->regions.size()) return nullptr;
  return window->regions[number - 1u].get();
}

bool SET_CUR_REG(wnd* window) {
  if (window->region_number != 0 && window->region_number == window->current_number && window->current_region)
    return true;
  reg* region = find_treg(window, window->region_number);
  if (!region) {
    sys_err("WM2", __LINE__, "SET_CUR_REG() - bad reg no.");
    window->status = kStatusNoSuchRegion;
    window->current_region = nullptr;
    window->current_number = 0;
    return false;
  }
  window->current_region = region;
  window->current_number = window->region_number;
  return true;
}

bool wm_write_reg(wnd* window, const char* text, arb* chr_file) { return wm_write_reg(window, text, nullptr, chr_file); }

bool wm_write_reg(wnd* window, const char* text, std::vector<ItemImage>* items, arb* chr_file) {
  if (!window) {
    sys_err("WM2", __LINE__, "wm_write_reg() - bad reg");
    return false;
  }
  const wm_attach_block& a = window->attach;
  const int32_t text_rows = window->text_rows ? int32_t(window->text_rows) : a.region_rows;
  const int32_t text_columns = window->text_columns ? int32_t(window->text_columns) : a.region_columns;
  const int32_t rows = window->attach.scroll_type >= 3 ? text_rows : a.region_rows;
  if (text_rows > rows || text_columns > a.region_columns) sys_err("WM2", __LINE__, "wm_write_reg() - reg too big");
  if (text && text_columns > a.region_columns)
    sys_err("WM2", __LINE__, "txt_size.col is greater than img_size.col");
  if (a.scroll_type == 0 && !window->regions.empty() && !wm_del_reg(window, 0))
    sys_err("WM2", __LINE__, "wm_write_reg() - wm_del_reg failed");
  std::unique_ptr<reg> region = new_region(window, rows, a.region_columns);
  copy_text(region.get(), text, text_rows, text_columns);
  insert_reg(window, std::move(region));
  window->flags |= kWndLayoutChanged;
  window->status = 0;
  if (items) place_items(window, *items);
  if (chr_file) apply_chr_file(window, chr_file);
  return window->status == 0;
}

bool wm_del_reg(wnd* window, uint16_t last) {
  if (!window) {
    sys_err("WM2", __LINE__, "wm_del_reg - bad reg");
    return false;
  }
  const size_t count = window->regions.size();
  if (count == 0) return true;
  size_t first = std::clamp<size_t>(window->region_number, 1, count);
  size_t end = last == 0 ? first : std::min<size_t>(last, count);
  if (end < first) std::swap(first, end);
  window->flags |= kWndLayoutChanged;
  for (size_t n = first; n <= end; ++n) drop_region_records(window, window->regions[n - 1]->id);
  window->regions.erase(window->regions.begin() + ptrdiff_t(first - 1), window->regions.begin() + ptrdiff_t(end));
  window->current_region = nullptr;
  window->current_number = 0;
  if (window->regions.empty()) {
    window->region_number = 0;
    adjust_reg_pos(window, nullptr);
    return true;
  }
  if (first == 1) {
    place_first(window, window->regions.front().get());
    window->region_number = 1;
    adjust_reg_pos(window, window->regions.front().get());
  } else if (end >= count) {
    window->region_number = static_cast<uint16_t>(window->regions.size());
    adjust_reg_pos(window, window->regions.back().get());
  } else {
    window->region_number = static_cast<uint16_t>(first - 1);
    adjust_reg_pos(window, window->regions[first - 2].get());
  }
  return true;
}

bool find_wreg(RegionPosition* out, int32_t row, int32_t column, wnd* window) {
  *out = RegionPosition{};
  const int32_t surface_row = window->top() + row - 1, surface_column = window->left() + column - 1;
  for (size_t i = 0; i < window->regions.size(); ++i) {
    reg* region = window->regions[i].get();
    for (const RegionPart& part : region_parts(window, region)) {
      if (!part.contains(surface_row, surface_column)) continue;
      *out = {region, static_cast<uint16_t>(i + 1), part.region_row(surface_row), part.region_column(surface_column)};
      window->region_number = out->number;
      return true;
    }
  }
  return false;
}

bool wm_map_pos(int32_t* row, int32_t* col, int32_t region_row, int32_t region_col, const reg* region) {
  *row = *col = 0;
  if (!region) return false;
  for (const RegionPart& part : region_parts(region->window, region)) {
    const int32_t surface_row = part.origin_row + region_row - 1;
    if (surface_row < part.top || surface_row > part.bottom) continue;
    *row = surface_row;
    *col = part.left + region_col - 1;
    return true;
  }
  return false;
}

bool wm_map_pos_scroll(int32_t* row, int32_t* col, int32_t region_row, int32_t region_col, reg* region) {
  if (wm_map_pos(row, col, region_row, region_col, region)) return true;
  if (!region) return false;
  wnd* w = region->window;
  // Rows up to the position, or from it down for rows hidden above the window.
  const int32_t needed = region_row <= region->hidden_rows ? region->rows - region_row + 1 : region_row;
  w->rows_wanted = static_cast<uint16_t>(std::clamp(needed, 1, region->rows));
  w->flags |= kWndLayoutChanged;
  adjust_reg_pos(w, region);
  return wm_map_pos(row, col, region_row, region_col, region);
}

}  // namespace vorn
