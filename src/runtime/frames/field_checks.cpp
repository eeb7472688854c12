#include "runtime/frames/field_checks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "conversions/conversion_block.h"
#include "core/characteristic_bits.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/event_points.h"
#include "runtime/frames/compiled_item.h"
#include "runtime/frames/cursor_requests.h"
#include "runtime/frames/image_writing.h"
#include "runtime/process/message_files.h"
#include "terminal/window_manager/items.h"

namespace vorn {

namespace {

enum CharClass : uint8_t { kOther = 0, kBlank = 1, kPrintable = 2, kDigit = 3, kFillMark = 4, kParagraph = 5 };
constexpr uint8_t kAllowsParagraph = 0x80;  // the item's flag byte: a word-wrapped text
constexpr const char* kBadSwitch = "fp.c, edit_alp entered default in switch";

// The condition the validation code ended with: its first level false.
bool validation_refused(uint32_t condition) { return ((condition >> 8) & 3) == 2; }

// The first position (from 1) of each character class in the value; 0
// where the class does not occur.
std::array<size_t, 6> first_positions(const uint8_t* value, size_t length) {
  std::array<size_t, 6> first{};
  for (size_t i = 0; i < length; ++i) {
    const uint8_t cls = ctl.char_class[value[i]];
    if (cls < first.size() && first[cls] == 0) first[cls] = i + 1;
  }
  return first;
}

// The blank rule: 0 no blanks, 1 no leading blank, 2 blanks anywhere. The
// message of a refusal, or 0.
uint32_t blank_refusal(uint8_t rule, const std::array<size_t, 6>& first) {
  if (first[kBlank] == 0) return 0;
  switch (rule) {
    case 0: return kMsgEntryRequired;
    case 1: {
      size_t lead = 0;
      for (uint8_t cls : {kPrintable, kDigit, kFillMark, kParagraph})
        if (first[cls] && (lead == 0 || first[cls] < lead)) lead = first[cls];
      return lead != 0 && first[kBlank] < lead ? kMsgLeadingBlank : 0;
    }
    case 2: return 0;
    default: sys_err("FP.C", __LINE__, "%s", kBadSwitch); return 0;
  }
}

// The alpha edit kind: which characters the value may hold. The message of
// a refusal, or 0.
uint32_t kind_refusal(uint8_t kind, uint8_t flags, const std::array<size_t, 6>& first) {
  const bool paragraph_refused = first[kParagraph] && !(flags & kAllowsParagraph);
  switch (kind) {
    case 0:
    case 3: return 0;
    case 1:
    case 4: return first[kPrintable] || first[kFillMark] || first[kParagraph] ? kMsgDigitsOnly : 0;
    case 2:
    case 6: return paragraph_refused ? kMsgParagraphMark : first[kFillMark] ? kMsgFillMark : 0;
    case 5: return paragraph_refused ? kMsgParagraphMark : first[kDigit] || first[kFillMark] ? kMsgLettersOnly : 0;
    default: sys_err("FP.C", __LINE__, "%s", kBadSwitch); return 0;
  }
}

bool is_letter(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDD) || (c >= 0xE0 && c <= 0xFD);
}
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// One position of the edit mask against the value's character there.
bool mask_accepts(char mask, uint8_t c, uint8_t saved) {
  switch (mask) {
    case ' ':
    case '!': return true;
    case '#': return is_digit(c);
    case '&': return is_letter(c) || is_digit(c);
    case '@': return is_letter(c);
    case '*': return c == saved;
    default: sys_err("FP.C", __LINE__, "%s", kBadSwitch); return false;
  }
}

bool blank_from(const uint8_t* value, size_t from, size_t length) {
  return std::all_of(value + from, value + length, [](uint8_t c) { return c == ' '; });
}

// The edit mask over the value; true when every position passes.
bool mask_passes(std::string_view mask, uint8_t rule, const uint8_t* value, const uint8_t* saved, size_t length) {
  const size_t n = std::min(length, mask.size());
  for (size_t i = 0; i < n; ++i) {
    if (mask_accepts(mask[i], value[i], saved[i])) continue;
    if (rule == 1 && blank_from(value, i, length)) return true;
    if (rule == 2 && value[i] == ' ') continue;
    return false;
  }
  return true;
}

// The "*" positions of the mask, up to its last non-blank, take the save
// area's characters back.
void restore_fixed_positions(std::string_view mask, uint8_t* value, const uint8_t* saved, size_t length) {
  const size_t end = std::min(length, mask.find_last_not_of(' ') + 1);
  for (size_t i = 0; i < end; ++i)
    if (mask[i] == '*') value[i] = saved[i];
}

// The checks of one entered item; the message of a refusal, or 0 (edit_alp
// queues its own messages: kMsgEditMask stands for them).
uint32_t check_item(ProcessControl& p, ItemEntry& e) {
  const CompiledItem item(e);
  const uint8_t* value = item_value(p, item);
  const uint8_t* previous = item_previous(p, item);
  if (value && previous && std::memcmp(value, previous, item.value_length()) == 0)
    return item.may_stay_unchanged() ? 0 : kMsgEntryRequired;
  if (code_ref_record(item.validation_code()) != kNoCode) {
    ep_ctx ctx;
    if (mc_exec_ep_at(&p, kEventPointValidation, &ctx, item.validation_code()) && validation_refused(ctx.result))
      return kMsgValidationFailed;
  }
  if (cnv_type_is_alpha(item.data_type()) && !edit_alp(p, e)) return kMsgEditMask;
  return 0;
}

// The error mark of an item on the window, set or cleared.
void mark_item(ProcessControl& p, ItemEntry& e, wnd* window, bool failed) {
  if (!window) return;
  ItemImage image;
  if (!item_image(p, e, image) || !wm_upd_itm(window, &image, failed ? chr::kError : 0, chr::kError, 0))
    err_report(window->status, "fp_vfy_itms() - wm_upd_itm failed", "FP.C", __LINE__);
}

}  // namespace

bool edit_alp(ProcessControl& p, ItemEntry& entry) {
  const CompiledItem item(entry);
  uint8_t* value = item_value(p, item);
  if (!value) return true;
  const size_t length = item.value_length();
  const std::array<size_t, 6> first = first_positions(value, length);
  uint32_t refusal = blank_refusal(item.blank_rule(), first);
  if (refusal == 0) refusal = kind_refusal(item.edit_kind(), item.flag_byte(), first);
  if (refusal != 0) {
    queue_message(p, refusal);
    return false;
  }
  const uint8_t* saved = item_save_area(entry);
  if (mask_passes(item.edit_mask(), item.blank_rule(), value, saved, length)) return true;
  queue_message(p, kMsgEditMask);
  restore_fixed_positions(item.edit_mask(), value, saved, length);
  return false;
}

bool fp_vfy_itms(ProcessControl& p) {
  const uint32_t image = p.frame.image;
  const ItemRange range = image_items(p, image);
  const ItemContext c = item_context(p);
  wnd* window = image < p.tables.images.size() ? p.tables.images[image].window : nullptr;
  const ItemEntry* lowest_failure = nullptr;
  for (uint32_t i = range.last; range.first != 0 && i >= range.first; --i) {
    ItemEntry& e = p.tables.items[i];
    const CompiledItem item(e);
    if (!item.valid() || item.entry_group() > c.entry_position || !e.open_for_input) continue;
    const uint32_t refusal = check_item(p, e);
    // edit_alp queued its own message.
    if (refusal != 0 && refusal != kMsgEditMask) queue_message(p, refusal);
    const bool failed = refusal != 0;
    if (failed) {
      e.refresh = true;
      lowest_failure = &e;
    }
    mark_item(p, e, window, failed);
  }
  if (!lowest_failure) return true;
  const CompiledItem item(*lowest_failure);
  set_curs_pos(cursor_request::kItem, {item.row(), item.column()}, p);
  return false;
}

}  // namespace vorn
