/*
 * Gives the interpreter's image instructions their access to the running process: functions that
 * take the plain process block, turn it into a ProcessControl and work on its tables, screen area
 * and files. install_image_instruction_seams stores them in the shared image_instruction_seams
 * table, so it has to run before an instruction goes through that table. An instruction first gets
 * a view of the current image, then passes one of its item references back to read the item's
 * characteristics or show it again. Where there is no process, the answer is false, null or a
 * default position, or the call does nothing.
 */
#include "runtime/frames/image_instruction_seams.h"

#include <algorithm>
#include <array>
#include <string>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/process_request.h"
#include "files/front/record_access.h"
#include "interpreter/image_instruction_seams.h"
#include "runtime/frames/compiled_item.h"
#include "runtime/frames/current_image.h"
#include "runtime/frames/cursor_requests.h"
#include "runtime/frames/image_writing.h"
#include "runtime/frames/item_states.h"
#include "runtime/process/process_data.h"
#include "runtime/process/request_resolution.h"
#include "runtime/process/system_areas.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/region.h"

namespace vorn {

namespace {

// An Inquiry process whose frame is of this kind shows its items on the
// screen, not in its report.
constexpr uint8_t kScreenFrameKind = 14;
// The data-list kind of an area of its own.
constexpr uint8_t kOwnAreaKind = 0;

// Null both when the frame has no window slot and when the slot is still empty, so callers test
// the one result.
wnd* current_window(ProcessControl& p) {
  wnd** slot = fp_rec_ptr(p, false);
  return slot ? *slot : nullptr;
}

// An Inquiry frame counts as output only if its compiled record can be read: a number outside the
// frame table or an empty record answers false.
bool output_case(const ProcessControl& p) {
  if (p.proc_type() == kProcOutput) return true;
  if (p.proc_type() != kProcInquiry) return false;
  const uint32_t f = p.frame.frame;
  return f < p.tables.frames.size() && !p.tables.frames[f].record.empty() &&
         p.tables.frames[f].record[0] != kScreenFrameKind;
}

// The checks come before the first write, so a false answer leaves the view untouched. Items are
// appended, so the caller passes a view whose list is empty. The view points into the process
// tables and holds only as long as their entries stay in place.
bool current_image(pcb* process, ImageView& view) {
  ProcessControl* p = as_process(process);
  if (!p || !p->tables.built || p->frame.image == 0 || p->frame.image >= p->tables.images.size()) return false;
  const std::vector<uint8_t>& image = p->tables.images[p->frame.image].record;
  const ItemRange range = image_items(*p, p->frame.image);
  if (image.empty() || range.first == 0) return false;
  view.values = &p->frame.image_values;
  view.image_id = get_u32(image.data(), kCimg.field("image_id").offset);
  for (uint32_t i = range.first; i <= range.last && i < p->tables.items.size(); ++i) {
    ItemEntry& e = p->tables.items[i];
    // The table index goes along with each item because short records are passed over: the
    // position in the view's list need not match the table, and show_item finds the entry by this
    // index.
    if (e.record.size() >= kCitm.size) view.items.push_back({i, e.record.data(), &e.open_for_input, &e.chr_mask});
  }
  view.window = current_window(*p);
  // A scrolling frame's rows are regions of the frame's one window, which
  // is then the current window.
  view.scroll_region = p->tables.has_scroll && p->frame.frame == p->tables.scroll.frame;
  view.scroll_is_current = view.scroll_region;
  view.output_case = output_case(*p);
  const ItemContext c = item_context(*p);
  view.mode = c.current_mode;
  view.level = c.entry_position;
  view.screen_rows = ctl.screen_rows;
  view.screen_columns = ctl.screen_cols;
  return true;
}

// The length asked for runs to the end of the four-byte column word.
uint8_t* screen_area(pcb* process) {
  const ProcessControl* p = as_process(process);
  return p ? system_area(*p, sysarea::kScreen, sysarea::kScreenFrontCol + 4) : nullptr;
}

CursorPlace cursor(pcb* process) {
  const uint8_t* s = screen_area(process);
  if (!s) return {};
  return {static_cast<int32_t>(get_u32(s, sysarea::kScreenFrontRow)),
          static_cast<int32_t>(get_u32(s, sysarea::kScreenFrontCol))};
}

// Changes only the two words in the screen area; placing the cursor at the next show is
// request_cursor's work.
void set_cursor(pcb* process, CursorPlace at) {
  if (uint8_t* s = screen_area(process)) {
    put_u32(s, sysarea::kScreenFrontRow, static_cast<uint32_t>(at.row));
    put_u32(s, sysarea::kScreenFrontCol, static_cast<uint32_t>(at.column));
  }
}

// Both requests place the cursor at the given row and column on the next
// show.
void request_cursor(pcb* process, uint8_t, CursorPlace at) {
  // fp_write_img keeps a kItem request only if an item open for input starts at exactly this row
  // and column.
  if (ProcessControl* p = as_process(process)) set_curs_pos(cursor_request::kItem, {at.row, at.column}, *p);
}

bool has_security_bit(pcb* process, int32_t bit) { return secr_bit(bit, process); }

// False means the file could not be started; true with nothing appended means the item has no
// characteristics.
bool item_chrs(pcb* process, const ImageItemRef& item, std::vector<Chr>& out) {
  const ProcessControl* p = as_process(process);
  arb* file = p ? characteristic_file(*p) : nullptr;
  const uint32_t image = get_u32(item.citm, kCitm.field("image_id").offset);
  const uint32_t row = get_u32(item.citm, kCitm.field("row").offset);
  const uint32_t column = get_u32(item.citm, kCitm.field("column").offset);
  std::array<uint8_t, 12> key{};
  put_u32(key.data(), 0, image);
  put_u32(key.data(), 4, row);
  put_u32(key.data(), 8, column);
  if (!file || !start_at(file, 1, key.data(), key.size())) return false;
  std::array<uint8_t, kCchr.size> r{};
  uint16_t length = 0;
  const auto at = [&](const char* name) { return get_u32(r.data(), kCchr.field(name).offset); };
  while (read_next_into(file, r.data(), r.size(), &length)) {
    // Reading runs on in key order past the item: for row 5, column 10, a record of row 5, column
    // 12 ends the loop.
    if (at("image_id") != image || at("item_row") != row || at("item_column") != column) break;
    Chr chr;
    chr.row = static_cast<int32_t>(at("row"));
    chr.column = static_cast<int32_t>(at("column"));
    chr.rows = static_cast<int32_t>(at("rows"));
    chr.columns = static_cast<int32_t>(at("columns"));
    chr.attribute = at("attributes");
    chr.colour = r[kCchr.field("colour").offset];
    chr.item_row = static_cast<int32_t>(row);
    chr.item_column = static_cast<int32_t>(column);
    out.push_back(chr);
  }
  return true;
}

// Blank until the next redisplay: the item's cells show blanks, its value
// stays.
void blank_cells(wnd* window, const CompiledItem& item, const uint8_t* citm) {
  // Rows and columns count from 1 and are cut to the region: an item over columns 75 to 84 in an
  // 80-column region gets 6 blanks from offset 74.
  reg* region = window->current_region;
  if (!region) return;
  const int32_t last_row = static_cast<int32_t>(get_u32(citm, kCitm.field("last_row").offset));
  const int32_t last_column = static_cast<int32_t>(get_u32(citm, kCitm.field("last_column").offset));
  for (int32_t r = std::max(1, item.row()); r <= std::min(last_row, region->rows); ++r) {
    const int32_t first = std::max(1, item.column()), last = std::min(last_column, region->columns);
    if (first > last) continue;
    std::fill_n(region->row_text(r) + (first - 1), last - first + 1, ' ');
    region->row_bytes[size_t(r - 1)] |= kRowTextChanged;
  }
}

bool show_item(pcb* process, const ImageItemRef& ref, bool blank, uint32_t attribute, uint32_t mask,
               bool* pending_input) {
  ProcessControl* p = as_process(process);
  if (!p || ref.index >= p->tables.items.size()) return false;
  ItemEntry& entry = p->tables.items[ref.index];
  wnd* window = current_window(*p);
  ItemImage image;
  if (!window || !item_image(*p, entry, image)) return false;
  // Replaces the setting item_image took from the entry's refresh flag, for this update only.
  image.convert = !blank;
  const bool shown = wm_upd_itm(window, &image, attribute, mask, 0);
  // The blanks go in after the update, which could otherwise write over them.
  if (shown && blank) blank_cells(window, CompiledItem(entry), ref.citm);
  // dspl_itm passes over an entry that is no longer pending. The early returns above leave the
  // flag as it was.
  entry.refresh_pending = 0;
  if (pending_input) *pending_input = false;
  return shown;
}

uint8_t* field_data(pcb* process, std::string_view application, uint32_t area_code, uint32_t offset) {
  const ProcessControl* p = as_process(process);
  // A string_view need not end in a null byte, which c_str() guarantees.
  const std::string appl(application);
  return p ? pi_find_pass(*p, appl.c_str(), area_code, kOwnAreaKind, offset, nullptr) : nullptr;
}

}  // namespace

void install_image_instruction_seams() {
  image_instruction_seams.current_image = current_image;
  image_instruction_seams.cursor = cursor;
  image_instruction_seams.set_cursor = set_cursor;
  image_instruction_seams.request_cursor = request_cursor;
  image_instruction_seams.has_security_bit = has_security_bit;
  image_instruction_seams.item_chrs = item_chrs;
  image_instruction_seams.show_item = show_item;
  image_instruction_seams.field_data = field_data;
}

}  // namespace vorn
