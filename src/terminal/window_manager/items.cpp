/*
 * Stores, finds, updates and removes the items on a window's regions. Each item is held in two
 * places that must agree: a record in the window's item file leads from region, row and column to
 * an id, and the window's item map leads from that id to the titm itself. An item's text is
 * converted straight into the region's text and its rows are marked changed, while its attributes
 * are characteristic runs carrying its id. The insert, update and remove calls first settle the
 * current region, then clear the window's status, then work.
 */
#include "terminal/window_manager/items.h"

#include <algorithm>
#include <cstdio>

#include "core/bytes.h"
#include "core/error_report.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/work_files.h"

namespace vorn {

namespace {

constexpr uint16_t kItemRecordLength = 16;
constexpr size_t kRegionAt = 0, kRowAt = 4, kColumnAt = 8, kItemAt = 12;
constexpr uint8_t kItemsByPlace = 1;
constexpr uint32_t kAllBits = 0xFFFFFFFFu;

// Keeps the first status raised since the last clearing, so a later failure in the same call
// cannot hide the one that came first.
void set_status(wnd* w, uint32_t status) {
  if (w->status == 0) w->status = status;
}

// Lays out the key exactly as the first 12 bytes of the record, which is why store_item can also
// use it to fill a record and then add only the id.
void place_key(uint32_t region, int32_t row, int32_t column, uint8_t key[12]) {
  put_le<uint32_t>(key, kRegionAt, region);
  put_le<int32_t>(key, kRowAt, row);
  put_le<int32_t>(key, kColumnAt, column);
}

// The file is made on first need, so a window without items has none and the lookups must test for
// null.
arb* item_file_of(wnd* w, const char* what) {
  if (!w->item_file) {
    char name[9];
    // The mask holds the id to six hex digits, so with the two letters and the closing zero the
    // name exactly fills the nine bytes.
    std::snprintf(name, sizeof name, "IT%06X", w->id & 0xFFFFFFu);
    w->item_file = wm_create_work_file(name, kItemRecordLength, {{{kRegionAt, kRowAt, kColumnAt}}}, w->level);
    if (!w->item_file) sys_err("WM2", __LINE__, "%s - create of titm file failed", what);
  }
  return w->item_file;
}

// The item's rows and columns from its position and its display's size;
// false (with the status) when it does not lie in the region.
bool fit_in_region(wnd* w, const reg* region, titm* item) {
  // Both ends are inclusive: a display of 2 rows placed at row 3 ends at row 4.
  item->last_row = item->row + item->conversion.rows - 1;
  item->last_column = item->column + item->conversion.columns - 1;
  // The start is tested before the end, so an item wrong at both reports that it starts outside.
  if (item->row < 1 || item->row > region->rows || item->column < 1 || item->column > region->columns) {
    set_status(w, kStatusItemStartsOutside);
    return false;
  }
  // An end before the start means a display without rows or columns: 0 rows at row 3 would end at
  // row 2. It is refused with the same status.
  if (item->last_row > region->rows || item->last_column > region->columns || item->last_row < item->row ||
      item->last_column < item->column) {
    set_status(w, kStatusItemEndsOutside);
    return false;
  }
  return true;
}

// Makes a stored item from an image on the region, pointing its display at
// the region's text and converting it when the image asks; null when it
// does not fit or cannot be written (an item already there is replaced).
titm* store_item(wnd* w, reg* region, const ItemImage& image, const char* what) {
  auto item = std::make_unique<titm>();
  item->region = region;
  item->row = image.row;
  item->column = image.column;
  item->conversion = image.conversion;
  item->status_byte = image.status_byte;
  item->carried = image.carried;
  if (!fit_in_region(w, region, item.get())) return nullptr;
  arb* file = item_file_of(w, what);
  if (!file) return nullptr;
  // The display must point into the region before the conversion below writes through it. The
  // stride is the region's full width, not the item's: in a region 80 columns wide, an item at
  // column 5 starts at offset 4 of its row and continues 80 characters further on.
  item->conversion.display = region->row_text(item->row) + (item->column - 1);
  item->conversion.row_stride = static_cast<uint32_t>(region->columns);
  if (image.convert) cv_to_ext(item->conversion);
  // The place key is unique, so the record of an item already starting here has to go before the
  // new one can be written. Only an equal start counts; an item that merely overlaps is left
  // alone.
  if (titm* old = wm_item_at(w, region, item->row, item->column)) {
    uint8_t key[12], record[kItemRecordLength];
    place_key(region->id, old->row, old->column, key);
    if (read_by_key(file, kItemsByPlace, key, sizeof key, record, sizeof record, arb_mode::kHold)) fm_del(file);
    w->items.erase(old->id);
  }
  item->id = ++w->last_item_id;
  uint8_t record[kItemRecordLength];
  place_key(region->id, item->row, item->column, record);
  put_le<uint32_t>(record, kItemAt, item->id);
  if (!write_from(file, record, sizeof record)) {
    sys_err("WM2", __LINE__, "%s - write (status %u)", what, file->status);
    return nullptr;
  }
  for (int32_t row = item->row; row <= item->last_row; ++row) region->row_bytes[size_t(row - 1)] |= kRowTextChanged;
  // The address is taken before the move and stays good after it, because the map takes over the
  // pointer and the titm itself does not move.
  titm* stored = item.get();
  w->items[stored->id] = std::move(item);
  return stored;
}

// Applies a run over the item's rectangle, linked to it.
void apply_item_run(wnd* w, titm* item, uint32_t attribute, uint32_t mask, uint8_t colour) {
  // The rectangle becomes one request for the first row, repeated down to the last: an item at
  // column 5 with 10 columns asks for columns 5 to 14 on each of its rows.
  const CharRun request{item->region->id, item->row, item->column, item->last_column, attribute, colour, item->id};
  upd_tchr(w, item->region, request, item->last_row, mask);
}

// The item is freed at the end even when its record could not be deleted, so callers must not use
// the pointer afterwards. Its region is read for the key and must still exist.
void delete_item(wnd* w, titm* item) {
  uint8_t key[12], record[kItemRecordLength];
  place_key(item->region->id, item->row, item->column, key);
  if (!read_by_key(w->item_file, kItemsByPlace, key, sizeof key, record, sizeof record, arb_mode::kHold) ||
      !fm_del(w->item_file))
    sys_err("WM2", __LINE__, "wm_remove_itm() - delete (status %u)", w->item_file->status);
  w->items.erase(item->id);
}

}  // namespace

// Matches only the exact start of an item; for a position inside one, wm_find_item goes by the
// runs instead.
titm* wm_item_at(wnd* window, const reg* region, int32_t row, int32_t column) {
  if (!window->item_file || !region) return nullptr;
  uint8_t key[12], record[kItemRecordLength];
  place_key(region->id, row, column, key);
  if (!read_by_key(window->item_file, kItemsByPlace, key, sizeof key, record, sizeof record, 0)) return nullptr;
  auto it = window->items.find(get_u32(record, kItemAt));
  return it == window->items.end() ? nullptr : it->second.get();
}

titm* wm_find_item(wnd* window, const reg* region, int32_t row, int32_t column, CharRun* run) {
  if (!window->characteristic_file || !region) return nullptr;
  for (const CharRun& r : wm_row_runs(window, region, row)) {
    // Runs come ordered by first column, so once one starts beyond the position no later run can
    // cover it.
    if (r.first > column) break;
    if (r.last < column || r.item == 0) continue;
    auto it = window->items.find(r.item);
    if (it == window->items.end()) return nullptr;
    if (run) *run = r;
    return it->second.get();
  }
  return nullptr;
}

// Works on the current region as it stands and neither clears the status nor applies runs. An
// image that fails keeps its convert flag and does not stop those after it.
void place_items(wnd* window, std::vector<ItemImage>& images) {
  for (ItemImage& image : images) {
    if (store_item(window, window->current_region, image, "wm_write_reg()")) image.convert = false;
  }
}

bool wm_insert_itm(wnd* window, const ItemImage* image, uint32_t attribute, uint32_t mask, uint8_t colour) {
  if (!window || !image) {
    sys_err("WM2", __LINE__, "wm_insert_itm() - bad %s", window ? "itm" : "reg");
    return false;
  }
  if (!SET_CUR_REG(window)) return false;
  window->status = 0;
  titm* item = store_item(window, window->current_region, *image, "wm_insert_itm()");
  if (!item) return false;
  apply_item_run(window, item, attribute, mask, colour);
  // The status also covers the run: when only the run failed the result is false, yet the item
  // stays stored.
  return window->status == 0;
}

// Without the convert flag this is a plain lookup that changes nothing. With it, position, size
// and display stay as stored, and only what concerns reaching the value is taken from the image.
titm* upd_titm(wnd* window, ItemImage* image) {
  titm* item = wm_item_at(window, window->current_region, image->row, image->column);
  if (!item) {
    set_status(window, kStatusNoSuchItem);
    return nullptr;
  }
  if (image->convert) {
    // The value may have moved (another record in the same buffer): take
    // over where it is and how it is reached, then show it again.
    cnv& stored = item->conversion;
    const cnv& given = image->conversion;
    stored.value = given.value;
    stored.value_alt = given.value_alt;
    stored.value_indirect = given.value_indirect;
    stored.alt_indirect = given.alt_indirect;
    stored.address_mode = given.address_mode;
    stored.change = given.change;
    // The stored type decides here, not the image's, so the width setting is taken over only for
    // an item that was placed as a date.
    if (cnv_type_is_date(stored.data_type)) stored.date.fixed_width = given.date.fixed_width;
    cv_to_ext(stored);
    image->conversion.change = stored.change;
    for (int32_t row = item->row; row <= item->last_row; ++row)
      item->region->row_bytes[size_t(row - 1)] |= kRowTextChanged;
  }
  return item;
}

bool wm_upd_itm(wnd* window, ItemImage* image, uint32_t attribute, uint32_t mask, uint8_t colour) {
  if (!window || !image) {
    sys_err("WM2", __LINE__, "wm_upd_itm  - bad  %s", window ? "itm" : "reg");
    return false;
  }
  if (!SET_CUR_REG(window)) return false;
  window->status = 0;
  titm* item = upd_titm(window, image);
  if (!item) return false;
  // Columns without a run take the attribute as given, so bits outside the mask are removed
  // beforehand: attribute 5 under mask 4 leaves 4 there, not 5. With neither mask nor colour the
  // runs stay untouched.
  if (mask != 0 || colour != 0) apply_item_run(window, item, attribute & mask, mask, colour);
  return window->status == 0;
}

bool wm_remove_itm(wnd* window, int32_t row, int32_t column, uint32_t mask, uint8_t colour) {
  if (!window) {
    sys_err("WM2", __LINE__, "wm_remove_itm() - bad reg");
    return false;
  }
  if (!SET_CUR_REG(window)) return false;
  window->status = 0;
  reg* region = window->current_region;
  titm* item = wm_item_at(window, region, row, column);
  if (!item) {
    set_status(window, kStatusNoSuchItem);
    return false;
  }
  for (int32_t r = item->row; r <= item->last_row; ++r) {
    const std::vector<CharRun> old = wm_row_runs(window, region, r);
    std::vector<CharRun> now;
    // Runs of other items, or of none, are copied unchanged, since the list built here replaces
    // the whole row.
    for (CharRun run : old) {
      if (run.item == item->id && run.first <= item->last_column) {
        run.attribute &= ~mask;
        // An attribute of 6 under mask 2 leaves 4, so the run stays but no longer belongs to the
        // item; under mask 6 nothing is left, and without a colour the run is dropped.
        if (run.attribute == 0 && colour == 0) continue;
        if (colour) run.colour = colour;
        run.item = 0;
      }
      now.push_back(run);
    }
    replace_row_runs(window, region, r, old, now);
    region->row_bytes[size_t(r - 1)] |= kRowAttrChanged;
    std::fill_n(region->row_text(r) + (item->column - 1), item->last_column - item->column + 1, ' ');
    region->row_bytes[size_t(r - 1)] |= kRowTextChanged;
  }
  // Comes last because the loop above still reads the item's id and edges, and this call frees it.
  delete_item(window, item);
  return true;
}

bool wm_upd_reg(wnd* window, std::vector<ItemImage>* images, arb* chr_file) {
  if (!window) {
    sys_err("WM2", __LINE__, "wm_upd_reg() - bad reg");
    return false;
  }
  if (!SET_CUR_REG(window)) return false;
  window->status = 0;
  if (images)
    for (ItemImage& image : *images) upd_titm(window, &image);
  if (chr_file) apply_chr_file(window, chr_file);
  return window->status == 0;
}

void delete_region_items(wnd* window, uint32_t region_id) {
  if (!window->item_file) return;
  // The items are gathered first because delete_item erases from the map being walked, which would
  // invalidate the loop's iterator. Their runs are not touched here.
  std::vector<titm*> gone;
  for (const auto& [id, item] : window->items)
    if (item->region->id == region_id) gone.push_back(item.get());
  for (titm* item : gone) delete_item(window, item);
}

// One length serves as stored length, columns and display size, so each stored character gets one
// column. Only the address of the value is kept, so the value must outlive the item; the display
// is set when the item is stored.
ItemImage wm_alpha_item(int32_t column, void* value, uint16_t length) {
  ItemImage i;
  i.row = 1, i.column = column;
  cnv& c = i.conversion;
  c.data_type = 1;
  c.value = value;
  c.stored_len = length;
  c.rows = 1;
  c.columns = length;
  c.display_size = length;
  c.alpha.mask_kind = 1;
  c.alpha.fill = ' ';
  c.alpha.token_kind = kCnvNoToken;
  i.convert = true;
  return i;
}

}  // namespace vorn
