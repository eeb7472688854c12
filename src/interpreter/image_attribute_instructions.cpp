// The attribute verbs (614, 616, 618: BLINK, BRIGHT, DIM, INVERSE, NORMAL,
// ULINE, NO ULINE, OK INPUT, NO INPUT) and BLANK and DISPLAY (620, 622,
// 624) on the items of the image the process shows.
//
// An attribute verb carries three masks the compiler worked out for it:
// mask 1 holds the bits the item's characteristics take, mask 2 the bits
// to change and mask 3 the bits of the item's attribute word that change
// as well (BRIGHT stops a blink, BLINK a brightening). The item's
// characteristic records are shown with the change; the records stay as
// compiled, so the next start of the image shows the design again.
#include <optional>
#include <vector>

#include "conversions/conversion_block.h"
#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/characteristic_bits.h"
#include "core/error_report.h"
#include "interpreter/image_items.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/operand_access.h"

namespace vorn {

namespace {

// Verb codes of the statements.
constexpr uint16_t kVerbBlink = 10, kVerbNoInput = 46, kVerbOkInput = 50;
// Modes in which the input verbs change nothing.
constexpr uint8_t kModeInquire = 3, kModeSelect = 6;

struct AttributeChange {
  uint16_t verb = 0;
  uint32_t mask_1 = 0, mask_2 = 0, mask_3 = 0;
};

bool has_access(pcb* process, int32_t bit) {
  const auto granted = image_instruction_seams.has_security_bit;
  return bit == -1 || !granted || granted(process, bit);
}

bool input_capable(const ImageItemRef& item) {
  return (get_u32(item.citm, kCitm.field("attributes").offset) & chr::kInputLow) != 0;
}

// Shows the item's characteristic records with mask 1 as their bits,
// changing the bits of m.
void show_characteristics(const ep_ctx& ctx, const ImageView& view, const ImageItemRef& item,
                          const AttributeChange& c, uint32_t m) {
  std::vector<Chr> records;
  if (!image_instruction_seams.item_chrs || !image_instruction_seams.item_chrs(ctx.process, item, records)) {
    sys_err("IIIMG", __LINE__, "upd_itm_chr() - attach failed");
    return;
  }
  for (Chr chr : records) {
    chr.attribute = c.mask_1;
    if (view.output_case) {
      if (image_instruction_seams.report_chr) image_instruction_seams.report_chr(ctx.process, item, chr, m);
      else report_side_missing(ctx);
    } else if (view.window && !wm_upd_chr(view.window, &chr, m)) {
      err_report(view.window->status, "upd_itm_chr() - wm_upd_chr failed", "IIIMG", __LINE__);
    }
  }
}

// upd_itm_chr: one attribute verb on one item.
void update_item(const ep_ctx& ctx, const ImageView& view, const ImageItemRef& item, const AttributeChange& c) {
  if (!item_eligible(view, item)) return;
  const ItemFacts f = item_facts(item);
  const bool access = has_access(ctx.process, f.input_security_bit);
  if (c.verb == kVerbOkInput && (!input_capable(item) || !access || view.mode == kModeInquire)) return;
  if (c.verb == kVerbNoInput && view.mode == kModeSelect) return;
  if (c.verb == kVerbBlink && image_instruction_seams.request_cursor)
    image_instruction_seams.request_cursor(ctx.process, image_cursor::kToItem, {f.row, f.column});
  const uint32_t m = c.mask_2 | (*item.attributes & c.mask_3);
  if (c.verb == kVerbOkInput) *item.attributes |= m;
  else *item.attributes &= ~m;
  if (m & chr::kInputLow) *item.input = (c.mask_1 & chr::kInputLow) ? 1 : 0;
  show_characteristics(ctx, view, item, c, m);
  // A date item shows its value in its input form while it takes input:
  // opened or closed, it is shown again whole.
  const bool input_verb = c.verb == kVerbOkInput || c.verb == kVerbNoInput;
  if (input_verb && cnv_type_is_date(f.data_type) && !view.output_case && image_instruction_seams.show_item)
    image_instruction_seams.show_item(ctx.process, item, false, 0, 0, nullptr);
}

template <typename Inst>
AttributeChange change_of(const Inst& i) {
  return {static_cast<uint16_t>(i.verb), i.mask_1, i.mask_2, i.mask_3};
}

template <typename Inst>
void attribute_of_field(ep_ctx& ctx, ii_blk& blk, uint32_t occurrence_1, uint32_t occurrence_2) {
  const Inst i = operands_of<Inst>(blk);
  if (const std::optional<ImageView> view = current_image(ctx))
    if (const std::optional<ImageItemRef> item = find_citm(*view, field_of(i), static_cast<uint16_t>(occurrence_1),
                                                           static_cast<uint16_t>(occurrence_2)))
      update_item(ctx, *view, *item, change_of(i));
  advance(blk, Inst::kSize);
}

// BLANK hides the item until its next redisplay; DISPLAY shows it again
// and open. An item the user may not see is shown closed either way.
void show_or_blank(ep_ctx& ctx, const ImageView& view, const ImageItemRef& item, bool blank) {
  uint32_t attribute = blank ? 0 : ~chr::kClosed, mask = blank ? 0 : chr::kClosed;
  if (!has_access(ctx.process, item_facts(item).display_security_bit)) attribute = mask = chr::kClosed;
  if (view.output_case) {
    if (image_instruction_seams.report_item) image_instruction_seams.report_item(ctx.process, item, attribute, mask);
    else report_side_missing(ctx);
    return;
  }
  bool pending_input = false;
  const auto show = image_instruction_seams.show_item;
  if (show && !show(ctx.process, item, blank, attribute, mask, &pending_input))
    err_report(view.window ? view.window->status : 0, "ii_exec() - wm_upd_itm failed", "IIIMG", __LINE__);
  if (pending_input) ctx.process->pending = 1;
}

template <typename Inst>
void show_one_item(ep_ctx& ctx, ii_blk& blk, uint32_t occurrence_1, uint32_t occurrence_2) {
  const Inst i = operands_of<Inst>(blk);
  if (const std::optional<ImageView> view = current_image(ctx))
    if (const std::optional<ImageItemRef> item = find_citm(*view, field_of(i), static_cast<uint16_t>(occurrence_1),
                                                           static_cast<uint16_t>(occurrence_2)))
      show_or_blank(ctx, *view, *item, i.blank != 0);
  advance(blk, Inst::kSize);
}

}  // namespace

}  // namespace vorn

namespace vorn::handlers {

// Every item of the image, from the last to the first.
void attr_all(ep_ctx& ctx, ii_blk& blk) {
  const inst::attr_all i = operands_of<inst::attr_all>(blk);
  if (const std::optional<ImageView> view = current_image(ctx))
    for (auto item = view->items.rbegin(); item != view->items.rend(); ++item)
      update_item(ctx, *view, *item, change_of(i));
  advance(blk, inst::attr_all::kSize);
}

void attr_field(ep_ctx& ctx, ii_blk& blk) {
  const inst::attr_field i = operands_of<inst::attr_field>(blk);
  attribute_of_field<inst::attr_field>(ctx, blk, i.occurrence_1, i.occurrence_2);
}

void attr_field_regs(ep_ctx& ctx, ii_blk& blk) {
  attribute_of_field<inst::attr_field_regs>(ctx, blk, occurrence_register(blk, 1), occurrence_register(blk, 2));
}

void show_all(ep_ctx& ctx, ii_blk& blk) {
  const bool blank = operands_of<inst::show_all>(blk).blank != 0;
  if (const std::optional<ImageView> view = current_image(ctx))
    for (const ImageItemRef& item : items_in_key_order(*view)) show_or_blank(ctx, *view, item, blank);
  advance(blk, inst::show_all::kSize);
}

void show_field(ep_ctx& ctx, ii_blk& blk) {
  const inst::show_field i = operands_of<inst::show_field>(blk);
  show_one_item<inst::show_field>(ctx, blk, i.occurrence_1, i.occurrence_2);
}

void show_field_regs(ep_ctx& ctx, ii_blk& blk) {
  show_one_item<inst::show_field_regs>(ctx, blk, occurrence_register(blk, 1), occurrence_register(blk, 2));
}

}  // namespace vorn::handlers
