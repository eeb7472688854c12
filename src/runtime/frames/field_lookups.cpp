#include "runtime/frames/field_lookups.h"

#include <cstring>

#include "compiled/compiled_records.h"
#include "conversions/conversion_block.h"
#include "core/bytes.h"
#include "core/characteristic_bits.h"
#include "core/error_report.h"
#include "files/front/record_operations.h"
#include "files/status/file_status.h"
#include "interpreter/file_control_area.h"
#include "runtime/frames/current_image.h"
#include "runtime/frames/item_images.h"
#include "runtime/process/message_files.h"
#include "runtime/process/process_types.h"
#include "runtime/process/request_resolution.h"
#include "runtime/process/system_areas.h"
#include "session/messages.h"
#include "terminal/window_manager/items.h"

namespace vorn {


namespace {

constexpr uint8_t kReportFrame = 14;  // the frame type of an Output process's selection frame
constexpr uint8_t kActionNone = 0, kActionNotFound = 1, kActionNoMatch = 2;
constexpr int32_t kNoSecurityBit = -1;

// Field offsets found when compiling: a report line looks items up for each record.
consteval size_t ic(std::string_view name) { return kCitm.field(name).offset; }
consteval size_t lc(std::string_view name) { return kCdlu.field(name).offset; }

const uint8_t* item_record(const ProcessControl& p, uint32_t item) {
  return item >= 1 && item < p.tables.items.size() && !p.tables.items[item].record.empty()
             ? p.tables.items[item].record.data()
             : nullptr;
}

const uint8_t* current_image(const ProcessControl& p) {
  const uint32_t i = p.frame.image;
  return i >= 1 && i < p.tables.images.size() && !p.tables.images[i].record.empty() ? p.tables.images[i].record.data()
                                                                                   : nullptr;
}

uint8_t frame_type(const ProcessControl& p) {
  constexpr size_t kFrameClass = kCfrm.field("frame_class").offset;
  const uint32_t f = p.frame.frame;
  return f < p.tables.frames.size() && !p.tables.frames[f].record.empty()
             ? p.tables.frames[f].record[kFrameClass]
             : 0;
}

// The report frames of an Output process (frames other than its selection
// frame) update the report image instead of a window.
bool report_frame(const ProcessControl& p) { return p.proc_type() == kProcOutput && frame_type(p) != kReportFrame; }

// The items of the current image, first to last (item-table indexes).
std::pair<uint32_t, uint32_t> image_items(const ProcessControl& p) {
  const uint8_t* cimg = current_image(p);
  if (!cimg) return {1, 0};
  constexpr size_t kFirst = kCimg.field("first_item").offset, kLast = kCimg.field("last_item").offset;
  return {get_u16(cimg, kFirst), get_u16(cimg, kLast)};
}

// Sets or clears the error characteristic of one item on the screen,
// without converting its value again. Its refresh stays pending: a display
// pass looks the key up before it shows the items, and the key shows the
// value it holds.
void mark_item(ProcessControl& p, uint32_t item, bool error) {
  const uint8_t* citm = item_record(p, item);
  wnd** slot = fp_rec_ptr(p, false);
  if (!citm || !slot || !*slot) return;
  ItemImage image;
  if (!item_image_of(p, citm, item_value(p, citm), image)) return;
  image.convert = false;
  if (!wm_upd_itm(*slot, &image, error ? chr::kError : 0, chr::kError, 0))
    sys_err("FP.C", __LINE__, "do_lookup() - wm_upd_itm failed");
}

// The items of the image that are part of a lookup's key, in item order.
std::vector<uint32_t> key_items(const ProcessControl& p, uint16_t lookup) {
  std::vector<uint32_t> out;
  const auto [first, last] = image_items(p);
  for (uint32_t i = first; i <= last; ++i)
    if (const uint8_t* c = item_record(p, i); c && get_u16(c, ic("lookup_no")) == lookup) out.push_back(i);
  return out;
}


// The related file's access block; null when the file is not open.
arb* related_file(ProcessControl& p, const uint8_t* cdlu) {
  uint8_t* slot = p.area(get_u32(cdlu, lc("control_ref")));
  return slot && FileControl(slot).open_state() == FileControl::kOpen ? FileControl(slot).main() : nullptr;
}

// The not-found action as the designer gave it in the item: a digit, a
// blank for none, or the number itself.
uint8_t not_found_action(const uint8_t* cdlu) {
  const uint8_t b = cdlu[lc("item_byte_132")];
  if (b == ' ') return kActionNone;
  return b >= '0' && b <= '9' ? static_cast<uint8_t>(b - '0') : b;
}

// A missing record: the message of the not-found action (or, when the
// file could not be read, its status: file_status not 0), the key items
// marked and the cursor on the first of them.
bool not_found(ProcessControl& p, uint16_t lookup, uint8_t action, uint32_t file_status) {
  if (file_status) queue_message(p, file_status);
  switch (action) {
    case kActionNone: return true;
    case kActionNotFound: if (!file_status) queue_message(p, kMsgRecordNotFound, "Record"); break;
    case kActionNoMatch: if (!file_status) queue_message(p, kMsgNoMatchingRecord, "Record"); break;
    default: sys_err("FP.C", __LINE__, "fp.c, do_lookup entered default in switch"); return true;
  }
  if (report_frame(p)) return false;
  bool cursor_set = false;
  for (uint32_t item : key_items(p, lookup)) {
    const uint8_t* citm = item_record(p, item);
    if (get_u32(citm, ic("attributes")) & (chr::kClosed | chr::kHidden)) continue;
    mark_item(p, item, true);
    if (cursor_set) continue;
    p.frame.cursor_request = cursor_request::kItem;
    p.frame.item_cursor = {static_cast<int32_t>(get_u32(citm, ic("row"))),
                           static_cast<int32_t>(get_u32(citm, ic("column")))};
    cursor_set = true;
  }
  return false;
}

}  // namespace

LookupEntry* get_cdlu(ProcessControl& p, uint16_t number) {
  if (number == 0) return nullptr;
  if (number < p.tables.lookups.size() && !p.tables.lookups[number].record.empty()) return &p.tables.lookups[number];
  err_report(kFmKeyNotFound, "bad get_cdlu", "FP.C", __LINE__);
  return nullptr;
}

uint32_t fp_first_lkup_itm(ProcessControl& p) {
  const auto [first, last] = image_items(p);
  for (uint32_t i = first; i <= last; ++i)
    if (const uint8_t* c = item_record(p, i); c && get_u16(c, ic("lookup_no")) != 0) return i;
  return 0;
}

bool do_lookup(ProcessControl& p, uint32_t item) {
  const uint8_t* citm = item_record(p, item);
  const uint16_t number = citm ? get_u16(citm, ic("lookup_no")) : 0;
  LookupEntry* l = get_cdlu(p, number);
  if (!l) return true;
  if (l->state == lookup_state::kSkipOnce) {
    l->state = lookup_state::kNotFound;
    return true;
  }
  if (l->state == lookup_state::kUnchanged) return true;
  const uint8_t* cdlu = l->record.data();
  // Nothing is read through a file that is not open: its status goes to
  // the user as a read that failed would.
  arb* access = related_file(p, cdlu);
  bool found = false;
  uint32_t file_status = kFmFileNotFound;
  if (access) {
    uint8_t* own_record = access->record;
    const uint32_t copy = get_u32(cdlu, lc("record_copy_ref"));
    if (copy) access->record = p.area(copy);
    access->key_number = static_cast<uint8_t>(get_u16(cdlu, lc("key_no")));
    access->mode = cdlu[lc("switch_130")] ? arb_mode::kKeyEqual : 0;
    found = fm_read(access);
    file_status = found || fm_absent(access->status) ? 0 : access->status;
    access->record = own_record;
  }
  l->state = found ? lookup_state::kFound : lookup_state::kNotFound;
  if (!found) return not_found(p, number, not_found_action(cdlu), file_status);
  if (!report_frame(p))
    for (uint32_t key_item : key_items(p, number)) mark_item(p, key_item, false);
  return true;
}

bool fp_upd_lkup_itm(ProcessControl& p, uint32_t item) {
  const uint8_t* citm = item_record(p, item);
  LookupEntry* shown = citm ? get_cdlu(p, get_u16(citm, ic("file_lookup_no"))) : nullptr;
  if (!shown) return false;
  // A key item that shows its own lookup's record passes the state on, so
  // that the key is not read again for the display alone.
  if (shown->state == lookup_state::kNotFound || shown->state == lookup_state::kUnchanged)
    if (LookupEntry* key = get_cdlu(p, get_u16(citm, ic("lookup_no"))))
      key->state = shown->state != lookup_state::kNotFound ? shown->state : lookup_state::kSkipOnce;
  uint8_t* value = item_value(p, citm);
  const uint32_t copy = get_u32(shown->record.data(), lc("record_copy_ref"));
  if (uint8_t* record = copy ? p.area(copy) : nullptr) value = record + get_u32(citm, ic("record_offset"));
  const int32_t security = static_cast<int32_t>(get_u32(citm, kCitm.field("codes").at(1).offset));
  const bool denied = security != kNoSecurityBit && !secr_bit(security, &p);
  const uint32_t attribute = denied ? chr::kHidden : 0, mask = attribute;
  // A report frame has no screen to compare: its item counts as changed.
  bool changed = report_frame(p);
  if (report_frame(p)) {
    const bool convert = !denied && shown->state != lookup_state::kNotFound;
    // The report image is the type's (rm_upd_itm_chr).
    process_types[p.proc_type()].update_report_item(p, citm, value, convert, attribute, mask);
  } else if (wnd** slot = fp_rec_ptr(p, false); slot && *slot) {
    ItemImage image;
    if (item_image_of(p, citm, value, image)) {
      image.convert = !denied && shown->state != lookup_state::kNotFound;
      image.conversion.change = kCnvChangeCheck;
      if (!wm_upd_itm(*slot, &image, attribute, mask, 0)) sys_err("FP.C", __LINE__, "fp_upd_lkup_itm() - wm_upd_itm failed");
      changed = image.convert && image.conversion.change == kCnvChanged;
    }
  }
  ItemEntry& e = p.tables.items[item];
  e.refresh_pending = 0;
  e.input_state = 1;
  return changed;
}

bool fp_redo_lookups(ProcessControl& p, bool display, bool* ok) {
  if (ok) *ok = true;
  const uint8_t* cimg = current_image(p);
  if (!cimg) return false;
  const uint8_t* process = system_area(p, sysarea::kProcess, sysarea::kCurrentMode + 1);
  const uint8_t mode = process ? process[sysarea::kCurrentMode] : 0;
  const uint8_t entry = process ? process[sysarea::kEntryPosition] : 0;
  constexpr size_t kPriority = kCimg.field("priority").offset;
  const uint8_t last_group = cimg[kPriority];
  uint32_t level = last_group;
  if (!report_frame(p)) {
    if (mode == input_mode::kAdd) level = display && entry > 0 ? entry - 1u : entry;
    else if (mode == input_mode::kSelect && display) return false;
  }
  const uint32_t first_key = fp_first_lkup_itm(p);
  const LookupEntry* start = first_key ? get_cdlu(p, get_u16(item_record(p, first_key), ic("lookup_no"))) : nullptr;
  if (!start) return false;
  const uint32_t from = get_u32(start->record.data(), lc("first_item"));
  const uint32_t last = image_items(p).second;
  bool changed = false;
  for (uint32_t i = from; i <= last; ++i) {
    const uint8_t* citm = item_record(p, i);
    if (!citm) continue;
    const uint8_t kind = citm[ic("item_kind")];
    if (kind == 2 || kind == 3) {
      const LookupEntry* shown = get_cdlu(p, get_u16(citm, ic("file_lookup_no")));
      if (shown && shown->record[lc("priority")] <= level) {
        changed = fp_upd_lkup_itm(p, i) || changed;
      }
    }
    LookupEntry* key = get_cdlu(p, get_u16(citm, ic("lookup_no")));
    if (!key || key->record[lc("priority")] > level) continue;
    uint8_t* value = item_value(p, citm);
    const uint16_t length = item_length(citm);
    if (get_u32(key->record.data(), lc("first_item")) == i) {
      const uint8_t* previous = item_previous(p, citm);
      // A numeric key is compared only when its item asks for it: without
      // that, the same number typed again is read again.
      const bool compared = !item_numeric(citm) || citm[ic("keep_numeric_compare")] != 0;
      const bool unchanged = value && previous && compared && std::memcmp(value, previous, length) == 0;
      key->state = unchanged ? lookup_state::kUnchanged : lookup_state::kFound;
    }
    if (uint8_t* destination = p.area(get_u32(citm, ic("lookup_key_ref"))); destination && value && destination != value)
      std::memmove(destination, value, length);
    if (citm[ic("lookup_complete")] && !do_lookup(p, i) && ok) *ok = false;
  }
  return changed;
}

}  // namespace vorn
