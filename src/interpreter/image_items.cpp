/*
 * Decodes compiled item records into ItemFacts and answers lookups on them over an ImageView. A
 * caller first gets the view from current_image, which asks a replaceable hook for it, then passes
 * it to the eligibility test or to find_citm. The search sorts a copy of the item list, so the
 * view itself keeps its table order.
 */
#include "interpreter/image_items.h"

#include <algorithm>
#include <cstring>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/event_trace.h"

namespace vorn {

namespace {

// The mode in which every item takes part, whatever its entry group.
constexpr uint8_t kModeChange = 7;

// The trace code of an event that did not happen: a call without a record
// (kind 0, no event number), which only compares the tracked fields.
constexpr uint16_t kTraceNotDone = 0x0100;

std::string_view text_at(const uint8_t* r, const FieldLayout& f) {
  // The view points into the record without copying, so it must not outlive it; any padding counts
  // as text.
  return {reinterpret_cast<const char*>(r) + f.offset, f.length};
}

}  // namespace

ItemFacts item_facts(const ImageItemRef& item) {
  const uint8_t* r = item.citm;
  ItemFacts f;
  f.row = static_cast<int32_t>(get_u32(r, kCitm.field("row").offset));
  f.column = static_cast<int32_t>(get_u32(r, kCitm.field("column").offset));
  f.last_row = static_cast<int32_t>(get_u32(r, kCitm.field("last_row").offset));
  f.last_column = static_cast<int32_t>(get_u32(r, kCitm.field("last_column").offset));
  f.occurrence = get_u16(r, kCitm.field("occurrence").offset);
  f.level = r[kCitm.field("priority").offset];
  f.application = text_at(r, kCitm.field("field_appl"));
  f.name = text_at(r, kCitm.field("field_name"));
  f.data_type = r[citm_cnv_field("data_type").offset];
  // Read as signed, so a stored word of all ones becomes -1, the same as the field's default.
  f.input_security_bit = static_cast<int32_t>(get_u32(r, kCitm.field("codes").at(0).offset));
  f.display_security_bit = static_cast<int32_t>(get_u32(r, kCitm.field("codes").at(1).offset));
  return f;
}

bool item_eligible(const ImageView& view, const ImageItemRef& item) {
  // With view.level 2, an item of level 3 is left out unless the mode is 7.
  return view.mode == kModeChange || item_facts(item).level <= view.level;
}

std::optional<ImageView> current_image(const ep_ctx& ctx) {
  ImageView view;
  const auto image_of = image_instruction_seams.current_image;
  // The order matters: the process and the hook are tested before the call. A view without values
  // is refused too, so callers need not test that pointer.
  if (!ctx.process || !image_of || !image_of(ctx.process, view) || !view.values)
    return std::nullopt;
  return view;
}

std::vector<ImageItemRef> items_in_key_order(const ImageView& view) {
  std::vector<ImageItemRef> items = view.items;
  // Stability matters: find_citm counts items with equal keys, and their table order decides which
  // number each gets.
  std::stable_sort(items.begin(), items.end(), [](const ImageItemRef& a, const ImageItemRef& b) {
    const ItemFacts x = item_facts(a), y = item_facts(b);
    if (x.application != y.application) return x.application < y.application;
    if (x.name != y.name) return x.name < y.name;
    return x.occurrence < y.occurrence;
  });
  return items;
}

bool same_field(const ItemFacts& item, const FieldName& field) {
  return item.application == std::string_view(field.application.data(), field.application.size()) &&
         item.name == std::string_view(field.name.data(), field.name.size());
}

std::optional<ImageItemRef> find_citm(const ImageView& view, const FieldName& field, uint16_t occurrence_1,
                                      uint16_t occurrence_2) {
  uint32_t count = 0;
  for (const ImageItemRef& item : items_in_key_order(view)) {
    const ItemFacts f = item_facts(item);
    if (!same_field(f, field) || f.occurrence != occurrence_1) continue;
    // Counting starts at 1, so an occurrence_2 of 0 finds nothing; with two matches, 2 returns the
    // second and 3 nothing. Eligibility is left to the caller.
    if (++count == occurrence_2) return item;
  }
  return std::nullopt;
}

void report_side_missing(const ep_ctx& ctx) {
  // One flag serves the whole program, so only the first caller's process reaches the trace.
  static bool said = false;
  if (said) return;
  said = true;
  rt_trace_if(kTraceNotDone, 0, 0, ctx.process);
}

}  // namespace vorn

namespace vorn {
ImageInstructionSeams image_instruction_seams;
}  // namespace vorn
