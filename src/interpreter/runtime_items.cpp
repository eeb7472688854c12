// The run-time items of DEFINE and UNDEFINE (638-645).
//
// DEFINE takes an item number (638 the first free one above the compiled
// items, 640 the statement's own), then 642/643 (inst_def_attach) builds the
// item from the record area of the "0LA" file "DEFINE" the code filled:
// its place and size, its flags, an edit mask and a second field it may
// show. The item goes on the current window and on the process's list of
// run-time items (pending_items.h); UNDEFINE takes off those it names,
// End of Frame every one left.
//
// Run-time item numbers are 16-bit, as the entry keeps them: none is
// handed out past 65535 (300250).
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "compiled/compiled_records.h"
#include "conversions/conversion_block.h"
#include "core/bytes.h"
#include "core/characteristic_bits.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/pool_memory.h"
#include "files/front/file_close.h"
#include "files/front/record_access.h"
#include "interpreter/image_items.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/interpreter_seams.h"
#include "interpreter/operand_access.h"
#include "interpreter/pending_items.h"
#include "interpreter/process_messages.h"
#include "terminal/window_manager/items.h"

namespace vorn {

namespace {

constexpr uint32_t kNoItemNumber = 300250;    // no free number, or the window refuses the item
constexpr uint32_t kBadPlace = 300330;        // position or size out of range
constexpr uint32_t kNoElementFile = 100110;
constexpr uint32_t kNoElement = 102080;
constexpr uint32_t kSecondFieldNotAlpha = 102230;
constexpr uint32_t kBadEditMask = 102020;
constexpr uint32_t kFieldNotInData = 102300;
constexpr uint32_t kOverlap = 101890;
constexpr uint32_t kUndefineCompiled = 300480;
constexpr uint32_t kLastItemNumber = 0xFFFF;

// The DEFINE record the code fills ("0LA" file "DEFINE", 116 bytes).
namespace define_record {
constexpr size_t kRow = 0, kColumn = 4, kRows = 8, kColumns = 12, kSecondAppl = 16, kSecondName = 19,
                 kEditMask = 41, kSize = 116;
// Flag characters "1", "0" or blank; the byte at 112 a number 0-4.
constexpr size_t kInput = 102, kFlag101 = 101, kFlag103 = 103, kFlag104 = 104, kFlag105 = 105, kFlag106 = 106,
                 kFlag107 = 107, kFlag109 = 109, kFlag112 = 112, kFlag113 = 113, kFlag114 = 114;
constexpr uint8_t kFlag112Max = 4;
}  // namespace define_record

// Where the characteristic masks of a defined item start, and the mark of
// an item that takes no input (a logic field).
constexpr uint32_t kFirstMaskStart = 0x200A, kSecondMaskStart = 0x3C3F, kInputMaskStart = 0x1000;
constexpr uint32_t kTakesNoInput = 0x400;

// UNDEFINE kinds.
enum : uint8_t { kUndefineAll, kUndefineApplication, kUndefineField, kUndefineOccurrence, kUndefineItem };

// The compiled process's last item number: run-time items lie above it.
uint32_t last_compiled_item(const ep_ctx& ctx) {
  const EM* em = ctx.process ? ctx.process->em : nullptr;
  return em && em->control ? get_u16(em->control, kEmControl.field("item_count").offset) : 0;
}

ListAnchor* runtime_items(const ep_ctx& ctx) {
  return ctx.process && process_seams.pending_items ? process_seams.pending_items(ctx.process) : nullptr;
}

PendingItem* next_of(const PendingItem* e) { return static_cast<PendingItem*>(e->link.next); }

bool number_in_use(const ep_ctx& ctx, uint32_t number) {
  ListAnchor* list = runtime_items(ctx);
  for (auto* e = static_cast<PendingItem*>(list ? list->first : nullptr); e; e = next_of(e))
    if (e->item_number == number) return true;
  return false;
}

// ---- inst_def_attach

bool is_flag(uint8_t c) { return c == '1' || c == '0' || c == ' '; }

// A flag holding anything else is read as "0" (the input and byte 113
// flags as blank), and the number at 112 above 4 as 0; the record keeps
// what was read.
void settle_flags(uint8_t* r) {
  using namespace define_record;
  for (size_t at : {kInput, kFlag113})
    if (!is_flag(r[at])) r[at] = ' ';
  for (size_t at : {kFlag101, kFlag103, kFlag104, kFlag105, kFlag106, kFlag107, kFlag109, kFlag114})
    if (!is_flag(r[at])) r[at] = '0';
  if (r[kFlag112] > kFlag112Max) r[kFlag112] = 0;
}

struct Rectangle {
  int32_t row = 0, column = 0, last_row = 0, last_column = 0;
  bool overlaps(const ItemFacts& f) const {
    return row <= f.last_row && f.row <= last_row && column <= f.last_column && f.column <= last_column;
  }
};

std::optional<Rectangle> place_of(const uint8_t* r) {
  using namespace define_record;
  const auto word = [&](size_t at) { return static_cast<int32_t>(get_u32(r, at)); };
  const int32_t row = word(kRow), column = word(kColumn), rows = word(kRows), columns = word(kColumns);
  if (row < 0 || column < 0 || rows < 1 || rows > ctl.screen_rows || columns < 1 || columns > ctl.screen_cols)
    return std::nullopt;
  return Rectangle{row, column, row + rows - 1, column + columns - 1};
}

// Reads the ELEMENT record of a field of the application.
uint32_t read_element(const ep_ctx& ctx, std::string_view application, std::string_view name,
                      std::array<uint8_t, kDelem.size>& element) {
  arb* file = ii_open_element(application, process_version(ctx));
  if (!file) return kNoElementFile;
  const bool found = read_by_key(file, 0, reinterpret_cast<const uint8_t*>(name.data()),
                                 static_cast<uint16_t>(name.size()), element.data(), kElement.size);
  fm_close_or_report(file, 0, "IIIMG", __LINE__);
  return found ? 0 : kNoElement;
}

// The item's attribute word and the two masks its characteristics are
// shown under, from the record's flags: a flag "1" adds its bits to the
// word and to the first mask; a blank one adds them to the input mask,
// which both masks take when the item is made for input.
struct DefinedBits {
  uint32_t attributes = 0;
  uint32_t first_mask = kFirstMaskStart;
  uint32_t second_mask = kSecondMaskStart;
};
DefinedBits bits_of(const uint8_t* r, bool takes_input) {
  using namespace define_record;
  struct Flag {
    size_t at;
    uint32_t bits;
    bool input_when_blank;  // a blank flag adds the bits to the input mask
    bool second_mask;       // a flag that is not blank adds them to the second mask
  };
  static constexpr Flag kFlags[] = {
      {kInput, chr::kInputLow, true, false},
      {kFlag103, chr::kCursorLow, true, false},
      {kFlag106, chr::kBright, true, true},
      {kFlag104, chr::kClosed | chr::kHidden, false, false},
      {kFlag107, chr::kInverse, false, true},
      {kFlag105, chr::kUnderline, false, true},
  };
  DefinedBits b;
  uint32_t input_mask = kInputMaskStart;
  for (const Flag& f : kFlags) {
    if (r[f.at] == '1') b.attributes |= f.bits, b.first_mask |= f.bits;
    if (r[f.at] == ' ' && f.input_when_blank) input_mask |= f.bits;
    if (r[f.at] != ' ' && f.second_mask) b.second_mask |= f.bits;
  }
  if (!takes_input) b.attributes |= kTakesNoInput, b.first_mask |= kTakesNoInput;
  if (r[kInput] == '1') b.first_mask |= input_mask, b.second_mask |= input_mask;
  return b;
}

// The item's conversion, from its element and the record's edit mask.
uint32_t conversion_of(const ep_ctx& ctx, const uint8_t* r, const std::array<uint8_t, kDelem.size>& element,
                       const Rectangle& place, cnv& block) {
  const std::string_view application(ctx.process->application, 3);
  const std::string_view version = process_version(ctx);
  const std::string appl(application), ver(version);
  sitm source;
  cv_bld_sitm(source, element.data(), nullptr, appl.c_str(), ver.c_str());
  source.rows = static_cast<uint32_t>(place.last_row - place.row + 1);
  source.columns = static_cast<uint32_t>(place.last_column - place.column + 1);
  source.column = place.column;
  const char* mask = reinterpret_cast<const char*>(r + define_record::kEditMask);
  const bool own_mask = std::string_view(mask, kCnvMaskLen).find_first_not_of(' ') != std::string_view::npos;
  if (own_mask && !cnv_type_is_alpha(source.data_type)) {
    std::memcpy(source.display_mask, mask, kCnvMaskLen);
    source.mask_own = 1;
  }
  if (!cv_cmpl(block, source, nullptr)) return own_mask ? kBadEditMask : block.status;
  return 0;
}

}  // namespace

}  // namespace vorn

namespace vorn::handlers {

// DEFINE without an item number: the first above the compiled items that
// no run-time item has.
void define_next(ep_ctx& ctx, ii_blk& blk) {
  uint32_t number = last_compiled_item(ctx) + 1;
  while (number <= kLastItemNumber && number_in_use(ctx, number)) ++number;
  if (number > kLastItemNumber) {
    ii_raise(blk, ctx, kNoItemNumber);
    return;
  }
  set_occurrence_register(blk, 2, number);
  blk.marker = 1;
  advance(blk, inst::define_next::kSize);
}

// DEFINE with its own item number: above the compiled items and free, or
// the statement is false and adds nothing.
void define_numbered(ep_ctx& ctx, ii_blk& blk) {
  const inst::define_numbered i = operands_of<inst::define_numbered>(blk);
  const uint32_t number = occurrence_register(blk, 2);
  if (number > kLastItemNumber) {
    ii_raise(blk, ctx, kNoItemNumber);
    return;
  }
  if (number > last_compiled_item(ctx) && !number_in_use(ctx, number)) {
    blk.marker = 1;
  } else {
    sys_err("IIIMG", __LINE__, "ii_exec() - can't modify DEFINE record");
    ii_cond_set(blk, 2, i.width);
    blk.marker = 0;
  }
  advance(blk, inst::define_numbered::kSize);
}

// inst_def_attach.
void define_attach(ep_ctx& ctx, ii_blk& blk) {
  const inst::define_attach i = operands_of<inst::define_attach>(blk);
  if (blk.marker == 0) return advance(blk, inst::define_attach::kSize);
  uint8_t* r = slot_content(ctx, i.file);
  if (!r) ii_fail(ctx, blk, __LINE__, "inst_def_attach() - no DEFINE record");
  settle_flags(r);
  const std::optional<Rectangle> place = place_of(r);
  if (!place) return (void)ii_raise(blk, ctx, kBadPlace);

  const std::string_view application(i.application.data(), i.application.size());
  const std::string_view name(i.name.data(), i.name.size());
  std::array<uint8_t, kDelem.size> element{};
  if (const uint32_t failed = read_element(ctx, application, name, element)) return (void)ii_raise(blk, ctx, failed);
  const uint8_t data_type = element[kDelem.field("data_type").offset];
  const std::string_view second_appl(reinterpret_cast<const char*>(r + define_record::kSecondAppl), 3);
  const std::string_view second_name(reinterpret_cast<const char*>(r + define_record::kSecondName), 22);
  const bool has_second = second_name.find_first_not_of(' ') != std::string_view::npos;
  if (has_second) {
    if (data_type != 1 && data_type != 2) return (void)ii_raise(blk, ctx, kSecondFieldNotAlpha);
    std::array<uint8_t, kDelem.size> second{};
    if (const uint32_t failed = read_element(ctx, second_appl, second_name, second))
      return (void)ii_raise(blk, ctx, failed);
  }
  bool takes_input = true;
  switch (data_type) {
    case 1: case 2:                                   // alpha
    case 3: case 4: case 6: case 7: case 9: case 10: case 15:  // dates
    case 5: case 8: case 12: break;                   // numbers
    case 11: takes_input = false; break;              // logic
    default: ii_fail(ctx, blk, __LINE__, "iiimg, inst_def_attach entered default in switch");
  }
  cnv block;
  if (const uint32_t failed = conversion_of(ctx, r, element, *place, block)) return (void)ii_raise(blk, ctx, failed);

  const uint16_t occurrence = static_cast<uint16_t>(occurrence_register(blk, 1));
  const uint32_t length = get_u16(element.data(), kElement.field("length").offset);
  const uint32_t offset = get_u16(element.data(), kElement.field("offset").offset) + (occurrence - 1u) * length;
  uint8_t* value = image_instruction_seams.field_data
                       ? image_instruction_seams.field_data(ctx.process, application,
                                                get_u32(element.data(), kElement.field("area_code").offset), offset)
                       : nullptr;
  if (!value || occurrence == 0) return (void)ii_raise(blk, ctx, kFieldNotInData);

  const std::optional<ImageView> view = current_image(ctx);
  if (view)
    for (const ImageItemRef& item : view->items)
      if (place->overlaps(item_facts(item))) return (void)ii_raise(blk, ctx, kOverlap);
  ListAnchor* list = runtime_items(ctx);
  for (auto* e = static_cast<PendingItem*>(list ? list->first : nullptr); e; e = next_of(e)) {
    const ImageItemRef other{0, e->record.data(), nullptr, nullptr};
    if (place->overlaps(item_facts(other))) return (void)ii_raise(blk, ctx, kOverlap);
  }

  const DefinedBits bits = bits_of(r, takes_input);
  // The block's value is the field's own bytes, not a pointer to them
  // (the conversion compile leaves a compiled item's indirect).
  block.value = value;
  block.value_alt = value;
  block.value_indirect = 0;
  block.alt_indirect = 0;
  ItemImage image;
  image.row = place->row;
  image.column = place->column;
  image.conversion = block;
  image.convert = true;
  wnd* window = view ? view->window : nullptr;
  if (!window || !wm_insert_itm(window, &image, bits.first_mask, bits.second_mask, 0))
    return (void)ii_raise(blk, ctx, kNoItemNumber);

  auto* entry = static_cast<PendingItem*>(mm_alloc(ii_pool(), sizeof(PendingItem)));
  *entry = PendingItem{};
  uint8_t* record = entry->record.data();
  put_u32(record, kCitm.field("image_id").offset, view->image_id);
  put_u32(record, kCitm.field("row").offset, static_cast<uint32_t>(place->row));
  put_u32(record, kCitm.field("column").offset, static_cast<uint32_t>(place->column));
  put_u32(record, kCitm.field("last_row").offset, static_cast<uint32_t>(place->last_row));
  put_u32(record, kCitm.field("last_column").offset, static_cast<uint32_t>(place->last_column));
  put_u32(record, kCitm.field("attributes").offset, bits.attributes);
  put_u16(record, kCitm.field("occurrence").offset, occurrence);
  put_u16(record, kCitm.field("item_no").offset, static_cast<uint16_t>(occurrence_register(blk, 2)));
  std::memcpy(record + kCitm.field("field_appl").offset, (has_second ? second_appl : application).data(), 3);
  std::memcpy(record + kCitm.field("field_name").offset, (has_second ? second_name : name).data(), 22);
  cnv_store(block, record + kCitmCnv.offset);
  entry->row = place->row;
  entry->column = place->column;
  entry->flags = bits.attributes;
  entry->application = i.application;
  entry->name = i.name;
  entry->occurrence = occurrence;
  entry->item_number = static_cast<uint16_t>(occurrence_register(blk, 2));
  if (list) ut_add_to_lst(entry, &entry->link, list);
  else ii_flush_item(ctx, entry);
  if (view) view->values->cursor_occurrence[0] = entry->item_number;
  ii_cond_set(blk, 1, i.width);
  advance(blk, inst::define_attach::kSize);
}

// UNDEFINE: the run-time items of the application, the field, its
// occurrence or one item of it; without operands every one.
void undefine(ep_ctx& ctx, ii_blk& blk) {
  const inst::undefine i = operands_of<inst::undefine>(blk);
  const uint32_t occurrence = occurrence_register(blk, 1), number = occurrence_register(blk, 2);
  if (i.kind == kUndefineItem && number <= last_compiled_item(ctx)) {
    ii_raise(blk, ctx, kUndefineCompiled);
    return;
  }
  const auto matches = [&](const PendingItem& e) {
    const bool application = e.application == i.application, field = application && e.name == i.name;
    switch (i.kind) {
      case kUndefineAll: return true;
      case kUndefineApplication: return application;
      case kUndefineField: return field;
      case kUndefineOccurrence: return field && e.occurrence == occurrence;
      case kUndefineItem: return field && e.occurrence == occurrence && e.item_number == number;
      default: return false;
    }
  };
  ListAnchor* list = runtime_items(ctx);
  for (auto* e = static_cast<PendingItem*>(list ? list->first : nullptr); e;) {
    PendingItem* entry = e;
    e = next_of(e);
    if (matches(*entry)) ii_flush_item(ctx, entry);
  }
  advance(blk, inst::undefine::kSize);
}

}  // namespace vorn::handlers
