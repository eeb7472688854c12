#include "runtime/frames/image_writing.h"

#include <array>
#include <cstring>
#include <vector>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "core/characteristic_bits.h"
#include "core/error_report.h"
#include "core/process_request.h"
#include "files/front/record_access.h"
#include "runtime/frames/compiled_item.h"
#include "runtime/frames/current_image.h"
#include "runtime/frames/cursor_requests.h"
#include "runtime/frames/item_states.h"
#include "runtime/process/request_resolution.h"
#include "session/token_cache.h"
#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/regions.h"

namespace vorn {

namespace {

constexpr int32_t kCursorUnset = 0x7FFF;
constexpr uint32_t kCursorEntries = 10;
constexpr uint32_t kSelectCursor = 0, kChangeCursor = 9;
constexpr uint16_t kChrKeyLength = 12;  // key 1: image id, item row, item column
// The image's entry cursor table: the IMAGE record's ten {row, column}
// (its bytes 104-183), which the compiled image keeps at 64.
constexpr size_t kEntryCursors = kCimg.field("image_text_104").offset;

const CompiledProcess* compiled(const ProcessControl& p) { return p.em ? compiled_of(p.em) : nullptr; }

const uint8_t* image_record(const ProcessControl& p, uint32_t image) {
  if (image >= p.tables.images.size() || p.tables.images[image].record.size() < kCimg.size) return nullptr;
  return p.tables.images[image].record.data();
}

// The image's place among the compiled images: its access block on the
// characteristics and its text lines.
struct CompiledImage {
  arb* characters = nullptr;
  const std::vector<uint8_t>* lines = nullptr;
};
CompiledImage compiled_image(const ProcessControl& p, uint32_t image_id) {
  const CompiledProcess* em = compiled(p);
  if (!em) return {};
  CompiledImage out;
  for (const RelocatedImage& image : em->reloc.images)
    if (image.image_no == image_id) out.characters = image.characters;
  // The lines are kept for every image in id order (ids run from 1), also
  // for an image of a process without items or characteristics, which the
  // relocation gives no access blocks.
  if (image_id >= 1 && image_id <= em->image_lines.size()) out.lines = &em->image_lines[image_id - 1];
  return out;
}

// Each characteristic record of the item in turn; false when the file
// cannot be started.
template <typename Each>
bool each_item_chr(const ProcessControl& p, const CompiledItem& item, Each each) {
  arb* file = characteristic_file(p);
  uint8_t key[kChrKeyLength];
  put_u32(key, 0, item.image_id());
  put_u32(key, 4, static_cast<uint32_t>(item.row()));
  put_u32(key, 8, static_cast<uint32_t>(item.column()));
  if (!file || !start_at(file, 1, key, sizeof key)) return false;
  std::array<uint8_t, kCchr.size> r{};
  uint16_t length = 0;
  while (read_next_into(file, r.data(), r.size(), &length) && std::memcmp(r.data(), key, 4) == 0 &&
         get_u32(r.data(), kCchr.field("item_row").offset) == get_u32(key, 4) &&
         get_u32(r.data(), kCchr.field("item_column").offset) == get_u32(key, 8))
    each(r.data());
  return true;
}

// The entry cursor table's index for the process's mode; -1 for none.
int32_t entry_cursor_index(const ItemContext& c) {
  if (c.menu || c.current_mode == item_mode::kAdd) return c.entry_position;
  if (c.current_mode == item_mode::kSelect) return kSelectCursor;
  if (c.current_mode == item_mode::kChange) return kChangeCursor;
  return -1;
}

// Whether an item of the image that is open for input starts at the
// position.
bool open_item_at(const ProcessControl& p, ItemRange range, CursorPosition at) {
  for (uint32_t i = range.first; range.first != 0 && i <= range.last; ++i) {
    const ItemEntry& e = p.tables.items[i];
    const CompiledItem item(e);
    if (item.valid() && e.open_for_input && item.row() == at.row && item.column() == at.col) return true;
  }
  return false;
}

// The image's items placed through the window manager's images.
std::vector<ItemImage> item_images(ProcessControl& p, ItemRange range) {
  std::vector<ItemImage> images;
  for (uint32_t i = range.first; range.first != 0 && i <= range.last; ++i) {
    ItemImage image;
    if (item_image(p, p.tables.items[i], image)) images.push_back(image);
    else sys_err("FP.C", __LINE__, "item %u - bad conversion block", i);
  }
  return images;
}

}  // namespace

bool item_image(const ProcessControl& p, ItemEntry& entry, ItemImage& image) {
  const CompiledItem item(entry);
  if (!item.valid() || !cnv_load(image.conversion, item.conversion())) return false;
  cnv& c = image.conversion;
  if (cnv_type_is_alpha(c.data_type) && c.alpha.token_handle != 0 && c.alpha.token_kind != kCnvNoToken) {
    char version[2];
    std::memcpy(version, p.ver().data(), 2);
    c.alpha.token_handle = cv_load_token(c.alpha.token_appl, version, c.alpha.token_kind, c.alpha.domain);
  }
  c.value = item_value(p, item);
  c.value_alt = item_previous(p, item);
  c.value_indirect = 0;
  c.alt_indirect = 0;
  c.address_mode = kCnvAddressDirect;
  image.row = item.row();
  image.column = item.column();
  image.convert = entry.refresh;
  image.status_byte = &entry.input_state;
  return true;
}

void fp_write_img(ProcessControl& p, wnd* window, bool reattached) {
  const uint32_t image = p.frame.image;
  const uint8_t* r = image_record(p, image);
  if (!window || !r) {
    sys_err("FP.C", __LINE__, "fp_write_img() - no image %u or no window", image);
    return;
  }
  window->text_rows = get_u32(r, kCimg.field("rows").offset);
  window->text_columns = get_u32(r, kCimg.field("columns").offset);
  const ItemRange range = image_items(p, image);
  std::vector<ItemImage> items = item_images(p, range);
  const CompiledImage compiled = compiled_image(p, get_u32(r, kCimg.field("image_id").offset));
  const char* text = compiled.lines ? reinterpret_cast<const char*>(compiled.lines->data()) : nullptr;
  if (reattached ? !wm_upd_reg(window, &items, nullptr) : !wm_write_reg(window, text, &items, compiled.characters))
    err_report(window->status, reattached ? "fp_write_img() - wm_upd_reg failed" : "fp_write_img() - wm_write_reg failed",
               "FP.C", __LINE__);
  if (range.first == 0) return;

  uint8_t type = cursor_request::kDefault;
  CursorPosition at{-1, 1};
  for (uint32_t i = range.last; i >= range.first; --i) {
    ItemEntry& e = p.tables.items[i];
    const CompiledItem item(e);
    const bool started = each_item_chr(p, item, [&](const uint8_t* record) {
      const Chr chr = decode_chr(record);
      if (!wm_upd_chr(window, &chr, e.chr_mask))
        err_report(window->status, "fp_write_img() - wm_upd_chr failed", "FP.C", __LINE__);
      if (chr::has_all(chr.attribute & e.chr_mask, chr::kCursorStop)) {
        type = cursor_request::kItem;
        at = {item.row(), item.column()};
      }
    });
    if (!started) err_report(0, "can't find cchr", "FP.C", __LINE__);
  }
  // An item the cursor was sent to since the last show (POSITION in the
  // previous entry group's "Pre-display/Verify") keeps the cursor when the
  // image has it open for input now; replaced by the candidate, which
  // without an entry cursor means "stay", the request left the cursor where
  // the window had it, and typing went into the first field. A request for
  // an item that is not open gives way to the image's own start.
  if (p.frame.cursor_request == cursor_request::kItem) {
    if (open_item_at(p, range, p.frame.item_cursor)) return;
    p.frame.cursor_request = cursor_request::kNone;
  }
  if (p.frame.cursor_request == cursor_request::kNone) {
    const int32_t index = entry_cursor_index(item_context(p));
    if (index >= 0 && static_cast<uint32_t>(index) < kCursorEntries) {
      const int32_t row = static_cast<int32_t>(get_u32(r, kEntryCursors + 8 * index));
      const int32_t column = static_cast<int32_t>(get_u32(r, kEntryCursors + 8 * index + 4));
      if (row != kCursorUnset && column != kCursorUnset) {
        type = cursor_request::kItem;
        at = {row, column};
      }
    }
  }
  set_curs_pos(type, at, p);
}

void dspl_itm(ProcessControl& p, uint32_t image) {
  const ItemRange range = image_items(p, image);
  wnd** current = image == p.frame.image ? fp_rec_ptr(p, false) : nullptr;
  wnd* window = current ? *current : image < p.tables.images.size() ? p.tables.images[image].window : nullptr;
  for (uint32_t i = range.last; range.first != 0 && i >= range.first; --i) {
    ItemEntry& e = p.tables.items[i];
    if (!e.refresh_pending) continue;
    const CompiledItem item(e);
    // The value takes its source first, so that the update shows it.
    uint8_t* value = item_value(p, item);
    const uint8_t* source = e.display_source == display_source::kPrevious ? item_previous(p, item)
                            : e.display_source == display_source::kSaveArea ? item_save_area(e)
                                                                             : nullptr;
    if (value && source && source != value) std::memmove(value, source, item.value_length());
    e.refresh = true;
    const bool shown = secr_bit(item.display_security_bit(), &p);
    if (!shown) e.refresh = false;
    const uint32_t closed = shown ? 0 : chr::kClosed;
    ItemImage im;
    if (!window || !item_image(p, e, im) || !wm_upd_itm(window, &im, closed, closed, 0))
      err_report(window ? window->status : 0, "dspl_itm() - wm_upd_itm failed", "FP.C", __LINE__);
  }
}

uint32_t FP_UPD_CHR(pcb* process, std::span<const CallArg> args) {
  const ProcessControl* p = as_process(process);
  if (!p || args.size() < 5) return 0;
  std::array<uint32_t, 5> word{};
  for (size_t i = 0; i < word.size(); ++i) {
    if (!args[i].address || args[i].length < 4) return 0;
    word[i] = get_u32(args[i].address, 0);
  }
  const uint32_t image = p->frame.image;
  wnd* window = image < p->tables.images.size() ? p->tables.images[image].window : nullptr;
  if (!window) return 0;
  const auto at = [&](size_t i) { return static_cast<int32_t>(word[i]); };
  const Chr chr{at(1), at(2), at(3), at(4), word[0], 0, 0, 0};
  return wm_upd_chr(window, &chr, word[0]) ? 1 : 0;
}

}  // namespace vorn
